// The places a runtime-error line names.
//
// A runtime-error line says where the failure was met as two four-digit hex
// halves. Each place that can raise one has its own fixed number here: the
// high half names the subsystem, the low half the call site, so a user's report of
// "Runtime error 101 at 0002:0031." points at one line of code.
#pragma once

#include <stdint.h>

enum Place : uint32_t {
  // 0001: command front end
  kAtOpenFlush = 0x00010001,     // OpenArchive: the console before an archive is opened
  kAtChangeFlush = 0x00010002,   // WriteComment, RemoveComment: the console before a change
  kAtTextFlush = 0x00010003,     // LoadTextComment: the console before the text file is opened
  kAtSaveFlush = 0x00010004,     // SaveCommentFile: the console before the export file is made
  kAtWildcardList = 0x00010005,  // StartWildcardRun: no memory left for the directory's listing
  kAtPictureFlush = 0x00010006,  // SavePictureFile: the console before the picture is made
  // 0002: archive comment store
  kAtArchiveLock = 0x00020008,       // OpenArchive: locking the archive
  kAtSignature = 0x00020010,         // IsZipArchive: reading the first four bytes
  kAtSearchFail = 0x00020020,        // FindEndRecord: the read of the window failed
  kAtSearchRead = 0x00020021,        // FindEndRecord: the window came up short
  kAtRecordCut = 0x00020023,         // LoadStoredComment: the record's length field is past the end
  kAtCommentRead = 0x00020031,       // LoadStoredComment: a comment past the end of the file
  kAtReserve = 0x00020040,           // WriteComment: reserving the new size
  kAtCommentWrite = 0x00020041,      // WriteComment: length field and comment
  kAtCommentCut = 0x00020042,        // WriteComment: cutting behind the comment
  kAtCommentSync = 0x00020043,       // WriteComment: flushing
  kAtRecordWrite = 0x00020044,       // WriteComment: writing the undo record
  kAtRecordSync = 0x00020045,        // WriteComment: flushing the undo record
  kAtWrittenSync = 0x00020046,       // WriteComment: flushing the new bytes before the cut
  kAtFieldWrite = 0x00020050,        // RemoveComment: the length field
  kAtRemoveCut = 0x00020051,         // RemoveComment: cutting behind the field
  kAtRemoveSync = 0x00020052,        // RemoveComment: flushing
  kAtRemoveReserve = 0x00020053,     // RemoveComment: reserving room for the undo record
  kAtRemoveRecord = 0x00020054,      // RemoveComment: writing the undo record
  kAtRemoveRecSync = 0x00020055,     // RemoveComment: flushing the undo record
  kAtRemovedSync = 0x00020056,       // RemoveComment: flushing the field before the cut
  kAtArchiveClose = 0x00020060,      // CloseArchive
  kAtRecoverWrite = 0x00020070,      // RecoverInterruptedChange: the old bytes back
  kAtRecoverSync = 0x00020071,       // RecoverInterruptedChange: flushing them
  kAtRecoverCut = 0x00020072,        // RecoverInterruptedChange: the old size back
  kAtRecoverFinalSync = 0x00020073,  // RecoverInterruptedChange: flushing the cut
  kAtCompleteWrite = 0x00020080,     // WriteComment, RemoveComment: completing a cut record
  kAtCompleteSync = 0x00020081,      // WriteComment, RemoveComment: flushing the completed record
  // 0003: comment transfer
  kAtTextSize = 0x00030001,       // LoadTextComment: the text file's size
  kAtTextRead = 0x00030002,       // LoadTextComment: reading it
  kAtTextClose = 0x00030003,      // LoadTextComment: closing it
  kAtExportWrite = 0x00030011,    // SaveCommentFile: writing
  kAtExportSync = 0x00030012,     // SaveCommentFile: flushing
  kAtExportReplace = 0x00030013,  // SaveCommentFile: putting the new file in place

  // 0003, the pictures of /P
  kAtPictureDraw = 0x00030021,     // SavePictureFile: the renderer found no memory
  kAtPictureWrite = 0x00030022,    // SavePictureFile: writing
  kAtPictureSync = 0x00030023,     // SavePictureFile: flushing
  kAtPictureReplace = 0x00030024,  // SavePictureFile: putting the new file in place
};

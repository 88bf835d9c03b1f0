// Reading and changing the comment field; see commentfield.h.
//
// A change goes in an order that keeps the archive valid whenever the
// process stops: the old end of an interrupted change, where the opening
// found one, goes back first (undorecord.h), once the room for the change
// is made sure of; room for a longer comment (and for the undo record) is
// reserved next, so a full disk fails before the comment has changed; where
// the one write of length field and comment can tear, the undo record goes
// behind the end and is flushed (undorecord.h); the length field and the
// comment then go out in one write; the file is cut behind them and flushed.
// A cut that takes the record or old bytes away is never flushed ahead of
// the write it follows, and a longer comment without a record has its new
// size flushed before the write: a disk may keep a size change and the data
// apart, and a new length field on the medium with the old size behind it
// would run past the end of the file. While that runs, every signal that would end the
// process waits. If a step fails, the old bytes (still in End.Tail from the
// end-record search) go back and the file gets its old size again.
#include "archive/commentfield.h"

#include <string.h>

#include "archive/archiveend.h"
#include "archive/endrecord.h"
#include "archive/undorecord.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/places.h"
#include "frontend/runstate.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

unsigned char WriteBuf[2 + kCommentMax];  // length field and comment, written in one call
unsigned char RecordBuf[kUndoMax];        // the undo record of the change under way

// The places a change reports its failures at: a comment written or removed.
struct ChangePlaces {
  Place reserve, record, recordSync, write, writtenSync, cut, sync;
};
const ChangePlaces kWritePlaces = {kAtReserve,     kAtRecordWrite, kAtRecordSync, kAtCommentWrite,
                                   kAtWrittenSync, kAtCommentCut,  kAtCommentSync};
const ChangePlaces kRemovePlaces = {kAtRemoveReserve, kAtRemoveRecord, kAtRemoveRecSync,
                                    kAtFieldWrite,    kAtRemovedSync,  kAtRemoveCut,
                                    kAtRemoveSync};

// Puts back the archive's end as the search found it. Its own failures are
// not reported: the failure that made it necessary is. If the old bytes do
// not get back onto the medium, the file is not cut, so an undo record
// behind the end stays for the next run to finish the undo.
void Undo(int64_t endPos) {
  size_t from = static_cast<size_t>(endPos + 16 - End.TailStart);
  PutBackStep failed;
  PutBackEnd(endPos + 16, End.Tail + from, End.TailLen - from, End.ArchiveSize, &failed);
}

// Ends the run for a failed step of a change, after undoing it.
void Check(int err, int64_t endPos, Place place) {
  if (err == 0) return;
  Undo(endPos);
  ReleaseSignals();
  RuntimeError(err, place);
}

void WriteChecked(int64_t at, const unsigned char* bytes, size_t n, int64_t endPos, Place place) {
  size_t put;
  int err = FileWriteAt(Zip.ZipFile, at, bytes, n, &put);
  Check(err ? err : (put < n ? kErrShortWrite : 0), endPos, place);
}

// A record that the end of the file cuts off before the end of its length
// field: a change writes that field without reading it, so the missing
// bytes of the record are written first, as zeros (what writing the field
// alone behind the end leaves before it), and flushed; the change then goes
// on as for a record without a comment. A power cut meanwhile leaves the
// record cut off as it was, or complete without a comment. A failure cuts
// the file back to its old size.
void CompleteCutRecord(int64_t endPos) {
  static const unsigned char kZeros[18] = {};
  FlushConsole(kAtChangeFlush);
  size_t missing = static_cast<size_t>(endPos + 18 - End.ArchiveSize);
  HoldSignals();
  size_t put;
  int err = FileWriteAt(Zip.ZipFile, End.ArchiveSize, kZeros, missing, &put);
  if (err == 0 && put < missing) err = kErrShortWrite;
  Place at = kAtCompleteWrite;
  if (err == 0) {
    err = FileSync(Zip.ZipFile);
    at = kAtCompleteSync;
  }
  if (err != 0 && FileTruncate(Zip.ZipFile, End.ArchiveSize) == 0) FileSync(Zip.ZipFile);
  ReleaseSignals();
  if (err != 0) RuntimeError(err, at);
  // The tail takes the new bytes; a full one drops as many from its start,
  // far before the record.
  size_t drop = End.TailLen + missing > kTailMax ? End.TailLen + missing - kTailMax : 0;
  memmove(End.Tail, End.Tail + drop, End.TailLen - drop);
  memset(End.Tail + End.TailLen - drop, 0, missing);
  End.TailStart += static_cast<int64_t>(drop);
  End.TailLen += missing - drop;
  End.ArchiveSize += static_cast<int64_t>(missing);
}

// The old end of a change that was cut off goes back first, flushed, so
// that this change starts from the archive as it was before that one. That
// write cannot be taken back, so the room the change will take up to
// `reach` is made sure of before it, with the file's size unchanged (its
// record stays its last bytes): a file-size limit or a full disk fails here
// as the change's reserve would, with nothing written. The cut of the
// put-back gives reserved blocks back, and the change's reserve takes them
// again right after it; only another writer on the same disk taking them
// in between still fails it there, leaving the old end that reads the same.
void PutBackFirst(int64_t endPos, int64_t reach, Place reserve) {
  int64_t putBackEnd = endPos + 16 + static_cast<int64_t>(End.PutBackLen);
  if (int err = FileReserveKeepingSize(Zip.ZipFile, reach > putBackEnd ? reach : putBackEnd))
    RuntimeError(err, reserve);
  PutBackInterruptedChange();
}

// Makes the newLen bytes in WriteBuf + 2 the comment (newLen 0: none) and
// cuts the file behind them.
void ChangeEnd(int64_t endPos, unsigned newLen, const ChangePlaces& at) {
  if (RecordCutBeforeField(endPos)) CompleteCutRecord(endPos);
  // Near the largest offset a file can have, an end that does not fit is a
  // file-size limit like any other: runtime error 101, nothing changed.
  int64_t newSize, behind;
  bool tearable = WriteCanTear(endPos + 16, 2 + newLen);
  if (__builtin_add_overflow(endPos + 18, int64_t{newLen}, &newSize) ||
      (tearable && __builtin_add_overflow(newSize > End.ArchiveSize ? newSize : End.ArchiveSize,
                                          int64_t{kUndoMax}, &behind)))
    RuntimeError(kErrShortWrite, at.reserve);
  WriteBuf[0] = static_cast<unsigned char>(newLen);
  WriteBuf[1] = static_cast<unsigned char>(newLen >> 8);
  // End holds the old end already, so the record is the same before and
  // after an interrupted change's old end goes back.
  int64_t recordAt = 0;
  size_t recordLen = tearable ? BuildUndoRecord(endPos, WriteBuf, newLen, RecordBuf, &recordAt) : 0;
  int64_t reach = recordLen ? recordAt + static_cast<int64_t>(recordLen) : newSize;
  FlushConsole(kAtChangeFlush);
  if (End.PutBackLen) PutBackFirst(endPos, reach, at.reserve);
  HoldSignals();
  Check(FileReserve(Zip.ZipFile, reach), endPos, at.reserve);
  if (recordLen) {
    WriteChecked(recordAt, RecordBuf, recordLen, endPos, at.record);
    Check(FileSync(Zip.ZipFile), endPos, at.recordSync);
  } else if (newSize > End.ArchiveSize) {
    Check(FileSync(Zip.ZipFile), endPos, at.reserve);
  }
  WriteChecked(endPos + 16, WriteBuf, 2 + newLen, endPos, at.write);
  if (recordLen || newSize < End.ArchiveSize) Check(FileSync(Zip.ZipFile), endPos, at.writtenSync);
  Check(FileTruncate(Zip.ZipFile, newSize), endPos, at.cut);
  Check(FileSync(Zip.ZipFile), endPos, at.sync);
  ReleaseSignals();
}

}  // namespace

unsigned ReadFieldLen(int64_t endPos) {
  return Le16(TailAt(endPos + 16));
}

void LoadStoredComment(int64_t endPos, CommentTarget target) {
  // A field that the end of the file cuts off cannot be read.
  if (RecordCutBeforeField(endPos)) RuntimeError(kErrShortRead, kAtRecordCut);
  Comments.FieldLen = ReadFieldLen(endPos);
  *target.len = Comments.FieldLen;
  if (Comments.FieldLen > kCommentMax) {
    ShowFailure(kFailStoredTooBig);
    if (!Op.BatchMode) EndRun(FailureCode(kFailStoredTooBig));
    return;
  }
  if (Comments.FieldLen == 0) {
    ShowFailure(kFailNoComment);
    return;
  }
  // The tail reaches the archive's last byte: a comment that runs past it
  // runs past the end of the file.
  size_t from = static_cast<size_t>(endPos + 18 - End.TailStart);
  if (from + Comments.FieldLen > End.TailLen) RuntimeError(kErrShortRead, kAtCommentRead);
  memcpy(target.bytes, End.Tail + from, Comments.FieldLen);
}

void WriteComment(int64_t endPos) {
  memcpy(WriteBuf + 2, Comments.NewComment, Comments.NewLen);
  ChangeEnd(endPos, Comments.NewLen, kWritePlaces);
}

void RemoveComment(int64_t endPos) {
  ChangeEnd(endPos, 0, kRemovePlaces);
}

bool HoldsEndSignature(const unsigned char* comment, unsigned len) {
  static const unsigned char kSig[4] = {'P', 'K', 5, 6};
  for (unsigned at = 0; at + 4 <= len; ++at)
    if (memcmp(comment + at, kSig, 4) == 0) return true;
  return false;
}

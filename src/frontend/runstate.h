// The run state: everything the program remembers during one run.
//
// A run is one pass over one command line, so its state is a handful of
// globals that live from start-up to the end; keeping them in one place
// shows at a glance what any procedure may read or change.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/file.h"
#include "platform/pathcase.h"

// Largest name the program keeps: one byte more than the file system takes
// (kPathMax), so that a name too long for it stays too long and is refused
// as a missing file, rather than cut into the name of another file.
constexpr size_t kStrMax = kPathMax + 1;
using NameStr = char[kStrMax + 1];

// Largest comment the program reads, writes or shows.
constexpr unsigned kCommentMax = 8192;

// The end record is 22 bytes and a comment at most 65535, so an end record
// stands within the archive's last kSearchWindow bytes; the search keeps
// kTailMax bytes of the end in memory, enough for a ZIP64 end locator (20
// bytes) before the earliest record it can take.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kSearchWindow = kEndRecordSize + 65535;
constexpr size_t kTailMax = kSearchWindow + kLocatorSize;

// --- the command line ---
extern const char* Params[9];  // slots 1..8: the whole parameters as typed (slot 0 unused)
extern unsigned ParamCount;    // how many parameters, also those beyond the eighth

// --- what the operation is doing ---
extern bool BatchMode;        // a wildcard run: an oversized stored comment does not end it
extern bool TrailingView;     // a trailing /V asked to show each comment
extern bool ExplicitOutName;  // the export file was named on the command line
extern NameStr ZipName;       // path of the archive being worked on
extern NameStr TextName;      // path of the comment source file
extern NameStr OutName;       // name of the export file

// --- the running wildcard enumeration ---
extern unsigned MatchStatus;  // 0: an entry was delivered; else the error number
extern NameStr MatchName;     // the entry last delivered, as the directory spells it

// --- the open archive ---
extern FileHandle ZipFile;            // the archive being read or changed
extern int64_t EndPos;                // offset of the end-record signature + 4
extern int64_t ArchiveSize;           // the archive's size when its end record was found
extern int64_t TailStart;             // archive offset of Tail[0]
extern size_t TailLen;                // bytes in Tail: the archive's end, up to its last byte
extern unsigned char Tail[kTailMax];  // kept so a failed change can be undone

// --- the two comment buffers ---
extern unsigned char NewComment[kCommentMax];     // a comment about to be written
extern unsigned NewLen;                           // its valid bytes
extern unsigned char StoredComment[kCommentMax];  // a comment read to show or export
extern unsigned StoredLen;                        // its valid bytes (above kCommentMax: none)
extern unsigned FieldLen;                         // the length field read last

// Puts every item back to its start value (tests run the program in-process).
void ResetRunState();

// Copies `src` into `dst`, cut to kStrMax bytes.
void CopyStr(char* dst, const char* src);

// Appends `src` to `dst`, the result cut to kStrMax bytes.
void AppendStr(char* dst, const char* src);

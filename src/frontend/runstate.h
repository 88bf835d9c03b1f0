// The run state: everything the program remembers during one run.
//
// A run is one pass over one command line, so its state is a handful of
// globals that live from start-up to the end, grouped by what they serve;
// keeping them in one place shows at a glance what any procedure may read or
// change, and each group starts (and is reset) from its members' defaults.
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

// The command line.
struct CommandLine {
  const char* Params[9] = {"", "", "", "", "", "", "", "", ""};  // slots 1..8: as typed (0 unused)
  unsigned ParamCount = 0;  // how many parameters, also those beyond the eighth
};

// What the operation is doing.
struct Operation {
  bool BatchMode = false;        // a wildcard run: an oversized stored comment does not end it
  bool TrailingView = false;     // a trailing /V asked to show each comment
  bool ExplicitOutName = false;  // the export file was named on the command line
  NameStr ZipName = "";          // path of the archive being worked on
  NameStr TextName = "";         // path of the comment source file
  NameStr OutName = "";          // name of the export file
};

// The running wildcard enumeration.
struct Enumeration {
  unsigned MatchStatus = 0;  // 0: an entry was delivered; else the error number
  NameStr MatchName = "";    // the entry last delivered, as the directory spells it
};

// The open archive (its end as the search read it: archive/archiveend.h).
struct OpenZip {
  FileHandle ZipFile = kNoFile;  // the archive being read or changed
  int64_t EndPos = 0;            // offset of the end-record signature + 4
};

// The two comment buffers.
// The lengths come first, next to the start of the stored comment, so that
// showing a short comment touches one page of this group, not two.
struct CommentBuffers {
  unsigned NewLen = 0;     // valid bytes of NewComment
  unsigned StoredLen = 0;  // valid bytes of StoredComment (above kCommentMax: none)
  unsigned FieldLen = 0;   // the length field read last
  unsigned char StoredComment[kCommentMax]{};  // a comment read to show or export
  unsigned char NewComment[kCommentMax]{};     // a comment about to be written
};

extern CommandLine Cmd;
extern Operation Op;
extern Enumeration Wild;
extern OpenZip Zip;
extern CommentBuffers Comments;

// Puts every group, and the archive's end, back to its start value (tests
// run the program in-process).
void ResetRunState();

// Copies `src` into `dst`, cut to kStrMax bytes.
void CopyStr(char* dst, const char* src);

// Appends `src` to `dst`, the result cut to kStrMax bytes.
void AppendStr(char* dst, const char* src);

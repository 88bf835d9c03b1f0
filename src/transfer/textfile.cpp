// Text file import and export; see textfile.h.
#include "transfer/textfile.h"

#include <stdint.h>
#include <string.h>

#include "archive/commentfield.h"
#include "archive/endrecord.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/newfile.h"
#include "platform/terminal.h"
#include "transfer/showcomment.h"

namespace {

// The size check of a comment source, as for a file of `size` bytes.
void CheckTextSize(int64_t size) {
  if (size == 0) {
    ConsoleLineEnd();
    Fail(kFailNoTextFile);
  }
  if (size > kCommentMax) Fail(kFailTextTooBig);
}

// The text file "-": standard input, read to its end. A full comment is
// followed by a look for one byte more, which tells a text too long from
// one that fits exactly.
void LoadStandardInput() {
  size_t got = 0;
  if (int err = TerminalReadInput(Comments.NewComment, kCommentMax, &got))
    RuntimeError(err, kAtTextRead);
  if (got == kCommentMax) {
    unsigned char more;
    size_t extra = 0;
    if (int err = TerminalReadInput(&more, 1, &extra)) RuntimeError(err, kAtTextRead);
    got += extra;
  }
  CheckTextSize(static_cast<int64_t>(got));
  Comments.NewLen = static_cast<unsigned>(got);
}

// The named text file. One opening: the size and the bytes come from the
// same file.
void LoadTextFile() {
  FileHandle textFile = kNoFile;
  int64_t size = 0;
  if (FileOpenRead(Op.TextName, &textFile) == 0) {
    if (int err = FileSize(textFile, &size)) RuntimeError(err, kAtTextSize);
  }
  CheckTextSize(size);
  Comments.NewLen = static_cast<unsigned>(size);
  if (int err = FileReadExactly(textFile, 0, Comments.NewComment, Comments.NewLen))
    RuntimeError(err, kAtTextRead);
  if (int err = FileClose(&textFile)) RuntimeError(err, kAtTextClose);
}

}  // namespace

void LoadTextComment() {
  FlushConsole(kAtTextFlush);
  if (strcmp(Op.TextName, "-") == 0)
    LoadStandardInput();
  else
    LoadTextFile();
  // After the size: an archive given as the text (an unquoted pattern
  // does that) is refused for what it holds, whatever its size. The line
  // may still hold the progress text, as for a missing file.
  if (HoldsEndSignature(Comments.NewComment, Comments.NewLen)) {
    ConsoleLineEnd();
    Fail(kFailEndInComment);
  }
}

void SavedName(const char* name, char* out) {
  if (NewFileName(name, out) != 0) CopyStr(out, name);
}

void SaveWholeFile(const char* name, const void* bytes, size_t len, const SavePlaces& at) {
  NewFile out;
  if (NewFileCreate(name, &out) != 0) Fail(kFailCannotCreate);
  size_t put;
  int err = FileWriteAt(out.fd, 0, bytes, len, &put);
  if (err == 0 && put < len) err = kErrShortWrite;
  if (err != 0) {
    NewFileDiscard(&out);
    RuntimeError(err, at.write);
  }
  err = NewFileCommit(&out, MayReplaceWithNewFile);
  if (err == kRefused) Fail(kFailCannotCreate);  // an archive, a symlink, a FIFO...
  if (err != 0) RuntimeError(err, out.flushFailed ? at.sync : at.replace);
}

void SaveCommentFile(const char* name) {
  FlushConsole(kAtSaveFlush);
  SaveWholeFile(name, Comments.StoredComment, UsableLength(Comments.StoredLen),
                {kAtExportWrite, kAtExportSync, kAtExportReplace});
}

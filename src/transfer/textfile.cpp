// Text file import and export; see textfile.h.
#include "transfer/textfile.h"

#include "archive/endrecord.h"
#include "archive/openarchive.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/newfile.h"
#include "transfer/showcomment.h"

namespace {

// An existing file at an export's name is replaced unless it is a ZIP
// archive (the one the comment came from included).
int MayReplaceWithExport(FileHandle fd, bool* may) {
  bool archive;
  int err = FileHoldsArchive(fd, &archive);
  *may = err == 0 && !archive;
  return err;
}

}  // namespace

void LoadTextComment() {
  FlushConsole(kAtTextFlush);
  // One opening: the size and the bytes come from the same file.
  FileHandle textFile = kNoFile;
  int64_t size = 0;
  if (FileOpenRW(Op.TextName, &textFile) == 0) {
    if (int err = FileSize(textFile, &size)) RuntimeError(err, kAtTextSize);
  }
  if (size == 0) {
    ConsoleLineEnd();
    Fail(kFailNoTextFile);
  }
  if (size > kCommentMax) Fail(kFailTextTooBig);
  Comments.NewLen = static_cast<unsigned>(size);
  if (int err = FileReadExactly(textFile, 0, Comments.NewComment, Comments.NewLen))
    RuntimeError(err, kAtTextRead);
  if (int err = FileClose(&textFile)) RuntimeError(err, kAtTextClose);
}

void SaveCommentFile(const char* name) {
  FlushConsole(kAtSaveFlush);
  NewFile out;
  if (NewFileCreate(name, &out) != 0) Fail(kFailCannotCreate);
  unsigned len = UsableLength(Comments.StoredLen);
  size_t put;
  int err = FileWriteAt(out.fd, 0, Comments.StoredComment, len, &put);
  if (err == 0 && put < len) err = kErrShortWrite;
  if (err != 0) {
    NewFileDiscard(&out);
    RuntimeError(err, kAtExportWrite);
  }
  err = NewFileCommit(&out, MayReplaceWithExport);
  if (err == kRefused) Fail(kFailCannotCreate);  // an archive, a symlink, a FIFO...
  if (err != 0) RuntimeError(err, out.flushFailed ? kAtExportSync : kAtExportReplace);
}

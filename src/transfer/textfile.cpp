// Text file import and export; see textfile.h.
#include "transfer/textfile.h"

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

void LoadTextComment() {
  FlushConsole(kAtTextFlush);
  // One opening: the size and the bytes come from the same file.
  FileHandle textFile = kNoFile;
  int64_t size = 0;
  if (FileOpenRead(Op.TextName, &textFile) == 0) {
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
  Place at = kAtExportWrite;
  if (err == 0) {
    err = FileSync(out.fd);
    at = kAtExportSync;
  }
  if (err != 0) {
    NewFileDiscard(&out);
    RuntimeError(err, at);
  }
  err = NewFileCommit(&out, Zip.ZipFile);
  if (err == kRefused) Fail(kFailCannotCreate);  // the archive itself, another archive, a FIFO...
  if (err != 0) RuntimeError(err, kAtExportReplace);
}

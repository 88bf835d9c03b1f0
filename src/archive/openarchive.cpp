// OpenArchive and its helpers; see openarchive.h.
#include "archive/openarchive.h"

#include <string.h>

#include "archive/endrecord.h"
#include "archive/undorecord.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace {

// The messages of this file begin with a line end: the operations leave a
// progress text open on the line when they open an archive.
[[noreturn]] void FailOnNewLine(Failure failure) {
  ConsoleLineEnd();
  Fail(failure);
}

}  // namespace

bool IsZipArchive() {
  unsigned char sig[4];
  if (int err = FileReadExactly(Zip.ZipFile, 0, sig, sizeof sig)) RuntimeError(err, kAtSignature);
  return memcmp(sig, "PK\x03\x04", 4) == 0;
}

void OpenArchive(ArchiveUse use) {
  FlushConsole(kAtOpenFlush);
  if (FileOpenRW(Op.ZipName, &Zip.ZipFile) != 0) FailOnNewLine(kFailNoZip);
  // Everything read below is read under the lock, so it is what the last
  // run to change the archive left, and stays so until it is closed.
  if (int err = FileLock(Zip.ZipFile, use == kToChange)) RuntimeError(err, kAtArchiveLock);
  if (!IsZipArchive()) FailOnNewLine(kFailNotZip);
  Zip.EndPos = FindEndRecord();
  if (Zip.EndPos == 0) FailOnNewLine(kFailNoEndRecord);
  RecoverInterruptedChange();
}

void CloseArchive() {
  if (int err = FileClose(&Zip.ZipFile)) RuntimeError(err, kAtArchiveClose);
}

// OpenArchive and its helpers; see openarchive.h.
#include "archive/openarchive.h"

#include <string.h>

#include "archive/endrecord.h"
#include "archive/undorecord.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "platform/console.h"
#include "platform/file.h"

namespace {

// The messages of this file begin with a line end: the operations leave a
// progress text open on the line when they open an archive.
[[noreturn]] void FailOnNewLine(Failure failure) {
  ConsoleLineEnd();
  Fail(failure);
}

// Locks the archive and reads what it is now. Everything read under the lock
// is what the last run to change the archive left, and stays so until it is
// closed.
void LockAndSearch(bool exclusive) {
  if (int err = FileLock(Zip.ZipFile, exclusive)) RuntimeError(err, kAtArchiveLock);
  if (!IsZipArchive()) FailOnNewLine(kFailNotZip);
  Zip.EndPos = FindEndRecord();
  if (Zip.EndPos == 0) FailOnNewLine(kFailNoEndRecord);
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
  bool exclusive = use == kToChange;
  LockAndSearch(exclusive);
  if (!InterruptedChangeFound()) return;
  // Putting an interrupted change back writes and cuts the file, which no
  // other reader may be reading meanwhile: a reader takes the archive for
  // itself first, and keeps it so for the run, since giving the lock back
  // would let a writer in between. Taking it may let another run in first,
  // so the archive is searched again (and the record looked for anew).
  if (!exclusive) LockAndSearch(true);
  RecoverInterruptedChange();
}

void CloseArchive() {
  if (int err = FileClose(&Zip.ZipFile)) RuntimeError(err, kAtArchiveClose);
}

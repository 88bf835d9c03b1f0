// OpenArchive and its helpers; see openarchive.h.
#include "archive/openarchive.h"

#include "archive/endrecord.h"
#include "archive/undorecord.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/places.h"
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
// closed. Returns whether it begins like an archive (IsZipArchive).
bool LockAndSearch(bool exclusive) {
  if (int err = FileLock(Zip.ZipFile, exclusive)) RuntimeError(err, kAtArchiveLock);
  bool begins = IsZipArchive();
  EndFound found;
  Zip.EndPos = FindEndRecord(&found);
  if (!IsArchive(begins, found)) FailOnNewLine(kFailNotZip);
  // A change goes only into an end that every reader takes.
  if (found == kEndNone || (exclusive && EndIsUnsure(found))) FailOnNewLine(kFailNoEndRecord);
  return begins;
}

}  // namespace

bool IsZipArchive() {
  unsigned char sig[4];
  if (int err = FileReadExactly(Zip.ZipFile, 0, sig, sizeof sig)) RuntimeError(err, kAtSignature);
  return BeginsLikeArchive(sig);
}

void OpenArchive(ArchiveUse use) {
  FlushConsole(kAtOpenFlush);
  bool change = use == kToChange;
  // A reading run asks for no more than reading, so a read-only file, a file
  // of another owner and a read-only file system can all be read.
  int err = change ? FileOpenRW(Op.ZipName, &Zip.ZipFile) : FileOpenRead(Op.ZipName, &Zip.ZipFile);
  if (err != 0) FailOnNewLine(kFailNoZip);
  bool begins = LockAndSearch(change);
  // An archive that ends with the undo record of an interrupted change is
  // taken as it was before that change, and nothing is written here: a
  // reading run only reads it so, under its shared lock; a changing run,
  // which holds the archive for itself, writes the old end back as part of
  // its own write, after every check of the change has passed.
  RecoverInterruptedChange();
  // A change cuts the file behind the new comment. Behind an archive's
  // comment that is stray bytes; in a file that does not begin like one (a
  // program, a document with an archive inside, a library holding an empty
  // record) it is the rest of that file, so such a file is not changed.
  if (change && !begins && BytesBehindComment(Zip.EndPos)) FailOnNewLine(kFailNoEndRecord);
}

void CloseArchive() {
  if (int err = FileClose(&Zip.ZipFile)) RuntimeError(err, kAtArchiveClose);
}

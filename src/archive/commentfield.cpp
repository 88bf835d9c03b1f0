// Reading and changing the comment field; see commentfield.h.
//
// A change goes in an order that keeps the archive valid whenever the
// process stops: room for a longer comment is reserved first, so a full disk
// fails before anything has changed; the length field and the comment then go
// out in one write; the file is cut behind them and flushed. While that runs,
// SIGTERM and SIGHUP wait. If a step fails, the old bytes (still in Tail from
// the end-record search) go back and the file gets its old size again.
#include "archive/commentfield.h"

#include <string.h>

#include "frontend/endrun.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

unsigned char WriteBuf[2 + kCommentMax];  // length field and comment, written in one call

// Puts back the archive's end as the search found it. Its own failures are
// not reported: the failure that made it necessary is.
void Undo(int64_t endPos) {
  size_t from = static_cast<size_t>(endPos + 16 - TailStart);
  size_t put;
  FileWriteAt(ZipFile, endPos + 16, Tail + from, TailLen - from, &put);
  FileTruncate(ZipFile, ArchiveSize);
  FileSync(ZipFile);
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
  int err = FileWriteAt(ZipFile, at, bytes, n, &put);
  Check(err ? err : (put < n ? kErrShortWrite : 0), endPos, place);
}

}  // namespace

unsigned ReadFieldLen(int64_t endPos) {
  const unsigned char* field = Tail + (endPos + 16 - TailStart);
  return field[0] + 256u * field[1];
}

void WriteFieldLen(int64_t endPos, unsigned len) {
  unsigned char field[2] = {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8)};
  WriteChecked(endPos + 16, field, 2, endPos, kAtFieldWrite);
}

void LoadStoredComment(int64_t endPos, CommentTarget target) {
  FieldLen = ReadFieldLen(endPos);
  *target.len = FieldLen;
  if (FieldLen > kCommentMax) {
    ConsoleText("Fehler: Gespeicherter Kommentar zu gro" SZ "!");
    ConsoleLineEnd();
    if (!BatchMode) EndRun(15);
    return;
  }
  if (FieldLen == 0) {
    ConsoleText("Fehler: Kein Kommentar gespeichert!");
    ConsoleLineEnd();
    return;
  }
  // The tail reaches the archive's last byte: a comment that runs past it
  // runs past the end of the file.
  size_t from = static_cast<size_t>(endPos + 18 - TailStart);
  if (from + FieldLen > TailLen) RuntimeError(kErrShortRead, kAtCommentRead);
  memcpy(target.bytes, Tail + from, FieldLen);
}

void WriteComment(int64_t endPos) {
  int64_t newSize = endPos + 18 + NewLen;
  FlushConsole(kAtChangeFlush);
  HoldSignals();
  Check(FileReserve(ZipFile, newSize), endPos, kAtReserve);
  WriteBuf[0] = static_cast<unsigned char>(NewLen);
  WriteBuf[1] = static_cast<unsigned char>(NewLen >> 8);
  memcpy(WriteBuf + 2, NewComment, NewLen);
  WriteChecked(endPos + 16, WriteBuf, 2 + NewLen, endPos, kAtCommentWrite);
  Check(FileTruncate(ZipFile, newSize), endPos, kAtCommentCut);
  Check(FileSync(ZipFile), endPos, kAtCommentSync);
  ReleaseSignals();
}

void RemoveComment(int64_t endPos) {
  FlushConsole(kAtChangeFlush);
  HoldSignals();
  WriteFieldLen(endPos, 0);
  Check(FileTruncate(ZipFile, endPos + 18), endPos, kAtRemoveCut);
  Check(FileSync(ZipFile), endPos, kAtRemoveSync);
  ReleaseSignals();
}

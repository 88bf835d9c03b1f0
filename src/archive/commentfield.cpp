// Reading and changing the comment field; see commentfield.h.
//
// A change goes in an order that keeps the archive valid whenever the
// process stops: room for a longer comment (and for the undo record) is
// reserved first, so a full disk fails before anything has changed; where
// the one write of length field and comment can tear, the undo record goes
// behind the end and is flushed (undorecord.h); the length field and the
// comment then go out in one write; the file is cut behind them and flushed.
// A cut that takes the record or old bytes away is never flushed ahead of
// the write it follows. While that runs, every signal that would end the
// process waits. If a step fails, the old bytes (still in Tail from the
// end-record search) go back and the file gets its old size again.
#include "archive/commentfield.h"

#include <string.h>

#include "archive/undorecord.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "platform/console.h"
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
  size_t from = static_cast<size_t>(endPos + 16 - TailStart);
  size_t put;
  if (FileWriteAt(ZipFile, endPos + 16, Tail + from, TailLen - from, &put) != 0) return;
  if (FileSync(ZipFile) != 0) return;
  if (FileTruncate(ZipFile, ArchiveSize) == 0) FileSync(ZipFile);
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

// Makes the newLen bytes in WriteBuf + 2 the comment (newLen 0: none) and
// cuts the file behind them.
void ChangeEnd(int64_t endPos, unsigned newLen, const ChangePlaces& at) {
  // Near the largest offset a file can have, an end that does not fit is a
  // file-size limit like any other: runtime error 101, nothing changed.
  int64_t newSize, behind;
  bool tearable = WriteCanTear(endPos + 16, 2 + newLen);
  if (__builtin_add_overflow(endPos + 18, int64_t{newLen}, &newSize) ||
      (tearable && __builtin_add_overflow(newSize > ArchiveSize ? newSize : ArchiveSize,
                                          int64_t{kUndoMax}, &behind)))
    RuntimeError(kErrShortWrite, at.reserve);
  WriteBuf[0] = static_cast<unsigned char>(newLen);
  WriteBuf[1] = static_cast<unsigned char>(newLen >> 8);
  FlushConsole(kAtChangeFlush);
  HoldSignals();
  int64_t recordAt = 0;
  size_t recordLen = tearable ? BuildUndoRecord(endPos, WriteBuf, newLen, RecordBuf, &recordAt) : 0;
  int64_t reach = recordLen ? recordAt + static_cast<int64_t>(recordLen) : newSize;
  Check(FileReserve(ZipFile, reach), endPos, at.reserve);
  if (recordLen) {
    WriteChecked(recordAt, RecordBuf, recordLen, endPos, at.record);
    Check(FileSync(ZipFile), endPos, at.recordSync);
  }
  WriteChecked(endPos + 16, WriteBuf, 2 + newLen, endPos, at.write);
  if (recordLen || newSize < ArchiveSize) Check(FileSync(ZipFile), endPos, at.writtenSync);
  Check(FileTruncate(ZipFile, newSize), endPos, at.cut);
  Check(FileSync(ZipFile), endPos, at.sync);
  ReleaseSignals();
}

}  // namespace

unsigned ReadFieldLen(int64_t endPos) {
  const unsigned char* field = Tail + (endPos + 16 - TailStart);
  return field[0] + 256u * field[1];
}

void LoadStoredComment(int64_t endPos, CommentTarget target) {
  FieldLen = ReadFieldLen(endPos);
  *target.len = FieldLen;
  if (FieldLen > kCommentMax) {
    ShowFailure(kFailStoredTooBig);
    if (!BatchMode) EndRun(FailureCode(kFailStoredTooBig));
    return;
  }
  if (FieldLen == 0) {
    ShowFailure(kFailNoComment);
    return;
  }
  // The tail reaches the archive's last byte: a comment that runs past it
  // runs past the end of the file.
  size_t from = static_cast<size_t>(endPos + 18 - TailStart);
  if (from + FieldLen > TailLen) RuntimeError(kErrShortRead, kAtCommentRead);
  memcpy(target.bytes, Tail + from, FieldLen);
}

void WriteComment(int64_t endPos) {
  memcpy(WriteBuf + 2, NewComment, NewLen);
  ChangeEnd(endPos, NewLen, kWritePlaces);
}

void RemoveComment(int64_t endPos) {
  ChangeEnd(endPos, 0, kRemovePlaces);
}

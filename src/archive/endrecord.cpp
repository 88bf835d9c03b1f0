// The backward end-record search; see endrecord.h.
#include "archive/endrecord.h"

#include <string.h>

#include "archive/archiveend.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace {

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool HasZip64Markers(const unsigned char* rec) {
  for (int at = 4; at < 12; at += 2)
    if (Le16(rec + at) == 0xFFFF) return true;
  return Le32(rec + 12) == 0xFFFFFFFF || Le32(rec + 16) == 0xFFFFFFFF;
}

// Where the record at End.Tail[i] says its central directory ends.
int64_t CentralEnd(size_t i) {
  return int64_t{Le32(End.Tail + i + 16)} + Le32(End.Tail + i + 12);
}

bool IsExact(size_t i) {
  if (CentralEnd(i) == End.TailStart + static_cast<int64_t>(i)) return true;
  return HasZip64Markers(End.Tail + i) && i >= kLocatorSize &&
         memcmp(End.Tail + i - kLocatorSize, "PK\x06\x07", 4) == 0;
}

// The size and the last bytes come from Zip.ZipFile itself, the one opening of
// the archive, so they belong to the very file that is read and changed,
// whatever another process does to its name meanwhile. A size that cannot be
// had leaves nothing to search (12); a failing read ends the run as the
// internal failure (runtime error 10), a short one with runtime error 100.
void ReadTail() {
  if (FileSize(Zip.ZipFile, &End.ArchiveSize) != 0) End.ArchiveSize = 0;
  int64_t want = End.ArchiveSize < int64_t{kTailMax} ? End.ArchiveSize : int64_t{kTailMax};
  End.TailStart = End.ArchiveSize - want;
  End.TailLen = static_cast<size_t>(want);
  int err = FileReadExactly(Zip.ZipFile, End.TailStart, End.Tail, End.TailLen);
  if (err == kErrShortRead) RuntimeError(kErrShortRead, kAtSearchRead);
  if (err != 0) {
    ConsoleLineEnd();
    ShowFailure(kFailNoTempFile);
    RuntimeError(FailureCode(kFailNoTempFile), kAtSearchFail);
  }
}

// The offset in the archive of End.Tail[i].
int64_t At(size_t i) {
  return End.TailStart + static_cast<int64_t>(i);
}

bool IsSignature(size_t i) {
  return memcmp(End.Tail + i, "PK\x05\x06", 4) == 0 && At(i) != 0;
}

// A record whose fields up to its central directory's offset are in the
// file, so that it can say where its central directory ends.
bool HasCentralFields(size_t i) {
  return End.TailLen - i >= kEndRecordSize - 2;
}

// Another archive appended behind the exact record at End.Tail[exact] (as cat
// a.zip b.zip makes one): the record nearest the end, behind the exact
// record's comment, whose central directory stands right before it, that is,
// the bytes its size field names begin with a central-directory signature.
// That archive is the one every other reader sees, so it is the one used;
// else the exact record. A record inside the comment never counts, nor do
// stray bytes or copies of a record: nothing such stands before them.
size_t LaterArchiveBehind(size_t exact) {
  if (End.TailLen - exact < kEndRecordSize) return exact;
  size_t commentEnd = exact + kEndRecordSize + Le16(End.Tail + exact + 20);
  for (size_t i = End.TailLen - 3; i-- > commentEnd;) {
    if (!IsSignature(i) || End.TailLen - i < 16) continue;
    uint32_t size = Le32(End.Tail + i + 12);
    if (size >= 4 && size <= i - commentEnd && memcmp(End.Tail + i - size, "PK\x01\x02", 4) == 0)
      return i;
  }
  return exact;
}

// Chooses the end record in End.Tail, searching backward from the end: the
// record nearest the end whose central directory ends exactly where it
// begins (or, for ZIP64, that has its locator right before it), or a later
// archive behind it; failing that, the nearest whose central directory ends
// at or before it; failing that, one that the end of the file cuts off
// before it says where its central directory ends. Returns the record's
// offset + 4, or 0.
int64_t SelectEndRecord() {
  if (End.TailLen < 4) return 0;
  size_t lowest = End.TailLen > kSearchWindow ? End.TailLen - kSearchWindow : 0;
  int64_t fallback = 0, cutOff = 0;
  for (size_t i = End.TailLen - 3; i-- > lowest;) {
    if (!IsSignature(i)) continue;
    if (!HasCentralFields(i)) {
      if (cutOff == 0) cutOff = At(i) + 4;
    } else if (IsExact(i)) {
      return At(LaterArchiveBehind(i)) + 4;
    } else if (fallback == 0 && CentralEnd(i) <= At(i)) {
      fallback = At(i) + 4;
    }
  }
  return fallback ? fallback : cutOff;
}

}  // namespace

int64_t FindEndRecord() {
  ReadTail();
  int64_t endPos = SelectEndRecord();
  // A record that the end of the file cuts off before its length field: the
  // field cannot be read, and nothing may be written into such a record.
  if (endPos != 0 && endPos + 18 > At(End.TailLen)) RuntimeError(kErrShortRead, kAtRecordCut);
  return endPos;
}

// The backward end-record search; see endrecord.h.
#include "archive/endrecord.h"

#include <string.h>

#include "archive/archiveend.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/places.h"
#include "frontend/runstate.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace {

constexpr size_t kZip64RecordSize = 56;  // a ZIP64 end record without extensible data

// The end of a file judged by FileHoldsArchive: kept apart from End, which
// belongs to the archive open now.
ArchiveEnd Judged;

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Le64(const unsigned char* p) {
  return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

bool HasZip64Markers(const unsigned char* rec) {
  for (int at = 4; at < 12; at += 2)
    if (Le16(rec + at) == 0xFFFF) return true;
  return Le32(rec + 12) == 0xFFFFFFFF || Le32(rec + 16) == 0xFFFFFFFF;
}

// Where the record at e.Tail[i] says its central directory ends.
int64_t CentralEnd(const ArchiveEnd& e, size_t i) {
  return int64_t{Le32(e.Tail + i + 16)} + Le32(e.Tail + i + 12);
}

// The offset in the file of e.Tail[i].
int64_t At(const ArchiveEnd& e, size_t i) {
  return e.TailStart + static_cast<int64_t>(i);
}

bool IsExact(const ArchiveEnd& e, size_t i) {
  if (CentralEnd(e, i) == At(e, i)) return true;
  return HasZip64Markers(e.Tail + i) && i >= kLocatorSize &&
         memcmp(e.Tail + i - kLocatorSize, "PK\x06\x07", 4) == 0;
}

// Reads the size and the last bytes of the file open as `fd` into e: 0, the
// error number of a failed read, or kErrShortRead when the file shrank
// between the two. A size that cannot be had (its error in *sizeErr) leaves
// nothing to search.
int ReadTailOf(FileHandle fd, ArchiveEnd& e, int* sizeErr) {
  *sizeErr = FileSize(fd, &e.ArchiveSize);
  if (*sizeErr != 0) e.ArchiveSize = 0;
  int64_t want = e.ArchiveSize < int64_t{kTailMax} ? e.ArchiveSize : int64_t{kTailMax};
  e.TailStart = e.ArchiveSize - want;
  e.TailLen = static_cast<size_t>(want);
  return FileReadExactly(fd, e.TailStart, e.Tail, e.TailLen);
}

// The size and the last bytes come from Zip.ZipFile itself, the one opening of
// the archive, so they belong to the very file that is read and changed,
// whatever another process does to its name meanwhile. A size that cannot be
// had leaves nothing to search (12); a failing read ends the run as the
// internal failure (runtime error 10), a short one with runtime error 100.
void ReadTail() {
  int sizeErr;
  int err = ReadTailOf(Zip.ZipFile, End, &sizeErr);
  if (err == kErrShortRead) RuntimeError(kErrShortRead, kAtSearchRead);
  if (err != 0) {
    ConsoleLineEnd();
    ShowFailure(kFailNoTempFile);
    RuntimeError(FailureCode(kFailNoTempFile), kAtSearchFail);
  }
}

// An end-record signature at e.Tail[i]; one at the file's first byte counts
// only where `fromStart` (an archive opened begins with a local header, so
// its record never stands there; a file judged may be an empty archive).
bool IsSignature(const ArchiveEnd& e, size_t i, bool fromStart) {
  return memcmp(e.Tail + i, "PK\x05\x06", 4) == 0 && (fromStart || At(e, i) != 0);
}

// A record whose fields up to its central directory's offset are in the
// file, so that it can say where its central directory ends.
bool HasCentralFields(const ArchiveEnd& e, size_t i) {
  return e.TailLen - i >= kEndRecordSize - 2;
}

// True when `size` bytes right before e.Tail[end], all behind `from`, are a
// central directory: they begin with a central-directory signature.
bool CentralBefore(const ArchiveEnd& e, size_t end, uint64_t size, size_t from) {
  return end >= from && size >= 4 && size <= end - from &&
         memcmp(e.Tail + end - size, "PK\x01\x02", 4) == 0;
}

// The ZIP64 end record (of the 56 bytes that zip writes and other readers
// look for) and its locator right before the record at e.Tail[i], behind
// `from`, with the central directory that ZIP64 record names right before
// it (as zip writes an archive to a pipe).
bool Zip64CentralBefore(const ArchiveEnd& e, size_t i, size_t from) {
  if (i < from + kLocatorSize + kZip64RecordSize) return false;
  const unsigned char* zip64 = e.Tail + i - kLocatorSize - kZip64RecordSize;
  if (memcmp(zip64, "PK\x06\x06", 4) != 0 || memcmp(zip64 + kZip64RecordSize, "PK\x06\x07", 4) != 0)
    return false;
  return CentralBefore(e, i - kLocatorSize - kZip64RecordSize, Le64(zip64 + 40), from);
}

// Another archive appended behind the record at e.Tail[prior] (as cat a.zip
// b.zip makes one): the record nearest the end, behind the prior record's
// comment, whose central directory stands right before it (the bytes its
// size field names begin with a central-directory signature, or a ZIP64 end
// record and locator stand between), or an empty archive's record right
// behind that comment. That archive is the one every other reader sees, so
// it is the one used, and again any archive behind it; else the prior
// record. A record inside the comment never counts, nor do stray bytes or
// copies of a record: nothing such stands before them.
size_t LaterArchiveBehind(const ArchiveEnd& e, size_t prior) {
  for (;;) {
    if (e.TailLen - prior < kEndRecordSize) return prior;
    size_t commentEnd = prior + kEndRecordSize + Le16(e.Tail + prior + 20);
    size_t later = prior;
    for (size_t i = e.TailLen - 3; i-- > commentEnd && later == prior;) {
      if (!IsSignature(e, i, false) || !HasCentralFields(e, i)) continue;
      uint32_t size = Le32(e.Tail + i + 12);
      if (CentralBefore(e, i, size, commentEnd) || Zip64CentralBefore(e, i, commentEnd) ||
          (i == commentEnd && size == 0))
        later = i;
    }
    if (later == prior) return prior;
    prior = later;
  }
}

// Chooses the end record in e.Tail, searching backward from the end: the
// record nearest the end whose central directory ends exactly where it
// begins (or, for ZIP64, that has its locator right before it), or a later
// archive behind it; failing that, the nearest whose central directory ends
// at or before it; failing that, one that the end of the file cuts off
// before it says where its central directory ends (only where `takeCut`).
// Returns the record's offset + 4, or 0.
int64_t SelectEndRecord(const ArchiveEnd& e, bool fromStart, bool takeCut) {
  if (e.TailLen < 4) return 0;
  size_t lowest = e.TailLen > kSearchWindow ? e.TailLen - kSearchWindow : 0;
  int64_t fallback = 0, cutOff = 0;
  for (size_t i = e.TailLen - 3; i-- > lowest;) {
    if (!IsSignature(e, i, fromStart)) continue;
    if (!HasCentralFields(e, i)) {
      if (cutOff == 0) cutOff = At(e, i) + 4;
    } else if (IsExact(e, i)) {
      return At(e, LaterArchiveBehind(e, i)) + 4;
    } else if (fallback == 0 && CentralEnd(e, i) <= At(e, i)) {
      fallback = At(e, i) + 4;
    }
  }
  return fallback ? fallback : takeCut ? cutOff : 0;
}

}  // namespace

int64_t FindEndRecord() {
  ReadTail();
  return SelectEndRecord(End, false, true);
}

bool RecordCutBeforeField(int64_t endPos) {
  return endPos + 18 > At(End, End.TailLen);
}

bool BeginsLikeArchive(const unsigned char* first) {
  return memcmp(first, "PK\x03\x04", 4) == 0;
}

int FileHoldsArchive(FileHandle fd, bool* archive) {
  *archive = true;
  unsigned char sig[4];
  size_t got = 0;
  if (int err = FileReadAt(fd, 0, sig, sizeof sig, &got)) return err;
  if (got == sizeof sig && BeginsLikeArchive(sig)) return 0;
  int sizeErr;
  int err = ReadTailOf(fd, Judged, &sizeErr);
  if (err == 0) err = sizeErr;
  if (err != 0) return err;
  *archive = SelectEndRecord(Judged, true, false) != 0;
  return 0;
}

int MayReplaceWithNewFile(FileHandle fd, bool* may) {
  bool archive;
  int err = FileHoldsArchive(fd, &archive);
  *may = err == 0 && !archive;
  return err;
}

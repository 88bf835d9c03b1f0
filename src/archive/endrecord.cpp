// The end-record search; see endrecord.h.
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

constexpr size_t kZip64RecordSize = 56;    // a ZIP64 end record without extensible data
constexpr size_t kCentralHeaderSize = 46;  // a central-directory entry before its names

// The end of a file judged by FileHoldsArchive: kept apart from End, which
// belongs to the archive open now.
ArchiveEnd Judged;

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Le64(const unsigned char* p) {
  return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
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

// The offset in the file of e.Tail[i].
int64_t At(const ArchiveEnd& e, size_t i) {
  return e.TailStart + static_cast<int64_t>(i);
}

// An end-record signature at e.Tail[i].
bool IsSignature(const ArchiveEnd& e, size_t i) {
  return memcmp(e.Tail + i, "PK\x05\x06", 4) == 0;
}

// A record whose fields up to its central directory's offset are in the
// file, so that it can say where its central directory ends.
bool HasCentralFields(const ArchiveEnd& e, size_t i) {
  return e.TailLen - i >= kEndRecordSize - 2;
}

// Where the comment of the record at e.Tail[i] ends by its length field
// (the file's end where that field is cut off).
int64_t CommentEnd(const ArchiveEnd& e, size_t i) {
  if (e.TailLen - i < kEndRecordSize) return At(e, e.TailLen);
  return At(e, i) + int64_t{kEndRecordSize} + Le16(e.Tail + i + 20);
}

// A central directory as a record's numbers place it: [start, end).
struct Directory {
  int64_t start = 0;
  int64_t end = 0;
};

// A directory of `size` bytes that ends at `end`; one without entries must
// say so in its counts (`noEntries`). Its offset field is no part of it:
// the readers look for the directory right before the record and only
// count the bytes in front of the archive from that field, whatever they
// are (a program, another archive, a stub taken away after zip -A).
bool PlaceDirectory(int64_t end, uint64_t size, bool noEntries, Directory* d) {
  if (size > static_cast<uint64_t>(end) || (size == 0 && !noEntries)) return false;
  d->start = end - static_cast<int64_t>(size);
  d->end = end;
  return true;
}

// The directory the record at e.Tail[i] names in its own fields.
bool PlainDirectory(const ArchiveEnd& e, size_t i, Directory* d) {
  const unsigned char* rec = e.Tail + i;
  bool noEntries = Le16(rec + 8) == 0 && Le16(rec + 10) == 0;
  return PlaceDirectory(At(e, i), Le32(rec + 12), noEntries, d);
}

// The directory that the ZIP64 end record (the 56 bytes that zip writes and
// other readers look for) names, with its locator right before the record
// at e.Tail[i].
bool Zip64Directory(const ArchiveEnd& e, size_t i, Directory* d) {
  if (i < kLocatorSize + kZip64RecordSize) return false;
  size_t at = i - kLocatorSize - kZip64RecordSize;
  const unsigned char* zip64 = e.Tail + at;
  if (memcmp(zip64, "PK\x06\x06", 4) != 0 || memcmp(zip64 + kZip64RecordSize, "PK\x06\x07", 4) != 0)
    return false;
  bool noEntries = Le64(zip64 + 24) == 0 && Le64(zip64 + 32) == 0;
  return PlaceDirectory(At(e, at), Le64(zip64 + 40), noEntries, d);
}

// Sets *there when the directory d holds its entries: each begins with the
// central-directory signature and together they fill it exactly. Entries in
// the tail are walked; a directory that begins before it has only the
// signature at its start read, from `fd`. Returns 0 or that read's error.
int HoldsEntries(FileHandle fd, const ArchiveEnd& e, const Directory& d, bool* there) {
  *there = false;
  if (d.start < e.TailStart) {
    unsigned char sig[4];
    if (int err = FileReadExactly(fd, d.start, sig, sizeof sig)) return err;
    *there = memcmp(sig, "PK\x01\x02", 4) == 0;
    return 0;
  }
  int64_t at = d.start;
  while (at < d.end) {
    if (d.end - at < int64_t{kCentralHeaderSize}) return 0;
    const unsigned char* entry = e.Tail + (at - e.TailStart);
    if (memcmp(entry, "PK\x01\x02", 4) != 0) return 0;
    at += int64_t{kCentralHeaderSize} + Le16(entry + 28) + Le16(entry + 30) + Le16(entry + 32);
  }
  *there = at == d.end;
  return 0;
}

// Sets *counts when the record at e.Tail[i] has its central directory (the
// ZIP64 one or its own) there. An empty directory proves nothing, so its
// record counts only at or behind `archiveFrom`, where the comment of the
// last record that counted ends. Returns 0 or a read's error.
int RecordCounts(FileHandle fd, const ArchiveEnd& e, size_t i, int64_t archiveFrom, bool* counts) {
  *counts = false;
  Directory dirs[2];
  int n = 0;
  if (Zip64Directory(e, i, &dirs[n])) ++n;
  if (PlainDirectory(e, i, &dirs[n])) ++n;
  for (int k = 0; k < n && !*counts; ++k) {
    if (dirs[k].start == dirs[k].end) {
      *counts = At(e, i) >= archiveFrom;
    } else if (int err = HoldsEntries(fd, e, dirs[k], counts)) {
      return err;
    }
  }
  return 0;
}

// Failing a record that counts: the nearest the end whose central directory
// ends at or before it by its own fields, else the nearest one cut off
// before those fields, else none. Unsure where a signature stands behind
// the record so chosen (a cut-off one is the last of all).
int64_t GuessEndRecord(const ArchiveEnd& e, size_t lowest, EndFound* found) {
  int64_t cutOff = 0;
  bool behind = false;
  for (size_t i = e.TailLen - 3; i-- > lowest;) {
    if (!IsSignature(e, i)) continue;
    bool fields = HasCentralFields(e, i);
    if (fields && int64_t{Le32(e.Tail + i + 16)} + Le32(e.Tail + i + 12) <= At(e, i)) {
      *found = behind ? kEndUnsure : kEndGuessed;
      return At(e, i) + 4;
    }
    if (!fields && cutOff == 0) cutOff = At(e, i) + 4;
    behind = true;
  }
  *found = cutOff != 0 ? kEndGuessed : kEndNone;
  return cutOff;
}

// True when a whole record's signature (22 bytes in the file) stands at or
// behind the end of the comment of the record at e.Tail[i]. The readers
// take the last signature there is, so they would take that one.
bool RecordBehindComment(const ArchiveEnd& e, size_t i) {
  int64_t from = CommentEnd(e, i) - e.TailStart;
  for (int64_t k = from; k + int64_t{kEndRecordSize} <= static_cast<int64_t>(e.TailLen); ++k)
    if (IsSignature(e, static_cast<size_t>(k))) return true;
  return false;
}

// Sets *entry when the file open as `fd` (its tail in e) holds the
// central-directory signature at `at`. Returns 0 or a read's error.
int EntryAt(FileHandle fd, const ArchiveEnd& e, int64_t at, bool* entry) {
  *entry = false;
  unsigned char sig[4];
  if (at < 0 || at + 4 > At(e, e.TailLen)) return 0;
  if (at >= e.TailStart)
    memcpy(sig, e.Tail + (at - e.TailStart), sizeof sig);
  else if (int err = FileReadExactly(fd, at, sig, sizeof sig))
    return err;
  *entry = memcmp(sig, "PK\x01\x02", 4) == 0;
  return 0;
}

// Sets *lists when the readers, who take the last whole signature of all,
// take another record than the one at e.Tail[chosen] (inside its comment)
// and may list members from it: one with a ZIP64 locator before it, where
// they look for more, or one whose directory they find, right before it by
// its size (zipfile) or where its offset field says (unzip tries that too).
// A change into the record chosen would take those members out of their
// sight. Records whose directory is at neither place, and empty ones, show
// them nothing to lose. Returns 0 or the error of a directory's read.
int ReadersListAnother(FileHandle fd, const ArchiveEnd& e, size_t chosen, bool* lists) {
  *lists = false;
  size_t last = chosen;
  for (size_t i = chosen + 1; i + kEndRecordSize <= e.TailLen; ++i)
    if (IsSignature(e, i)) last = i;
  if (last == chosen) return 0;
  if (last >= kLocatorSize && memcmp(e.Tail + last - kLocatorSize, "PK\x06\x07", 4) == 0) {
    *lists = true;
    return 0;
  }
  uint32_t size = Le32(e.Tail + last + 12);
  // An empty directory: they show an empty archive, not the one chosen.
  *lists = size == 0;
  if (size < kCentralHeaderSize) return 0;
  if (int err = EntryAt(fd, e, At(e, last) - int64_t{size}, lists)) return err;
  if (*lists) return 0;
  return EntryAt(fd, e, Le32(e.Tail + last + 16), lists);
}

// Chooses the end record in e.Tail, read from `fd` (see FindEndRecord): the
// records are judged from the first to the last, and the last in the search
// window that counts is taken. Returns 0 with the record's offset + 4 in
// *endPos, or the error number of a failed read.
int ChooseEndRecord(FileHandle fd, const ArchiveEnd& e, int64_t* endPos, EndFound* found) {
  *endPos = 0;
  *found = kEndNone;
  if (e.TailLen < 4) return 0;
  size_t lowest = e.TailLen > kSearchWindow ? e.TailLen - kSearchWindow : 0;
  int64_t archiveFrom = 0;
  size_t chosen = 0;
  bool real = false;
  for (size_t i = 0; i + 4 <= e.TailLen; ++i) {
    if (!IsSignature(e, i) || !HasCentralFields(e, i)) continue;
    bool counts;
    if (int err = RecordCounts(fd, e, i, archiveFrom, &counts)) return err;
    if (!counts) continue;
    archiveFrom = CommentEnd(e, i);
    if (i >= lowest) {
      chosen = i;
      real = true;
    }
  }
  if (!real) {
    *endPos = GuessEndRecord(e, lowest, found);
    return 0;
  }
  *endPos = At(e, chosen) + 4;
  bool another = RecordBehindComment(e, chosen);
  if (!another)
    if (int err = ReadersListAnother(fd, e, chosen, &another)) return err;
  *found = another ? kEndRealUnsure : kEndReal;
  return 0;
}

// A failed read of the archive's end: a short one (the file shrank) is
// runtime error 100, any other the internal failure (runtime error 10).
[[noreturn]] void FailSearchRead(int err) {
  if (err == kErrShortRead) RuntimeError(kErrShortRead, kAtSearchRead);
  ConsoleLineEnd();
  ShowFailure(kFailNoTempFile);
  RuntimeError(FailureCode(kFailNoTempFile), kAtSearchFail);
}

}  // namespace

// The size and the last bytes come from Zip.ZipFile itself, the one opening of
// the archive, so they belong to the very file that is read and changed,
// whatever another process does to its name meanwhile. A size that cannot be
// had leaves nothing to search (kEndNone).
int64_t FindEndRecord(EndFound* found) {
  int sizeErr;
  if (int err = ReadTailOf(Zip.ZipFile, End, &sizeErr)) FailSearchRead(err);
  int64_t endPos;
  if (int err = ChooseEndRecord(Zip.ZipFile, End, &endPos, found)) FailSearchRead(err);
  return endPos;
}

bool IsArchive(bool beginsLikeArchive, EndFound found) {
  return beginsLikeArchive || found == kEndReal || found == kEndRealUnsure;
}

bool EndIsUnsure(EndFound found) {
  return found == kEndUnsure || found == kEndRealUnsure;
}

bool BytesBehindComment(int64_t endPos) {
  if (RecordCutBeforeField(endPos)) return false;
  return endPos + 18 + int64_t{Le16(TailAt(endPos + 16))} < At(End, End.TailLen);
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
  bool begins = got == sizeof sig && BeginsLikeArchive(sig);
  EndFound found = kEndNone;
  if (!begins) {
    int sizeErr;
    int err = ReadTailOf(fd, Judged, &sizeErr);
    if (err == 0) err = sizeErr;
    int64_t endPos;
    if (err == 0) err = ChooseEndRecord(fd, Judged, &endPos, &found);
    if (err != 0) return err;
  }
  *archive = IsArchive(begins, found);
  return 0;
}

int MayReplaceWithNewFile(FileHandle fd, bool* may) {
  bool archive;
  int err = FileHoldsArchive(fd, &archive);
  *may = err == 0 && !archive;
  return err;
}

// The undo record; see undorecord.h.
//
// Layout, every number as upper-case hexadecimal text of fixed width:
//   0  marker (8)        8  end-record position (16)   24  old size (16)
//   40 new length (4)    44 old bytes' count k (4)     48  the k old bytes
//   then 0 to 2 blanks of padding, the record's length (8), the checksum
//   (16, FNV-1a over everything before it) and the marker again.
#include "archive/undorecord.h"

#include <string.h>

#include "archive/archiveend.h"
#include "frontend/endrun.h"
#include "frontend/places.h"
#include "frontend/runstate.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

constexpr int64_t kSector = 512;
constexpr size_t kHead = 48, kTrail = 32, kFixed = kHead + kTrail;
const unsigned char kMarker[8] = {0x00, 'M', 'g', 'U', 'n', 'd', 'o', 0xFF};

// Where the parts of a record stand, and what it says.
struct UndoRecord {
  int64_t pos = 0;      // the end record's position it belongs to
  int64_t oldSize = 0;  // the archive's size before the change
  unsigned newLen = 0;  // the new comment's length
  size_t count = 0;     // old bytes recorded, from the length field on
  const unsigned char* old = nullptr;
  int64_t start = 0;  // offset of the record's first byte
};

uint64_t Checksum(const unsigned char* p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void PutHex(unsigned char* out, uint64_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[i] = "0123456789ABCDEF"[v & 15];
}

bool GetHex(const unsigned char* in, int digits, uint64_t* v) {
  *v = 0;
  for (int i = 0; i < digits; ++i) {
    unsigned char c = in[i];
    unsigned d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 16;
    if (d == 16) return false;
    *v = (*v << 4) | d;
  }
  return true;
}

bool GetOffset(const unsigned char* in, int64_t* v) {
  uint64_t u;
  if (!GetHex(in, 16, &u) || u > uint64_t{INT64_MAX}) return false;
  *v = static_cast<int64_t>(u);
  return true;
}

// A torn length field: its low byte from one value, its high byte from the other.
bool IsMix(unsigned field, unsigned a, unsigned b) {
  return field != a && field != b &&
         ((field & 0xFF) == (a & 0xFF) || (field & 0xFF) == (b & 0xFF)) &&
         ((field >> 8) == (a >> 8) || (field >> 8) == (b >> 8));
}

// The two mixes of the old and the new length field.
void Mixes(unsigned oldField, unsigned newField, unsigned mix[2]) {
  mix[0] = (newField & 0xFF) | (oldField & 0xFF00);
  mix[1] = (oldField & 0xFF) | (newField & 0xFF00);
}

// Reads the record that ends the tail, if there is a well-formed one.
bool ParseRecord(UndoRecord* r) {
  if (End.TailLen < kFixed || memcmp(End.Tail + End.TailLen - 8, kMarker, 8) != 0) return false;
  uint64_t len, sum;
  if (!GetHex(End.Tail + End.TailLen - kTrail, 8, &len) || len < kFixed || len > kUndoMax ||
      len > End.TailLen)
    return false;
  const unsigned char* rec = End.Tail + End.TailLen - len;
  if (memcmp(rec, kMarker, 8) != 0 || !GetHex(End.Tail + End.TailLen - 24, 16, &sum) ||
      Checksum(rec, len - 24) != sum)
    return false;
  uint64_t newLen, count;
  if (!GetOffset(rec + 8, &r->pos) || !GetOffset(rec + 24, &r->oldSize) ||
      !GetHex(rec + 40, 4, &newLen) || !GetHex(rec + 44, 4, &count) || count + kFixed > len ||
      len - count - kFixed > 2)
    return false;
  r->newLen = static_cast<unsigned>(newLen);
  r->count = count;
  r->old = rec + kHead;
  r->start = End.TailStart + static_cast<int64_t>(End.TailLen - len);
  return true;
}

// The byte at archive offset `at` of the old end that `r` describes: an old
// byte where the change's write covered it, else the file's own.
unsigned char OldEndAt(const UndoRecord& r, int64_t at) {
  int64_t i = at - (Zip.EndPos + 16);
  return (i >= 0 && i < static_cast<int64_t>(r.count)) ? r.old[i] : *TailAt(at);
}

// True when an end-record signature begins behind the one of the end record
// found and ends by `end`: in the old end that `r` describes, or, with r
// null, in the archive as it is. ZIP readers take the last signature.
bool SignatureBehind(const UndoRecord* r, int64_t end) {
  static const unsigned char kSig[4] = {'P', 'K', 5, 6};
  for (int64_t at = Zip.EndPos - 3; at + 4 <= end; ++at) {
    int k = 0;
    while (k < 4 && (r ? OldEndAt(*r, at + k) : *TailAt(at + k)) == kSig[k]) ++k;
    if (k == 4) return true;
  }
  return false;
}

// The record belongs to the end record found and to the state the archive
// is in: its change is one whose write can tear, so that it took a record;
// it lies right behind the old end or the new comment, whichever
// reaches further, it holds the bytes the one write of this change covers,
// the old comment fits inside the old size, and the length field says the
// old length, the new one, or a mix of the two that a torn write leaves. A
// comment that holds a copy of a record reaches the end of the file: its
// length is neither the old one (which would not fit) nor the new one, and
// a mix never reaches that far (the writer pads the record).
bool Belongs(const UndoRecord& r) {
  if (r.pos != Zip.EndPos || r.newLen > kCommentMax || r.oldSize < Zip.EndPos + 18 ||
      r.oldSize > r.start)
    return false;
  int64_t oldEnd = r.oldSize - Zip.EndPos - 16, newEnd = 2 + int64_t{r.newLen};
  if (!WriteCanTear(Zip.EndPos + 16, static_cast<size_t>(newEnd))) return false;
  if (r.start - Zip.EndPos - 16 != (oldEnd > newEnd ? oldEnd : newEnd)) return false;
  if (static_cast<int64_t>(r.count) != (oldEnd < newEnd ? oldEnd : newEnd)) return false;
  unsigned field = Le16(TailAt(Zip.EndPos + 16)), oldField = Le16(r.old);
  if (Zip.EndPos + 18 + int64_t{oldField} > r.oldSize) return false;
  int64_t fileEnd = End.TailStart + static_cast<int64_t>(End.TailLen);
  if (field != oldField && field != r.newLen &&
      !(IsMix(field, oldField, r.newLen) && field != fileEnd - Zip.EndPos - 18))
    return false;
  return !SignatureBehind(nullptr, fileEnd) && !SignatureBehind(&r, r.oldSize);
}

}  // namespace

int PutBackEnd(int64_t at, const unsigned char* old, size_t n, int64_t oldSize,
               PutBackStep* failed) {
  size_t put;
  *failed = kPutOld;
  if (int err = FileWriteAt(Zip.ZipFile, at, old, n, &put)) return err;
  *failed = kSyncOld;
  if (int err = FileSync(Zip.ZipFile)) return err;
  *failed = kCutToOld;
  if (int err = FileTruncate(Zip.ZipFile, oldSize)) return err;
  *failed = kSyncCut;
  return FileSync(Zip.ZipFile);
}

bool WriteCanTear(int64_t at, size_t n) {
  return n > 0 && at % kSector + static_cast<int64_t>(n - 1) >= kSector;
}

size_t BuildUndoRecord(int64_t endPos, const unsigned char* field, unsigned newLen,
                       unsigned char* record, int64_t* at) {
  int64_t oldEnd = End.ArchiveSize - endPos - 16, newEnd = 2 + int64_t{newLen};
  size_t count = static_cast<size_t>(oldEnd < newEnd ? oldEnd : newEnd);
  int64_t start = endPos + 16 + (oldEnd > newEnd ? oldEnd : newEnd);
  const unsigned char* old = TailAt(endPos + 16);
  unsigned oldField = Le16(old), newField = Le16(field), mix[2];
  Mixes(oldField, newField, mix);
  // Padding keeps a torn length field from describing a comment that ends
  // exactly at the file's end, the sign of a comment that holds a record.
  size_t pad = 0;
  for (int round = 0; round < 2; ++round) {
    for (unsigned m : mix) {
      int64_t toFileEnd = start + static_cast<int64_t>(kFixed + count + pad) - endPos - 18;
      if (IsMix(m, oldField, newField) && m == toFileEnd) ++pad;
    }
  }
  size_t len = kFixed + count + pad;
  if (start + static_cast<int64_t>(len) - (endPos - 4) > int64_t{kSearchWindow}) return 0;
  memcpy(record, kMarker, 8);
  PutHex(record + 8, static_cast<uint64_t>(endPos), 16);
  PutHex(record + 24, static_cast<uint64_t>(End.ArchiveSize), 16);
  PutHex(record + 40, newLen, 4);
  PutHex(record + 44, count, 4);
  memcpy(record + kHead, old, count);
  memset(record + kHead + count, ' ', pad);
  PutHex(record + len - kTrail, len, 8);
  PutHex(record + len - 24, Checksum(record, len - 24), 16);
  memcpy(record + len - 8, kMarker, 8);
  *at = start;
  return len;
}

void RecoverInterruptedChange() {
  End.PutBackLen = 0;
  UndoRecord r;
  if (!ParseRecord(&r) || !Belongs(r)) return;
  memcpy(TailAt(Zip.EndPos + 16), r.old, r.count);
  End.TailLen = static_cast<size_t>(r.oldSize - End.TailStart);
  End.ArchiveSize = r.oldSize;
  End.PutBackLen = r.count;
}

void PutBackInterruptedChange() {
  if (End.PutBackLen == 0) return;
  static const Place kPlaces[] = {kAtRecoverWrite, kAtRecoverSync, kAtRecoverCut,
                                  kAtRecoverFinalSync};
  // The old bytes back, then the old size; a failure or a power cut on the
  // way leaves the record for the next run.
  HoldSignals();
  PutBackStep failed;
  int err = PutBackEnd(Zip.EndPos + 16, TailAt(Zip.EndPos + 16), End.PutBackLen, End.ArchiveSize,
                       &failed);
  ReleaseSignals();
  if (err) RuntimeError(err, kPlaces[failed]);
  End.PutBackLen = 0;
}

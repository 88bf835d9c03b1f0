// The backward end-record search; see endrecord.h.
#include "archive/endrecord.h"

#include <string.h>

#include "frontend/endrun.h"
#include "frontend/runstate.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace {

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool HasZip64Markers(const unsigned char* rec) {
  for (int at = 4; at < 12; at += 2)
    if (Le16(rec + at) == 0xFFFF) return true;
  return Le32(rec + 12) == 0xFFFFFFFF || Le32(rec + 16) == 0xFFFFFFFF;
}

// Where the record at Tail[i] says its central directory ends.
int64_t CentralEnd(size_t i) {
  return int64_t{Le32(Tail + i + 16)} + Le32(Tail + i + 12);
}

bool IsExact(size_t i) {
  if (CentralEnd(i) == TailStart + static_cast<int64_t>(i)) return true;
  return HasZip64Markers(Tail + i) && i >= kLocatorSize &&
         memcmp(Tail + i - kLocatorSize, "PK\x06\x07", 4) == 0;
}

// The size and the last bytes come from ZipFile itself, the one opening of
// the archive, so they belong to the very file that is read and changed,
// whatever another process does to its name meanwhile. A size that cannot be
// had leaves nothing to search (12); a failing read ends the run as the
// internal failure (runtime error 10), a short one with runtime error 100.
void ReadTail() {
  if (FileSize(ZipFile, &ArchiveSize) != 0) ArchiveSize = 0;
  int64_t want = ArchiveSize < int64_t{kTailMax} ? ArchiveSize : int64_t{kTailMax};
  TailStart = ArchiveSize - want;
  if (FileReadAt(ZipFile, TailStart, Tail, static_cast<size_t>(want), &TailLen) != 0) {
    ConsoleLineEnd();
    ConsoleText("*** INTERNER FEHLER: Variable TempFile konnte nicht initialisiert werden!");
    ConsoleLineEnd();
    ConsoleText("*** Abbruch durch Runtime-Error.");
    ConsoleLineEnd();
    RuntimeError(10, kAtSearchFail);
  }
  if (TailLen < static_cast<size_t>(want)) RuntimeError(kErrShortRead, kAtSearchRead);
}

}  // namespace

int64_t FindEndRecord() {
  ReadTail();
  if (TailLen < kEndRecordSize) return 0;
  size_t lowest = TailLen > kSearchWindow ? TailLen - kSearchWindow : 0;
  size_t fallback = 0;
  bool haveFallback = false;
  for (size_t i = TailLen - kEndRecordSize + 1; i-- > lowest;) {
    if (memcmp(Tail + i, "PK\x05\x06", 4) != 0 || TailStart + static_cast<int64_t>(i) == 0)
      continue;
    if (IsExact(i)) return TailStart + static_cast<int64_t>(i) + 4;
    if (!haveFallback && CentralEnd(i) <= TailStart + static_cast<int64_t>(i)) {
      fallback = i;
      haveFallback = true;
    }
  }
  return haveFallback ? TailStart + static_cast<int64_t>(fallback) + 4 : 0;
}

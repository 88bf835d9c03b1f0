// The backward end-record search; see endrecord.h.
#include "archive/endrecord.h"

#include <string.h>

#include "archive/openarchive.h"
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

void ReadTail(int64_t size) {
  FileHandle tempFile;
  if (FileOpenRW(ZipName, &tempFile) != 0) {
    ConsoleLineEnd();
    ConsoleText("*** INTERNER FEHLER: Variable TempFile konnte nicht initialisiert werden!");
    ConsoleLineEnd();
    ConsoleText("*** Abbruch durch Runtime-Error.");
    ConsoleLineEnd();
    RuntimeError(10, kAtSearchOpen);
  }
  int64_t want = size < int64_t{kTailMax} ? size : int64_t{kTailMax};
  TailStart = size - want;
  if (int err = FileReadAt(tempFile, TailStart, Tail, static_cast<size_t>(want), &TailLen))
    RuntimeError(err, kAtSearchRead);
  if (TailLen < static_cast<size_t>(want)) RuntimeError(kErrShortRead, kAtSearchRead);
  if (int err = FileClose(&tempFile)) RuntimeError(err, kAtSearchClose);
}

}  // namespace

int64_t FindEndRecord() {
  ArchiveSize = FileSizeOf(ZipName);
  ReadTail(ArchiveSize);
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

// The archive's end as the end-record search read it.
//
// The search reads the last bytes of the open archive once, through its
// handle; everything later (the length field, the stored comment, the undo
// of a failed change) is taken from these bytes, so all of it belongs to the
// one file that was searched, whatever happens to its name meanwhile.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The end record is 22 bytes and a comment at most 65535, so an end record
// stands within the archive's last 22 + 65535 bytes; the search looks at the
// last kSearchWindow bytes, one more, as far back as Python's zipfile looks,
// so that a longest comment with a byte behind it is found where zipfile
// finds it. It keeps kTailMax bytes of the end in memory, enough for a
// ZIP64 end locator (20 bytes) before the earliest record it can take.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kSearchWindow = 65536 + kEndRecordSize;
constexpr size_t kTailMax = kSearchWindow + kLocatorSize;

struct ArchiveEnd {
  int64_t ArchiveSize = 0;         // the archive's size when its end record was found
  int64_t TailStart = 0;           // archive offset of Tail[0]
  size_t TailLen = 0;              // bytes in Tail: the archive's end, up to its last byte
  unsigned char Tail[kTailMax]{};  // kept so a failed change can be undone
  size_t PutBackLen = 0;           // old bytes of an interrupted change, from the length
                                   // field on, that the file lacks until a change puts them back
};

// The end of the archive open now; a new search or a change refills it.
extern ArchiveEnd End;

// The byte of End.Tail at archive offset `at` (which the tail holds).
inline unsigned char* TailAt(int64_t at) {
  return End.Tail + (at - End.TailStart);
}

// The little-endian 16-bit number at p.
inline unsigned Le16(const unsigned char* p) {
  return p[0] + 256u * p[1];
}

// The buffer that grows: a directory may hold any number of entries, so the
// names a run keeps of one (the wildcard listing, the case-look-up index)
// live in memory that doubles as it fills, the one place where the program's
// memory is not of a fixed size. It is plain malloc'd memory, taken through
// the system-call table so that a test can make it run out, and no
// std::string: the program links no C++ runtime library, whose loading would
// cost a run more time than its whole comment change (docs/benchmarks.md;
// bench/run.sh warns when the binary needs one).
#pragma once

#include <stddef.h>

struct GrowBuffer {
  char* Bytes = nullptr;
  size_t Len = 0;   // bytes in use
  size_t Room = 0;  // bytes allocated
};

// Appends n bytes to `b`, its room doubled from 4096 bytes until they fit.
// False, with `b` as it was, when memory runs out or the room would pass
// `limit`.
bool GrowAppend(GrowBuffer* b, const char* bytes, size_t n, size_t limit);

// Frees the memory of `b` and empties it.
void GrowFree(GrowBuffer* b);

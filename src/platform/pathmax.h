// The longest path the program hands the file system, and the test against
// it. Every layer that keeps a name in a fixed buffer sizes it from here:
// the case rule (pathcase.h), the index of a directory's names (dirindex.h)
// and the file layer. It calls nothing the program owns, so each of them may
// include it without depending on another.
#pragma once

#include <stddef.h>
#include <string.h>

// Longest path the file system takes: PATH_MAX less its terminating NUL.
constexpr size_t kPathMax = 4095;

// True when `name` is no longer than kPathMax bytes. A longer name is never
// cut into a shorter one: the file layer refuses it as a name too long.
inline bool FitsPath(const char* name) {
  return strnlen(name, kPathMax + 1) <= kPathMax;
}

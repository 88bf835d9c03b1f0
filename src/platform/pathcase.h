// Case-insensitive names on a case-sensitive file system.
//
// The program upper-cases every archive name it is given, as its users have
// always typed names in any case. On Linux the file may be spelled foo.zip,
// so each path component is looked up ignoring ASCII case: an exact match
// wins, otherwise the first directory entry equal to it ignoring a-z/A-Z.
#pragma once

#include <stddef.h>

// Longest path the file system takes: PATH_MAX less its terminating NUL.
constexpr size_t kPathMax = 4095;

// True when `name` is no longer than kPathMax bytes. A longer name is never
// cut into a shorter one: the file layer refuses it as a name too long.
bool FitsPath(const char* name);

// Writes into `out` (kPathMax + 1 bytes) the path the file system knows for
// `name` (no longer than kPathMax): every component that has no exact match but a match
// ignoring ASCII case takes the entry's spelling; a component without any
// match keeps the spelling given (so a file to be created gets that name).
void ResolveCase(const char* name, char* out);

// True when a and b are equal ignoring ASCII case (umlauts compare exactly).
bool SameIgnoringCase(const char* a, const char* b);

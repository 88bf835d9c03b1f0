// Case-insensitive names on a case-sensitive file system.
//
// The program upper-cases every archive name it is given, as its users have
// always typed names in any case. On Linux the file may be spelled foo.zip,
// so each path component is looked up ignoring ASCII case: an exact match
// wins, otherwise the first directory entry equal to it ignoring a-z/A-Z.
#pragma once

#include <stddef.h>

// Longest name the file layer hands to the system; longer names are cut.
constexpr size_t kNameCut = 79;

// Cuts `name` to kNameCut bytes into `out` (at least kNameCut + 1 bytes).
void CutName(const char* name, char* out);

// Writes into `out` (kNameCut + 1 bytes) the path the file system knows for
// the already cut `name`: every component that has no exact match but a match
// ignoring ASCII case takes the entry's spelling; a component without any
// match keeps the spelling given (so a file to be created gets that name).
void ResolveCase(const char* name, char* out);

// True when a and b are equal ignoring ASCII case (umlauts compare exactly).
bool SameIgnoringCase(const char* a, const char* b);

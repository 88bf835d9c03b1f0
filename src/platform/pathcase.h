// Case-insensitive names on a case-sensitive file system.
//
// Users have always typed names in any case, and the program's own names
// (FOO.ANS, the added .ZIP) are upper case, while on Linux the file may be
// spelled foo.zip. So each path component is looked up by one rule: the
// spelling given wins, then its upper-cased form, then the first directory
// entry equal to it ignoring a-z/A-Z. The name typed is thus the file used
// whenever it exists, whatever other spellings exist beside it; a symlink
// of that name counts as there even when its target is missing, so its
// failing open is never answered by another spelling's file.
#pragma once

#include <stddef.h>

// Longest path the file system takes: PATH_MAX less its terminating NUL.
constexpr size_t kPathMax = 4095;

// True when `name` is no longer than kPathMax bytes. A longer name is never
// cut into a shorter one: the file layer refuses it as a name too long.
bool FitsPath(const char* name);

// Writes into `out` (kPathMax + 1 bytes) the path the file system knows for
// `name` (no longer than kPathMax): each component is looked up by the rule
// above ("." and ".." as they are); a component without any match keeps the
// spelling given (so a file to be created gets that name), and so do the
// components after it.
void ResolveCase(const char* name, char* out);

// ResolveCase, and true when the resolved path names an existing entry (a
// dangling symlink included) or one that cannot be looked at.
bool ResolveExisting(const char* name, char* out);

// True when a and b are equal ignoring ASCII case (umlauts compare exactly).
bool SameIgnoringCase(const char* a, const char* b);

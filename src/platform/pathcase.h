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

// The buffers of this interface are sized by the path limit, which comes with it.
#include "platform/pathmax.h"  // IWYU pragma: export

// Writes into `out` (kPathMax + 1 bytes) the path the file system knows for
// `name` (no longer than kPathMax): each component is looked up by the rule
// above ("." and ".." as they are); a component without any match keeps the
// spelling given (so a file to be created gets that name), and so do the
// components after it.
void ResolveCase(const char* name, char* out);

// ResolveCase, and true when the resolved path names an existing entry (a
// dangling symlink included) or one that cannot be looked at.
bool ResolveExisting(const char* name, char* out);

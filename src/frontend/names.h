// Archive and file names as the program forms them.
//
// Users type names in any case and without extension; the program works with
// the upper-cased name and the default extension .ZIP, and it splits paths
// into directory, name and extension parts with the old part limits, because
// export names and the wildcard headers are built from those parts.
#pragma once

#include "frontend/runstate.h"

// Limits of the three parts of a path.
constexpr size_t kDirPartMax = 67, kNamePartMax = 8, kExtPartMax = 4;

// The parts of a path; each is NUL-terminated and already cut to its limit.
struct PathParts {
  char dir[kDirPartMax + 1];    // up to and including the last "/"
  char name[kNamePartMax + 1];  // from there up to the first "."
  char ext[kExtPartMax + 1];    // from that "." to the end
};

// Copies `src` into `dst` with a-z replaced by A-Z; every other byte,
// umlauts included, stays as it is.
void UpperStr(const char* src, char* dst);

// Splits `path` into its parts. Only "/" separates directories; a "." in the
// directory part does not start the extension.
void SplitPath(const char* path, PathParts* parts);

// The archive name for an argument: upper case, and ".ZIP" added to the cut
// parts when the argument has no extension; with an extension the whole
// argument is kept, only upper-cased.
void NormalizeArchiveName(const char* arg, char* out);

// True when `s` holds "*" or "?" anywhere, directory part included.
bool HasWildcards(const char* s);

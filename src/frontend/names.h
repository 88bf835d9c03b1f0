// Archive and file names as the program forms them.
//
// Users type names in any case and without extension; the program works with
// the name as typed and the default extension .ZIP (the file layer finds the
// file by its case rule, pathcase.h), while its messages show such names
// upper-cased, as they always have. It splits paths into directory, name and
// extension parts, because the wildcard headers are built from those parts,
// and forms export names, which keep every part of the archive's name but
// its last extension. No part is ever cut: a cut name is the name of another
// file.
#pragma once

#include "frontend/runstate.h"

// The parts of a path, each NUL-terminated and whole.
struct PathParts {
  NameStr dir;   // up to and including the last "/"
  NameStr name;  // from there up to the first "."
  NameStr ext;   // from that "." to the end
};

// Copies `src` into `dst` with a-z replaced by A-Z; every other byte,
// umlauts included, stays as it is.
void UpperStr(const char* src, char* dst);

// Splits `path` into its parts. Only "/" separates directories; a "." in the
// directory part does not start the extension.
void SplitPath(const char* path, PathParts* parts);

// The archive name for an argument: the argument as typed, with ".ZIP" added
// when it has no extension.
void NormalizeArchiveName(const char* arg, char* out);

// The name of the file an archive's comment goes into, in the current
// directory: the archive's last component as spelled, with its last
// extension replaced by `ext` (".ANS"), or with `ext` added when it has
// none. A "." that begins the name starts no extension: .hidden.zip gives
// .hidden.ANS, mail.1994.zip gives mail.1994.ANS. For an archive name of
// the old form (up to 8 characters, a "." and up to 3) this is its name part
// and `ext`, the name every export had.
void ExportNameOf(const char* archive, const char* ext, char* out);

// An archive name from the command line (as NormalizeArchiveName forms it)
// as the messages show it: upper-cased. The file acted on is still the one
// the name as typed finds. A file the program makes is shown as it is
// spelled on the disk instead (SavedName, transfer/textfile.h).
void ShownName(const char* given, char* out);

// True when `s` holds "*" or "?" anywhere, directory part included.
bool HasWildcards(const char* s);

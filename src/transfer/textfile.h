// Comments in plain files: importing one to write, exporting one read.
//
// A comment file is the comment's bytes and nothing else: no header, no
// line-end conversion, no terminator, so CR LF, a lone LF, NUL bytes and a
// final Ctrl-Z all survive an import and an export unchanged.
#pragma once

#include <stddef.h>

#include "frontend/places.h"

// Reads the file Op.TextName (opened for reading only: a read-only file will
// do) into Comments.NewComment and Comments.NewLen. A missing, empty or
// unopenable file ends the run with kFailNoTextFile, one over 8192 bytes with
// kFailTextTooBig, and, after these, one that holds the end record's
// signature with kFailEndInComment (a line end first, as for a missing
// file; HoldsEndSignature). The name "-" is standard input, read to its end
// and judged the same way ("./-" is the file of that name).
void LoadTextComment();

// Makes the file `name` hold the usable bytes of Comments.StoredComment: written into
// a new file beside it, flushed, and renamed over the name, so an existing
// file stays as it was on any failure (and is replaced whole on success,
// keeping its owner, group and mode). A file that cannot be made there, or a
// name holding a symlink, a directory, a FIFO or device, a read-only file, a
// file this run exported before, or a ZIP archive (one that begins like one,
// or in which the end-record search finds an end record: the archive open as
// Zip.ZipFile, an empty or a self-extracting archive), ends the run with
// kFailCannotCreate and changes nothing.
void SaveCommentFile(const char* name);

// Writes into `out` (a NameStr) the name of the file SaveCommentFile and
// SaveWholeFile make for `name`, as the messages show it: an existing
// file's own spelling, which it keeps, else the spelling typed (each
// directory as the file system spells it). A name that cannot be judged
// now is shown as given; the save itself reports what is wrong with it.
void SavedName(const char* name, char* out);

// Where a failure of SaveWholeFile is reported: the write, the new file's
// flush, putting it in place.
struct SavePlaces {
  Place write, sync, replace;
};

// Writes `len` bytes into a new file for `name` and puts it in place of the
// name, exactly as SaveCommentFile does with the comment (the same
// refusals, kFailCannotCreate); any other failure is a runtime error at the
// place `at` names for its step.
void SaveWholeFile(const char* name, const void* bytes, size_t len, const SavePlaces& at);

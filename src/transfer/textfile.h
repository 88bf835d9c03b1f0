// Comments in plain files: importing one to write, exporting one read.
//
// A comment file is the comment's bytes and nothing else: no header, no
// line-end conversion, no terminator, so CR LF, a lone LF, NUL bytes and a
// final Ctrl-Z all survive an import and an export unchanged.
#pragma once

// Reads the file Op.TextName (opened for reading only: a read-only file will
// do) into Comments.NewComment and Comments.NewLen. A missing, empty or
// unopenable file ends the run with kFailNoTextFile, one over 8192 bytes with
// kFailTextTooBig.
void LoadTextComment();

// Makes the file `name` hold the usable bytes of Comments.StoredComment: written into
// a new file beside it, flushed, and renamed over the name, so an existing
// file stays as it was on any failure (and is replaced whole on success; a
// symlink at the name is replaced, its target untouched). A file that cannot
// be made there, or a name holding a directory, a FIFO or device, a
// read-only file, the archive open as Zip.ZipFile or any file that begins like a
// ZIP archive, ends the run with kFailCannotCreate and changes nothing.
void SaveCommentFile(const char* name);

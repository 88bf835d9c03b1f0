// Comments in plain files: importing one to write, exporting one read.
//
// A comment file is the comment's bytes and nothing else: no header, no
// line-end conversion, no terminator, so CR LF, a lone LF, NUL bytes and a
// final Ctrl-Z all survive an import and an export unchanged.
#pragma once

// Reads the file TextName into NewComment and NewLen. A missing, empty or
// unopenable file ends the run with code 13, one over 8192 bytes with 14.
void LoadTextComment();

// Writes the usable bytes of StoredComment into the file `name`, created or
// emptied, and flushes it to the medium. A file that cannot be created, or
// that is the archive open as ZipFile itself, ends the run with code 16
// before anything is created or emptied.
void SaveCommentFile(const char* name);

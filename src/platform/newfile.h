// Replacing a file whole: the new content goes into a new file beside the
// old one, and only a complete, flushed new file takes the old one's name.
//
// An export must never write through a symlink someone planted at its name,
// never block on a FIFO or a device, never leave an emptied or half-written
// file behind, and never replace the archive it was read from nor any other
// ZIP archive. So the bytes go into a file of our own, created exclusively
// in the target's directory, and the rename over the name comes last, after
// a look at what the name holds at that very moment: an existing file stays
// exactly as it was on every failure, and a symlink at the name is replaced
// as a name, its target left alone.
#pragma once

#include "platform/file.h"
#include "platform/pathcase.h"

// The result of NewFileCommit when the name holds what may not be replaced.
constexpr int kRefused = -1;

// A new file being written, and the name it is going to take.
struct NewFile {
  FileHandle fd = kNoFile;
  char temp[kPathMax + 1];    // the new file's own name, in the target's directory
  char target[kPathMax + 1];  // the name it replaces, as the file system spells it
};

// Creates the new file for the name `name` (looked up ignoring case like any
// name; a name that exists as typed, even as a dangling symlink, is used as
// typed). The new file is readable and writable by its owner alone until
// NewFileCommit. Returns 0, or an error number when no file can be made
// there (no such directory, no write permission, a name too long).
int NewFileCreate(const char* name, NewFile* nf);

// Puts the new file (written and flushed through nf->fd) in place of its
// target, closing it. Refused (kRefused), with the new file removed and the
// name untouched, when the name holds anything but a regular file or a
// symlink, the very file open as `keep`, a file this run put in place
// before (madefiles.h), a file that begins like a ZIP archive (50 4B 03 04),
// or a file without write permission. The look and
// the rename cannot be raced: a free name is taken only while still free,
// an existing entry is exchanged with the new file and kept only if it is
// the one judged (else exchanged back and refused); an entry removed right
// before the rename leaves the name free, and it is taken as such. An
// existing file's permission bits pass to the new one; at a name without a
// file the new one gets those of a plain creation (0666 less the umask).
// After the rename the directory is flushed too. Returns 0, kRefused or an
// error number (with the new file removed if it had not yet taken the name).
int NewFileCommit(NewFile* nf, FileHandle keep);

// Closes and removes the new file after a failure; the target is untouched.
void NewFileDiscard(NewFile* nf);

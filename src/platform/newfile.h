// Replacing a file whole: the new content goes into a new file beside the
// old one, and only a complete, flushed new file takes the old one's name.
//
// An export must never write through a symlink someone planted at its name,
// never block on a FIFO or a device, never leave an emptied or half-written
// file behind, and never replace the archive it was read from nor any other
// ZIP archive. So the bytes go into a file of our own, created exclusively
// in the target's directory, and the rename over the name comes last, after
// a look at what the name holds at that very moment: an existing file stays
// exactly as it was on every failure, and a symlink at the name is refused,
// the link and what it points to left as they were. The directory is opened
// once, and the new file is made, judged and renamed relative to it, so a
// path up to the longest the file system takes works (the new file's name
// is short and lives in the directory alone), and a directory renamed or
// replaced meanwhile cannot send the file anywhere else. The replaced file
// keeps its owner, group and permission bits as far as the process may set
// them; its other names (hard links) keep the old content. On a file system
// that keeps no owners or modes (FAT), the new file goes on without them.
#pragma once

#include "platform/file.h"
#include "platform/pathcase.h"

// The result of NewFileCommit when the name holds what may not be replaced.
constexpr int kRefused = -1;

// The caller's judgement of an existing regular file at the name, open
// read-only as `fd` (read it with FileReadAt; it is closed afterwards):
// returns 0 with *may set when it may be replaced, or an error number.
using ReplaceJudge = int (*)(FileHandle fd, bool* may);

// A new file being written, and the name it is going to take.
struct NewFile {
  FileHandle fd = kNoFile;    // the new file, for FileWriteAt
  FileHandle dir = kNoFile;   // the target's directory, opened once
  char temp[64];              // the new file's own name in that directory
  char target[kPathMax + 1];  // the name it replaces, as the file system spells it
  const char* base = target;  // the last component of target: the name in dir
  bool flushFailed = false;   // NewFileCommit's failure was the new file's flush
};

// Writes into `out` (kPathMax + 1 bytes) the name that the new file for
// `name` takes, as NewFileCreate finds it: when `name` exists, its spelling
// as the directory lists it (a directory that folds case finds an entry
// under any spelling); else the file the case rule finds (pathcase.h), and
// with none the spelling typed. Returns 0, or an error number when the
// name cannot be judged.
int NewFileName(const char* name, char* out);

// Creates the new file for the name `name` (looked up ignoring case like any
// name; a name that exists as typed, even as a dangling symlink, is used as
// its directory lists it: NewFileName). The new file is readable and
// writable by its owner alone until NewFileCommit. Returns 0, or an error number when no file can
// be made there (no such directory, no write permission, a name too long).
int NewFileCreate(const char* name, NewFile* nf);

// Puts the new file (written through nf->fd, not yet flushed) in place of
// its target, closing it. Refused (kRefused), with the new file removed and
// the name untouched, when the name holds anything but a regular file (a
// symlink, a directory, a FIFO, a device), a file without write permission,
// a file this run put in place before (madefiles.h), or a file that `judge`
// does not let go. The look and the rename cannot be
// raced: a free name is taken only while still free, an existing entry is
// exchanged with the new file and kept only if it is the one judged (else
// exchanged back and refused); an entry removed right before the rename
// leaves the name free, and it is taken as such. The new file takes its
// final owner, group and mode before it is flushed, so the name never holds
// it with the private mode of its making: a replaced file's owner and group
// where the process may set them (root always, an owner the groups it is
// in), and its permission bits; at a name without a file those of a plain
// creation (0666 less the umask); a file system that cannot keep an owner
// or a mode (EPERM, ENOSYS or EOPNOTSUPP for the new file) leaves the new
// file as it was made, and any other failure of those calls fails the
// commit. After the rename the directory is flushed
// too. Returns 0, kRefused or an error number (with the new file removed if
// it had not yet taken the name; nf->flushFailed tells a failed flush of the
// new file apart).
int NewFileCommit(NewFile* nf, ReplaceJudge judge);

// Closes and removes the new file after a failure; the target is untouched.
void NewFileDiscard(NewFile* nf);

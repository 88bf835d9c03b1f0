// The files this run has made, known by their identity on the disk.
//
// A wildcard export names each file after its archive, and two archives may
// well give one name (a.zip and a.arj, or a.ZIP and a.zip beside an older
// A.ANS that both find): the second export would silently replace the first
// one's file. So every file the run puts in place is remembered by device
// and inode, whatever name it went under, and a later export refuses to
// replace one of them, as it refuses any other file it may not replace.
// The first files are held in the program's own memory; a run over more
// archives than that keeps them in memory taken from the heap.
#pragma once

// Makes sure one more file can be remembered; false when memory runs out
// (then nothing may be put in place, for it could not be remembered).
bool MadeFilesRoom();

// Remembers the file `st` describes (room for it was made first).
void MadeFilesAdd(const struct stat& st);

// True when `st` describes a file that this run made.
bool MadeThisRun(const struct stat& st);

// Forgets every file (tests run the program in-process many times, and a
// later run's new files may get the inodes of an earlier run's).
void MadeFilesReset();

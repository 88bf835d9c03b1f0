// Files as the program sees them: whole-name opens, positioned block reads
// and writes, size, reservation, cut, flush and a checked close.
//
// Every function returns 0 or the error number of errors.h, with errno saved
// the moment the call failed. Interrupted calls are retried, in the
// platform's one retry home (sysretry.h). Names are resolved ignoring case
// (pathcase.h) before the system sees them; a name longer than kPathMax is
// refused, never cut.
#pragma once

#include <stddef.h>
#include <stdint.h>

// An open file; kNoFile when closed.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// Opens an existing regular file for reading and writing. A file whose
// permission bits hold no write bit is refused (kErrAccess) for every user,
// root included: such a file is read-only to this program.
int FileOpenRW(const char* name, FileHandle* fd);

// Opens an existing regular file for reading only, whatever its permission
// bits say about writing and whether its file system can be written at all:
// a reading run needs no more. A FIFO or a device at the name is refused
// (kErrAccess) without waiting for a writer to appear.
int FileOpenRead(const char* name, FileHandle* fd);

// Waits until no other process holds a lock on the file that excludes this
// one, then locks it: `exclusive` for a change (no other run may read or
// change the file meanwhile), shared for reading (other readers may read
// too). The lock lasts until the handle is closed. A file system that keeps
// no locks is not refused: the file is then used without one.
int FileLock(FileHandle fd, bool exclusive);

// Reads up to n bytes at offset `at`; *got is how many arrived (fewer only at
// the end of the file).
int FileReadAt(FileHandle fd, int64_t at, void* buf, size_t n, size_t* got);

// Reads exactly n bytes at offset `at`: 0, the error number of a failed read,
// or kErrShortRead when the file ends before all n bytes arrived.
int FileReadExactly(FileHandle fd, int64_t at, void* buf, size_t n);

// Writes n bytes at offset `at`; *put is how many were stored before a failure.
int FileWriteAt(FileHandle fd, int64_t at, const void* buf, size_t n, size_t* put);

// The file's size in bytes.
int FileSize(FileHandle fd, int64_t* size);

// Makes sure the file can grow to `size` bytes without running out of space;
// the file may be that long afterwards (the new bytes are zero).
int FileReserve(FileHandle fd, int64_t size);

// Makes sure, changing neither the file's size nor its bytes, that writes
// up to offset `size` pass the process's file-size limit (else the error
// number a write past it gets) and that the disk has the blocks for the
// file to grow to `size`: they are reserved behind its end. A cut below
// `size` gives them back, for a reserve after it to take again.
int FileReserveKeepingSize(FileHandle fd, int64_t size);

// Cuts (or extends) the file to `size` bytes.
int FileTruncate(FileHandle fd, int64_t size);

// Flushes the file's data to the medium.
int FileSync(FileHandle fd);

// Closes *fd and sets it to kNoFile; a failing close is reported.
int FileClose(FileHandle* fd);

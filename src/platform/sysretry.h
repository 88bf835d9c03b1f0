// Small pieces the platform's own files share: system calls retried after an
// interruption (with errno taken at once), and the dot-entry test of
// directory names. This is the platform's one retry home: a call that a
// signal may interrupt is retried here and nowhere else. Only src/platform/
// includes this.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include "platform/syscalls.h"

// Opens `path` with `flags` (never as a controlling terminal, closed across
// exec), a file it creates getting `mode` less the umask; 0 or the errno of
// the failure.
inline int OpenRetry(const char* path, int flags, int* fd, mode_t mode = 0666) {
  do *fd = Sys.open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? errno : 0;
}

// fstat of `fd`; 0 or the errno of the failure.
inline int FstatRetry(int fd, struct stat* st) {
  int rc;
  do rc = Sys.fstat(fd, st);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// stat of `path`, symlinks followed; 0 or the errno of the failure.
inline int StatRetry(const char* path, struct stat* st) {
  int rc;
  do rc = Sys.stat(path, st);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// lstat of `path`, a symlink itself looked at; 0 or the errno of the failure.
inline int LstatRetry(const char* path, struct stat* st) {
  int rc;
  do rc = Sys.lstat(path, st);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// pread of up to n bytes at `at`: *got is how many arrived (0 at the end of
// the file); 0 or the errno of the failure.
inline int PreadRetry(int fd, void* buf, size_t n, int64_t at, size_t* got) {
  ssize_t r;
  do r = Sys.pread(fd, buf, n, at);
  while (r < 0 && errno == EINTR);
  *got = r < 0 ? 0 : static_cast<size_t>(r);
  return r < 0 ? errno : 0;
}

// pwrite of up to n bytes at `at`: *put is how many were stored; 0 or the
// errno of the failure.
inline int PwriteRetry(int fd, const void* buf, size_t n, int64_t at, size_t* put) {
  ssize_t r;
  do r = Sys.pwrite(fd, buf, n, at);
  while (r < 0 && errno == EINTR);
  *put = r < 0 ? 0 : static_cast<size_t>(r);
  return r < 0 ? errno : 0;
}

// flock of `fd` with `op`, waiting as long as it takes; 0 or the errno of
// the failure.
inline int FlockRetry(int fd, int op) {
  int rc;
  do rc = Sys.flock(fd, op);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// Reserves len bytes of `fd` from `at` (posix_fallocate, which returns its
// error rather than setting errno); 0 or the errno of the failure.
inline int FallocateRetry(int fd, int64_t at, int64_t len) {
  int err;
  do err = Sys.fallocate(fd, at, len);
  while (err == EINTR);
  return err;
}

// Reserves the blocks of len bytes of `fd` from `at` and leaves its size as
// it is (fallocate with FALLOC_FL_KEEP_SIZE); 0 or the errno of the failure.
inline int FallocateKeepSizeRetry(int fd, int64_t at, int64_t len) {
  int rc;
  do rc = Sys.fallocatemode(fd, FALLOC_FL_KEEP_SIZE, at, len);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// ftruncate of `fd` to `size`; 0 or the errno of the failure.
inline int FtruncateRetry(int fd, int64_t size) {
  int rc;
  do rc = Sys.ftruncate(fd, size);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// fsync of `fd`; 0 or the errno of the failure.
inline int FsyncRetry(int fd) {
  int rc;
  do rc = Sys.fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// openat of `name` in the directory `dir` with `flags` (never as a
// controlling terminal, closed across exec), a file it creates getting
// `mode` less the umask; 0 or the errno of the failure.
inline int OpenatRetry(int dir, const char* name, int flags, int* fd, mode_t mode = 0666) {
  do *fd = Sys.openat(dir, name, flags | O_CLOEXEC | O_NOCTTY, mode);
  while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? errno : 0;
}

// lstat of `name` in the directory `dir`, a symlink itself looked at; 0 or
// the errno of the failure.
inline int LstatatRetry(int dir, const char* name, struct stat* st) {
  int rc;
  do rc = Sys.fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// renameat2 of `from` to `to`, both in the directory `dir`, with `flags`
// (RENAME_NOREPLACE, RENAME_EXCHANGE); 0 or the errno of the failure.
inline int RenameatRetry(int dir, const char* from, const char* to, unsigned flags) {
  int rc;
  do rc = Sys.renameat(dir, from, dir, to, flags);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// unlinkat of the file `name` in the directory `dir`; 0 or the errno of the
// failure.
inline int UnlinkatRetry(int dir, const char* name) {
  int rc;
  do rc = Sys.unlinkat(dir, name, 0);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// Whether this process may write the file `name` in the directory `dir`,
// judged by its effective ids as an open would judge them; 0 when it may,
// else the errno of the refusal (EACCES, EROFS ...).
inline int MayWriteAt(int dir, const char* name) {
  int rc;
  do rc = Sys.faccessat(dir, name, W_OK, AT_EACCESS);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// read of up to n bytes from `fd`: *got is how many came (0 at the end);
// 0 or the errno of the failure.
inline int ReadRetry(int fd, void* buf, size_t n, size_t* got) {
  ssize_t r;
  do r = Sys.read(fd, buf, n);
  while (r < 0 && errno == EINTR);
  *got = r < 0 ? 0 : static_cast<size_t>(r);
  return r < 0 ? errno : 0;
}

// write of up to n bytes to `fd`: *put is how many were taken; 0 or the
// errno of the failure.
inline int WriteRetry(int fd, const void* buf, size_t n, size_t* put) {
  ssize_t r;
  do r = Sys.write(fd, buf, n);
  while (r < 0 && errno == EINTR);
  *put = r < 0 ? 0 : static_cast<size_t>(r);
  return r < 0 ? errno : 0;
}

// tcsetattr of the terminal on `fd` to the modes `t`, `when` (TCSANOW,
// TCSADRAIN) as it says; a drain that a signal interrupts is waited for
// again, so the modes are always set. 0 or the errno of the failure. Safe in
// a signal handler.
inline int TcsetattrRetry(int fd, int when, const struct termios* t) {
  int rc;
  do rc = Sys.tcsetattr(fd, when, t);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// poll of the n descriptors of `fds`, waiting up to `ms` milliseconds: how
// many have events, or -1 with errno set.
inline int PollRetry(struct pollfd* fds, nfds_t n, int ms) {
  int rc;
  do rc = Sys.poll(fds, n, ms);
  while (rc < 0 && errno == EINTR);
  return rc;
}

// Opens `path` with `flags` as they are: for a descriptor that, unlike a
// file of the run, must stay open across exec (a standard one held open).
// The descriptor, or -1 with errno set.
inline int OpenAsIsRetry(const char* path, int flags) {
  int fd;
  do fd = Sys.open(path, flags, 0);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// True for the entries "." and "..".
inline bool IsDotEntry(const char* n) {
  return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
}

// Small pieces the platform's own files share: system calls retried after an
// interruption (with errno taken at once), and the ASCII case and dot-entry
// tests of directory names. Only src/platform/ includes this.
#pragma once

#include <errno.h>
#include <fcntl.h>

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

// Removes the name `path`; 0 or the errno of the failure.
inline int UnlinkRetry(const char* path) {
  int rc;
  do rc = Sys.unlink(path);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// c with A-Z made a-z; every other byte as it is.
inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// True for the entries "." and "..".
inline bool IsDotEntry(const char* n) {
  return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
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

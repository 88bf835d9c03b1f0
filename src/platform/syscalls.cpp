// The real entries of the system-call table.
//
// Thin adapters only: the few calls whose C signature differs from the table's
// (variadic open and ioctl, posix_fallocate, renameat2) get a wrapper here; retries, errno
// and error numbers are the business of the services above this table.
#include "platform/syscalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int RealFallocate(int fd, off_t at, off_t len) {
  return ::posix_fallocate(fd, at, len);
}

int RealWinsize(int fd, struct winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

int RealRename(const char* from, const char* to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

void RealExit(int code) {
  ::exit(code);
}

const SysTable kRealTable = {
    RealOpen,    ::close,       ::read,      ::write,     ::pread,     ::pwrite,      ::fstat,
    ::stat,      ::lstat,       RealRename,  ::unlink,    ::fchmod,    ::umask,       ::getpid,
    ::ftruncate, RealFallocate, ::fsync,     ::poll,      ::flock,     ::opendir,     ::readdir,
    ::closedir,  ::tcgetattr,   ::tcsetattr, RealWinsize, ::sigaction, ::sigprocmask, RealExit,
    ::getenv,    ::realloc,     ::calloc,    ::free,      ::dlopen,    ::dlsym,       ::readlink,
};

}  // namespace

SysTable Sys = kRealTable;

void ResetSysTable() {
  Sys = kRealTable;
}

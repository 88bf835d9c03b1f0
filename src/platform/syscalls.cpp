// The real entries of the system-call table.
//
// Thin adapters only: the few calls whose C signature differs from their row
// in syscalls.def (variadic open, openat and ioctl, posix_fallocate,
// getrlimit, renameat2) get a wrapper here; retries, errno and error numbers are the
// business of the services above this table.
#include "platform/syscalls.h"

// The calls of the rows are named in syscalls.def, where include-what-you-use
// takes them for that file's own: the headers that declare them stay here.
#include <dlfcn.h>  // IWYU pragma: keep
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>  // IWYU pragma: keep
#include <unistd.h>    // IWYU pragma: keep

namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int RealFallocate(int fd, off_t at, off_t len) {
  return ::posix_fallocate(fd, at, len);
}

int RealGetrlimit(int resource, struct rlimit* limit) {
  return ::getrlimit(static_cast<decltype(RLIMIT_FSIZE)>(resource), limit);
}

int RealWinsize(int fd, struct winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

int RealRenameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return ::renameat2(fromDir, from, toDir, to, flags);
}

int RealOpenat(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}

void RealExit(int code) {
  ::exit(code);
}

// Filled entry by entry, by name, from the rows of syscalls.def: two
// entries of the same type can never trade places unnoticed, and a row's
// real call that does not fit its type does not compile.
constexpr SysTable MakeRealTable() {
  SysTable t{};
#define SYSCALL(name, ret, params, real) t.name = real;
#include "platform/syscalls.def"
#undef SYSCALL
  return t;
}

constexpr SysTable kRealTable = MakeRealTable();

}  // namespace

SysTable Sys = kRealTable;

void ResetSysTable() {
  Sys = kRealTable;
}

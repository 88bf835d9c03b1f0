// The real entries of the system-call table.
//
// Thin adapters only: the few calls whose C signature differs from the table's
// (variadic open, openat and ioctl, posix_fallocate, renameat2) get a wrapper here; retries, errno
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

int RealRenameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return ::renameat2(fromDir, from, toDir, to, flags);
}

int RealOpenat(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}

void RealExit(int code) {
  ::exit(code);
}

// Filled entry by entry, by name: two entries of the same type can never
// trade places unnoticed, and one left out stays null, which the fault
// layer's test catches.
constexpr SysTable MakeRealTable() {
  SysTable t{};
  t.open = RealOpen;
  t.close = ::close;
  t.read = ::read;
  t.write = ::write;
  t.pread = ::pread;
  t.pwrite = ::pwrite;
  t.fstat = ::fstat;
  t.stat = ::stat;
  t.lstat = ::lstat;
  t.renameat = RealRenameat;
  t.unlinkat = ::unlinkat;
  t.fchmod = ::fchmod;
  t.umask = ::umask;
  t.getpid = ::getpid;
  t.ftruncate = ::ftruncate;
  t.fallocate = RealFallocate;
  t.fsync = ::fsync;
  t.poll = ::poll;
  t.flock = ::flock;
  t.opendir = ::opendir;
  t.readdir = ::readdir;
  t.closedir = ::closedir;
  t.tcgetattr = ::tcgetattr;
  t.tcsetattr = ::tcsetattr;
  t.winsize = RealWinsize;
  t.sigaction = ::sigaction;
  t.sigprocmask = ::sigprocmask;
  t.exit = RealExit;
  t.getenv = ::getenv;
  t.realloc = ::realloc;
  t.calloc = ::calloc;
  t.free = ::free;
  t.tcgetpgrp = ::tcgetpgrp;
  t.getpgrp = ::getpgrp;
  t.setlocale = ::setlocale;
  t.nl_langinfo = ::nl_langinfo;
  t.iconv_open = ::iconv_open;
  t.iconv = ::iconv;
  t.iconv_close = ::iconv_close;
  t.openat = RealOpenat;
  t.fstatat = ::fstatat;
  t.fchown = ::fchown;
  t.faccessat = ::faccessat;
  t.dlopen = ::dlopen;
  t.dlsym = ::dlsym;
  t.geteuid = ::geteuid;
  return t;
}

constexpr SysTable kRealTable = MakeRealTable();

}  // namespace

SysTable Sys = kRealTable;

void ResetSysTable() {
  Sys = kRealTable;
}

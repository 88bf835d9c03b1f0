// The one table through which Margino reaches the operating system.
//
// Every POSIX call the program makes goes through a pointer in `Sys`, the
// environment and the heap included, so a test can swap an entry for one
// that fails on its N-th call (a full disk, a dying device, a short write, no
// memory left) and watch the program survive it. Nothing
// outside src/platform/ includes a POSIX header; the rest of the program uses
// the services built on this table (file.h, dirlist.h, console.h, process.h).
#pragma once

// The types of the entries come with the table: a file that calls through it
// gets struct stat, termios, winsize and the rest from here, with the calls.
// IWYU pragma: begin_exports
#include <dirent.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
// IWYU pragma: end_exports

struct SysTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t at);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t at);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to,
                  unsigned flags);  // renameat2
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*fchmod)(int fd, mode_t mode);
  mode_t (*umask)(mode_t mask);  // sets the mask, returns the one before
  pid_t (*getpid)();
  int (*ftruncate)(int fd, off_t size);
  int (*fallocate)(int fd, off_t at, off_t len);  // posix_fallocate: returns the error
  int (*fsync)(int fd);
  int (*poll)(struct pollfd* fds, nfds_t n, int timeoutMs);
  int (*flock)(int fd, int op);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*tcgetattr)(int fd, struct termios* t);
  int (*tcsetattr)(int fd, int when, const struct termios* t);
  int (*winsize)(int fd, struct winsize* size);  // ioctl TIOCGWINSZ
  int (*sigaction)(int sig, const struct sigaction* act, struct sigaction* old);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
  void (*exit)(int code);  // tests swap it for one that unwinds instead
  char* (*getenv)(const char* name);
  void* (*realloc)(void* p, size_t n);  // a first allocation too (p null)
  void* (*calloc)(size_t count, size_t size);
  void (*free)(void* p);
  pid_t (*tcgetpgrp)(int fd);  // the terminal's foreground process group
  pid_t (*getpgrp)();
  char* (*setlocale)(int category, const char* name);
  char* (*nl_langinfo)(nl_item item);
  iconv_t (*iconv_open)(const char* to, const char* from);
  size_t (*iconv)(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft);
  int (*iconv_close)(iconv_t cd);
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*faccessat)(int dir, const char* path, int mode, int flags);
  void* (*dlopen)(const char* path, int flags);  // a module, loaded when first needed
  void* (*dlsym)(void* module, const char* name);
  uid_t (*geteuid)();  // whose files a module may be
};

// The live table; starts out pointing at the real calls.
extern SysTable Sys;

// Points every entry of `Sys` at the real call again (tests call it after a swap).
void ResetSysTable();

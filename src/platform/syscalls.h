// The one table through which Margino reaches the operating system.
//
// Every POSIX call the program makes goes through a pointer in `Sys` (one
// for each row of syscalls.def), the environment and the heap included, so a
// test can swap an entry for one that fails on its N-th call (a full disk, a
// dying device, a short write, no memory left) and watch the program survive
// it. Nothing outside src/platform/ includes a POSIX header; the rest of the program uses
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
// IWYU pragma: end_exports

#include <type_traits>

// One pointer for each row of syscalls.def, named and typed as the row says.
struct SysTable {
#define SYSCALL(name, ret, params, real) std::add_pointer_t<ret params> name;
#include "platform/syscalls.def"
#undef SYSCALL
};

// The live table; starts out pointing at the real calls.
extern SysTable Sys;

// Points every entry of `Sys` at the real call again (tests call it after a swap).
void ResetSysTable();

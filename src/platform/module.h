// Code loaded only when a run needs it.
//
// /P draws with libansilove, and libansilove brings its image library with
// some fifty shared libraries of its own; loading them costs a run about
// fifteen times what a whole comment change costs. So the drawing lives in a
// module of the program's own (lib/margino/modules/picture.so, linked
// against libansilove), and only /P loads it.
//
// A module is code the program runs, so it is loaded from one absolute
// directory fixed when the program is built (MARGINO_MODULE_DIR: the install
// prefix's lib/margino/modules, or the build tree's for the program run
// where it was built), never from a place found through the program's own
// location, the current directory or the environment: an unpacked archive
// that brings a lib/margino/modules of its own brings no code into a run.
// And only from files no one but root or the user running the program can
// change: the module and every directory from the root down to it are owned
// by root or by that user, none of them writable by its group or by others,
// and no directory on the way is a symlink (a sticky directory on the way,
// such as /tmp, may be writable by others: no one else can rename what it
// holds). Each directory is opened in the
// one before and checked as opened, and the module is loaded from the very
// file that was checked (through /proc/self/fd), so nothing can be swapped
// in between the check and the load.
#pragma once

// Loads the module `module` (for example "picture.so") from the program's
// module directory; once loaded, it stays for the run. Returns the address
// of its symbol `symbol`, or null when the directory or the module fails
// the checks above, the module does not load, or it lacks the symbol.
void* ModuleSymbol(const char* module, const char* symbol);

// Code loaded only when a run needs it.
//
// /P draws with libansilove, and libansilove brings its image library with
// some fifty shared libraries of its own; loading them costs a run about
// fifteen times what a whole comment change costs. So the drawing lives in a
// module of the program's own (lib/margino/modules/picture.so, linked
// against libansilove), and only /P loads it. The module is looked for
// relative to the program itself, never on a search path: beside an
// installed program in ../lib/margino/modules, in a build directory in
// lib/margino/modules.
#pragma once

// Loads the module `module` (for example "picture.so") from the program's
// ../lib/margino/modules or, failing that, lib/margino/modules; once loaded,
// it stays for the run. Returns the address of its symbol `symbol`, or null
// when neither place holds a module that loads or the module lacks the
// symbol.
void* ModuleSymbol(const char* module, const char* symbol);

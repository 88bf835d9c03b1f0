// The error numbers the rest of the program sees.
//
// The program reports file failures with small numbers of its own (2 = not
// found, 5 = access denied, 101 = disk full, ...), because those numbers are
// its exit codes and its runtime-error lines. This is the one place that
// turns a saved errno into such a number.
#pragma once

// The error numbers, by name (errors.def).
enum : int {
#define ERROR_NUMBER(name, number, meaning) name = (number),
#include "platform/errors.def"
#undef ERROR_NUMBER
};

// The end of a directory search: a search status, never a runtime error.
enum : int { kErrNoMoreFiles = 18 };

// One entry of the table, for whoever lists the error numbers.
struct ErrorNumberEntry {
  const char* name;
  int number;
  const char* meaning;
};

// Every error number, in the order of errors.def.
extern const ErrorNumberEntry kErrorNumbers[];
extern const int kErrorNumberCount;

// Maps an errno value onto the program's error number; never returns 0.
int ErrorNumberOf(int err);

// The error numbers the rest of the program sees.
//
// The program reports file failures with DOS-style numbers (2 = not found,
// 5 = access denied, 101 = disk full, ...), because those numbers are its exit
// codes and its runtime-error lines. This is the one place that turns a saved
// errno into such a number.
#pragma once

// Error numbers that the program raises itself, besides the mapped ones.
enum : int {
  kErrNotFound = 2,
  kErrPathNotFound = 3,
  kErrAccess = 5,
  kErrNoMoreFiles = 18,
  kErrShortRead = 100,
  kErrShortWrite = 101,
  kErrGeneral = 162,
  kErrNoMemory = 203,
};

// Maps an errno value onto the program's error number; never returns 0.
int ErrorNumberOf(int err);

// A fault-injecting layer over the system-call table, for tests: the one way
// a test makes a system call fail.
//
// While a FaultScope lives, the file entries of `Sys` (open, read, pread,
// write, pwrite, fstat, stat, lstat, fallocate, fallocatemode, getrlimit,
// ftruncate, fsync, flock, fchmod, fchown, rename, unlink, close; openat, fstatat, renameat and
// unlinkat count as open, lstat or stat, rename and unlink) count every call the program makes to a
// file and let the N-th one fail with a chosen errno, or deliver only half the bytes asked for, or
// (sticky) let every call from the N-th on fail, as a device that died would. The console is not a
// file here: reads of fd 0, writes of fd 1 and 2 and size queries of fd 0..2 pass uncounted, but
// for the writes of a plan that names "write". A test
// runs an operation once clean to learn how many calls it makes and which,
// then sweeps N over all of them. A hook run before the N-th call stands in
// for another process acting at exactly that instant.
//
// A plan that names a call (`call`) numbers only the calls of that entry, so
// "the second fsync" is {.call = "fsync", .at = 2}. The directory opening
// (opendir), the environment (getenv: fails as an unset variable), the
// terminal's modes (tcsetattr) and the heap (realloc, calloc: fail as memory
// run out, ENOMEM) are counted only by
// a plan that names them, so that sweeps over the file calls stay as they are.
//
// Use it around RunInProcess (inprocess.h), which keeps these entries for the
// run and closes the files a run left open. The scope puts the table back as
// it found it however the test ends; so does a SysGuard, for a test that
// stands in for the system in another way (a terminal, say).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/syscalls.h"

struct FaultPlan {
  long at = 0;                 // 1-based number of the call that fails; 0: none fails
  int err = 0;                 // errno of the failure; 0 with shortIo: a short transfer
  bool shortIo = false;        // a read or write delivers half the bytes (n / 2) instead
  bool sticky = false;         // every call from `at` on fails, not just that one
  int thenErr = 0;             // with shortIo: every call after the short one fails with this
                               // errno (a device that died in the middle of a transfer)
  long hookAt = 0;             // 1-based number of the call before which `hook` runs; 0: never
  std::function<void()> hook;  // what another process does at that instant (a rename, say)
  std::string call;            // the entry whose calls `at` and `hookAt` number; "": every one
  int nextErr = 0;             // with shortIo: the call right after the short one fails with
                               // this errno, once (a disk that filled up in the middle of a write)
  int testSignal = 0;          // a signal the test handles itself: the program's sigaction
                               // calls for it succeed and change nothing
};

// One counted call: the entry's name ("pwrite") and the descriptor or path.
struct FaultCall {
  std::string name;
  std::string target;
  bool transfersBytes;    // read, pread, write or pwrite: a short transfer applies
  size_t bytes = 0;       // the bytes a transfer asked for (or an allocation)
  long long offset = -1;  // where a pread or pwrite asked for them
};

// Keeps a copy of `Sys` and puts it back when it goes out of scope.
class SysGuard {
 public:
  SysGuard() : saved_(Sys) {}
  ~SysGuard() { Sys = saved_; }
  SysGuard(const SysGuard&) = delete;
  SysGuard& operator=(const SysGuard&) = delete;

 private:
  SysTable saved_;
};

class FaultScope {
 public:
  // Swaps the file entries of Sys for counting ones that carry out `plan`. A
  // plan whose `call` is no name the layer logs (an entry of syscalls.def,
  // or rename, unlink) is refused with std::logic_error.
  explicit FaultScope(const FaultPlan& plan = {});
  // Restores Sys.
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;

  // The calls counted so far, in order.
  const std::vector<FaultCall>& Calls() const;
  // How many calls the plan made fail or come up short.
  long Hits() const;

 private:
  SysGuard guard_;
};

// For a piece that runs in-process (which puts the table back): stdin and
// stdout become a terminal of `width` columns, or with width 0 one that
// does not tell its size. The environment (TERM, NO_COLOR) is the caller's.
void StandInTerminal(unsigned short width);

// "ENOSPC", "EIO", ... for a test's messages; "short" for a short transfer;
// "fsync #2: EIO" for a plan that names its call.
std::string FaultName(const FaultPlan& plan);

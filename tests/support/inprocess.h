// Runs the whole program, or a piece of it, inside the test process.
//
// The exit path is swapped for one that unwinds back here, the console is
// captured, and stdin is served from a string, so a test (or a fuzzer) can
// run thousands of command lines quickly and combine a run with a swapped
// system call (a full disk on the N-th write, say). A run that ends early
// never gets the process end that would release its files, so the files it
// opened and left open are closed here when it is over, and the signal
// handling and mask the run changed in the test process are put back.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

struct InProcessResult {
  int code = -1;         // the exit code the run ended with
  std::string out;       // everything written to stdout
  size_t consumed = 0;   // how many bytes of the input the run read
  sigset_t heldAtEnd{};  // the signals blocked when the run ended, before the mask came back
};

// Runs margino with `args` in directory `dir` and `input` on stdin, in the C
// locale (raw CP437 output) unless `utf8`. Entries of Sys that the caller
// swapped before stay in force for the run, except exit, tcgetattr and the
// reads of fd 0 and writes of fd 1, which are served here; open and close
// pass through to the caller's entries, counted so that leftovers can be
// closed.
InProcessResult RunInProcess(const std::vector<std::string>& args, const std::string& dir,
                             const std::string& input = "", bool utf8 = false);

// Runs `piece` (procedures of the program, after a fresh run state) the same
// way; its code is 0 when it returns, else the code the run ended with.
InProcessResult RunPieceInProcess(const std::function<void()>& piece, const std::string& dir,
                                  const std::string& input = "", bool utf8 = false);

// The in-process runner; see inprocess.h.
#include "support/inprocess.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <exception>
#include <set>
#include <stdexcept>

#include "frontend/dispatch.h"
#include "frontend/runstate.h"
#include "platform/console.h"
#include "platform/dirindex.h"
#include "platform/dirlist.h"
#include "platform/madefiles.h"
#include "platform/process.h"
#include "platform/syscalls.h"
#include "support/faultsys.h"

namespace {

struct RunEnded {
  int code;
};

// The run under way: what the program reads and writes, and the table the
// caller had set up (reads and writes of other descriptors go there).
std::string* Captured = nullptr;
const std::string* Input = nullptr;
size_t InputAt = 0;
SysTable Outer;
std::set<int> Leftovers;  // files the run opened and has not closed

void ThrowExit(int code) {
  throw RunEnded{code};
}

ssize_t CapturedWrite(int fd, const void* buf, size_t n) {
  if (fd != 1) return Outer.write(fd, buf, n);
  Captured->append(static_cast<const char*>(buf), n);
  return static_cast<ssize_t>(n);
}

ssize_t ServedRead(int fd, void* buf, size_t n) {
  if (fd != 0) return Outer.read(fd, buf, n);
  size_t left = Input->size() - InputAt;
  if (n > left) n = left;
  memcpy(buf, Input->data() + InputAt, n);
  InputAt += n;
  return static_cast<ssize_t>(n);
}

int NoTerminal(int, struct termios*) {
  errno = ENOTTY;
  return -1;
}

int TrackedOpen(const char* path, int flags, mode_t mode) {
  int fd = Outer.open(path, flags, mode);
  if (fd >= 0) Leftovers.insert(fd);
  return fd;
}

int TrackedClose(int fd) {
  Leftovers.erase(fd);
  return Outer.close(fd);
}

// Closes the files a run left open and goes back to the test's directory,
// however the run ends.
class AfterRun {
 public:
  explicit AfterRun(const char* cwd) : cwd_(cwd) {}
  ~AfterRun() noexcept(false) {
    // Closed with the real call: these closes are no part of the run.
    for (int fd : Leftovers) ::close(fd);
    Leftovers.clear();
    if (chdir(cwd_) != 0 && !std::uncaught_exceptions()) throw std::runtime_error("chdir back");
  }
  AfterRun(const AfterRun&) = delete;
  AfterRun& operator=(const AfterRun&) = delete;

 private:
  const char* cwd_;
};

// The signal handling of the test process as a run found it, put back when
// the run is over: the program's start-up ignores SIGPIPE and SIGXFSZ, a run
// on a terminal takes over the ending signals, a change blocks them. Left in
// place, any of it would pass to every later test and to every child.
class SignalsAsFound {
 public:
  SignalsAsFound() {
    sigprocmask(SIG_BLOCK, nullptr, &mask_);
    for (int sig = 1; sig < _NSIG; ++sig)
      known_[sig] = ::sigaction(sig, nullptr, &found_[sig]) == 0;
  }
  ~SignalsAsFound() {
    // The handling first: a signal the mask held until now meets the test's own.
    for (int sig = 1; sig < _NSIG; ++sig) {
      struct sigaction now;
      if (!known_[sig] || ::sigaction(sig, nullptr, &now) != 0) continue;
      if (now.sa_handler != found_[sig].sa_handler || now.sa_flags != found_[sig].sa_flags)
        ::sigaction(sig, &found_[sig], nullptr);
    }
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  SignalsAsFound(const SignalsAsFound&) = delete;
  SignalsAsFound& operator=(const SignalsAsFound&) = delete;

 private:
  sigset_t mask_;
  struct sigaction found_[_NSIG];
  bool known_[_NSIG] = {};
};

}  // namespace

InProcessResult RunPieceInProcess(const std::function<void()>& piece, const std::string& dir,
                                  const std::string& input, bool utf8) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) throw std::runtime_error("chdir");
  AfterRun after(cwd);
  SignalsAsFound signalsAsFound;
  InProcessResult result;
  SysGuard guard;  // the table as it was, however the piece ends
  Outer = Sys;
  Captured = &result.out;
  Input = &input;
  InputAt = 0;
  Sys.exit = ThrowExit;
  Sys.write = CapturedWrite;
  Sys.read = ServedRead;
  Sys.tcgetattr = NoTerminal;
  Sys.open = TrackedOpen;
  Sys.close = TrackedClose;
  setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
  ResetRunState();
  ConsoleReset();
  ProcessReset();
  DirListReset();
  DirIndexReset();
  MadeFilesReset();
  try {
    piece();
    result.code = 0;
  } catch (const RunEnded& e) {
    result.code = e.code;
  }
  result.consumed = InputAt;
  sigprocmask(SIG_BLOCK, nullptr, &result.heldAtEnd);
  return result;
}

InProcessResult RunInProcess(const std::vector<std::string>& args, const std::string& dir,
                             const std::string& input, bool utf8) {
  std::vector<std::string> words{"margino"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  return RunPieceInProcess([&] { MarginoMain(static_cast<int>(words.size()), argv.data()); }, dir,
                           input, utf8);
}

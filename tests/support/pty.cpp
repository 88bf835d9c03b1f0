// The pseudo-terminal runner; see pty.h.
#include "support/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "support/runner.h"

namespace {

// Starts the binary as the child of a new pseudo terminal and drives it from the master side.
// Output gathers in one growing string, fed by the short reads that WaitFor and Wait make, so a
// text once seen stays found. A flag records that the child's end was collected, since its pid can
// be waited for only once. Deadlines use the monotonic clock, which a change of the system time
// does not move.
double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

struct termios CookedTermios() {
  struct termios t = {};
  t.c_iflag = ICRNL | IXON | IUTF8;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  t.c_cc[VINTR] = 3;
  t.c_cc[VQUIT] = 28;
  t.c_cc[VERASE] = 127;
  t.c_cc[VKILL] = 21;
  t.c_cc[VEOF] = 4;
  t.c_cc[VSUSP] = 26;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

PtyRun::PtyRun(const std::vector<std::string>& args, const std::string& dir,
               const struct termios& modes, bool utf8, const char* stdinFrom,
               const std::vector<std::string>& env, const std::vector<int>& ignored) {
  struct termios t = modes;
  struct winsize size = {25, 80, 0, 0};
  pid_ = forkpty(&master_, nullptr, &t, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  // The child leaves by _exit on failure, so the exit handlers and destructors copied from the
  // test process don't run a second time here.
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (stdinFrom) {
      int in = open(stdinFrom, O_RDONLY);
      if (in < 0 || dup2(in, 0) != 0) _exit(126);
      close(in);
    }
    setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    // Applied after the defaults, so an entry can override them. The split is at the first '=':
    // "A=b=c" sets A to "b=c".
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    // Ignored signals and the mask survive execv, so they have to be put right before it.
    HandOverSignals(ignored);
    std::vector<char*> argv{const_cast<char*>(MARGINO_BINARY)};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MARGINO_BINARY, argv.data());
    _exit(127);
  }
}

PtyRun::~PtyRun() {
  // A child not yet collected is killed and waited for, so no test leaves a running program or a
  // zombie behind.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  close(master_);
}

// Reads what arrives within `seconds`; returns early when nothing more comes
// because the slave side was closed.
void PtyRun::ReadAvailable(double seconds) {
  // The timeout is cut to whole milliseconds: 0.05 gives 50, and 0 takes only what is already
  // there.
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, int(seconds * 1000)) <= 0) return;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) out_.append(buf, size_t(n));
}

bool PtyRun::WaitFor(const std::string& text, double seconds) {
  double end = Now() + seconds;
  while (out_.find(text) == std::string::npos) {
    double left = end - Now();
    if (left <= 0) return false;
    size_t before = out_.size();
    // Slices of at most 50 ms, so the end of the program is noticed long before the deadline.
    ReadAvailable(left < 0.05 ? left : 0.05);
    // The program may have written between the last read and its end, so one more read comes
    // before the verdict.
    if (out_.size() == before && !Running()) {
      ReadAvailable(0);
      return out_.find(text) != std::string::npos;
    }
  }
  return true;
}

void PtyRun::Send(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

void PtyRun::Signal(int sig) {
  kill(pid_, sig);
}

bool PtyRun::Running() {
  if (reaped_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

bool PtyRun::WaitsForKey(double seconds) {
  const std::string proc = "/proc/" + std::to_string(pid_);
  // The start of /proc/PID/syscall for a read of descriptor 0: the call number, then the first
  // argument. The closing space keeps longer values from matching.
  const std::string readOfStdin = std::to_string(SYS_read) + " 0x0 ";
  double end = Now() + seconds;
  while (Running() && Now() < end) {
    std::ifstream statFile(proc + "/stat"), syscallFile(proc + "/syscall");
    std::string stat, call;
    std::getline(statFile, stat);
    std::getline(syscallFile, call);
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // ") ", hence the search from the right.
    size_t state = stat.rfind(") ");
    if (state != std::string::npos && stat.compare(state + 2, 1, "S") == 0 &&
        call.rfind(readOfStdin, 0) == 0)
      return true;
    usleep(2000);
  }
  return false;
}

int PtyRun::Wait(double seconds) {
  double end = Now() + seconds;
  while (Running() && Now() < end) ReadAvailable(0.05);
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  // The output the program left in the terminal before it ended.
  for (int i = 0; i < 100; ++i) {
    // The first 20 ms without new bytes ends the loop; 100 rounds bound it.
    size_t before = out_.size();
    ReadAvailable(0.02);
    if (out_.size() == before) break;
  }
  return status_;
}

struct termios PtyRun::Modes() const {
  struct termios t = {};
  if (tcgetattr(master_, &t) != 0) throw std::runtime_error("tcgetattr on the pty");
  return t;
}

void PtyRun::SetModes(const struct termios& modes) {
  if (tcsetattr(master_, TCSANOW, &modes) != 0) throw std::runtime_error("tcsetattr on the pty");
}

// Runs the margino binary on a pseudo terminal, the way a user at a terminal
// runs it: a test chooses the terminal's modes, sends keys, reads what the
// program drew, sends it signals, and afterwards reads the modes the program
// left behind.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

// A cooked terminal as a login shell leaves it: echo, line editing, signal
// keys, CR LF output translation.
struct termios CookedTermios();

class PtyRun {
 public:
  // Starts margino with `args` in `dir` on a new pty set to `modes`, in a
  // UTF-8 locale when `utf8`, else LC_ALL=C. With `stdinFrom` stdin is that
  // file opened for reading instead of the pty: "/dev/null" leaves only
  // stdout on the terminal, "/dev/tty" gives the same terminal another name.
  // The terminal is an xterm (TERM=xterm, NO_COLOR unset) unless `env` says
  // otherwise: each entry "NAME=value" sets a variable, a bare "NAME" unsets it.
  // The signals come as HandOverSignals(`ignored`) sets them.
  PtyRun(const std::vector<std::string>& args, const std::string& dir, const struct termios& modes,
         bool utf8 = false, const char* stdinFrom = nullptr,
         const std::vector<std::string>& env = {}, const std::vector<int>& ignored = {});
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Reads until everything read so far contains `text` (true) or `seconds`
  // pass or the program closes the terminal (false).
  bool WaitFor(const std::string& text, double seconds = 5);

  // Sends bytes as if typed.
  void Send(const std::string& keys);

  // Sends a signal to the program.
  void Signal(int sig);

  // True while the program has not ended (it is not reaped).
  bool Running();

  // Waits until the program sleeps in a read of its stdin, that is, waits
  // for a key (true), or `seconds` pass or it ends (false).
  bool WaitsForKey(double seconds = 5);

  // Waits for the end (at most `seconds`, then kills it), reads the rest of
  // the output; returns the raw wait status.
  int Wait(double seconds = 5);

  // Everything the program wrote to the terminal so far.
  const std::string& Output() const { return out_; }

  // The terminal's current modes, read through the master side.
  struct termios Modes() const;

  // Sets the terminal's modes, as another program on it would.
  void SetModes(const struct termios& modes);

 private:
  void ReadAvailable(double seconds);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string out_;
};

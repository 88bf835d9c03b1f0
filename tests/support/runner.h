// Runs the margino binary the way a script would: in a directory of the
// test's own, arguments as words, stdin and stdout piped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct RunResult {
  int code = -1;       // exit code, or 128 + signal
  std::string out;     // every byte written to stdout
  long consumed = -1;  // with keysFromFile: how many stdin bytes the run read
};

struct RunOptions {
  std::string input;  // bytes on stdin; then end of input
  bool utf8 = false;  // run in a UTF-8 locale (else LC_ALL=C: raw CP437 bytes)
  // stdin is a regular file holding `input`, not a pipe, so that the file
  // offset shared with the child shows exactly how many bytes it consumed
  bool keysFromFile = false;
};

// Runs margino with `args` in directory `dir`.
RunResult RunMargino(const std::vector<std::string>& args, const std::string& dir,
                     const RunOptions& options = {});

// For a child just forked, its stdin and stdout in place: runs margino with
// `args` in `dir`, in LC_ALL=C (raw CP437 output) or C.UTF-8, its signals
// handed over as HandOverSignals(`ignored`) sets them. Never returns; the
// child exits with 126 if `dir` cannot be entered, 127 if the binary cannot
// be run.
[[noreturn]] void ExecMargino(const std::vector<std::string>& args, const std::string& dir,
                              bool utf8 = false, const std::vector<int>& ignored = {});

// For a child just forked, before it runs another program: every signal at
// its default action and none blocked, as a login shell hands them over,
// whatever the test process ignores, handles or blocks by then (an
// in-process run or an earlier test may have changed any of it). Only the
// signals in `ignored` come in ignored, as under nohup.
void HandOverSignals(const std::vector<int>& ignored = {});

// Every byte readable from `fd` until its end.
std::string ReadToEnd(int fd);

// Waits for the child `pid` to end; its exit code, or 128 + the signal that
// ended it.
int WaitExitCode(pid_t pid);

// Waits until the kernel lists `pid` as waiting for a file lock (a "->" line
// of /proc/locks): true as soon as it does, false when 20 s went by without.
bool WaitsForLock(pid_t pid);

// A fresh temporary directory, removed with everything in it when the
// object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers; ReadFile of a missing file throws.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Runs a shell command line; returns its exit status and its stdout (stderr
// goes to the test log).
int Shell(const std::string& command, std::string* out = nullptr);

// The CP437 bytes of a UTF-8 text, glyph by glyph ("Lösche" -> "L\x94sche").
std::string Cp437(const std::string& utf8);

// The UTF-8 of a CP437 text, glyph by glyph ("L\x94sche" -> "Lösche").
std::string Utf8Of(const std::string& cp437);

// The banner every run with parameters begins with, in CP437, or as a UTF-8
// terminal gets it.
std::string Banner(bool utf8 = false);

// A run's console text: CP437 lines, each followed by CR LF.
std::string Lines(const std::vector<std::string>& utf8Lines);

// A console that is closed or fails, for every operation, single and
// wildcard: no file the run opens may become stdin, stdout or stderr (seen
// in /proc while a run waits for a lock the test holds), and nothing is
// opened or changed behind a console that cannot be written.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::vector<std::vector<std::string>> kCommandLines = {{"/V", "A"},
                                                             {"/V", "*.ZIP"},
                                                             {"/R", "A"},
                                                             {"/R", "*.ZIP"},
                                                             {"/R", "A", "/V"},
                                                             {"/C", "A", "B"},
                                                             {"/C", "A", "B", "/V"},
                                                             {"/W", "A"},
                                                             {"/W", "*.ZIP"},
                                                             {"/W", "A", "K.TXT"},
                                                             {"A", "NEU.TXT"},
                                                             {"*.ZIP", "NEU.TXT"},
                                                             {"A", "NEU.TXT", "/V"},
                                                             {"*.ZIP", "NEU.TXT", "/V"}};

Files StartFiles() {
  return {{"A.ZIP", BuildZip({.comment = "Kommentar von A\r\n"})},
          {"B.ZIP", BuildZip({.members = {{"B.TXT", "b"}}, .comment = std::string(300, 'b')})},
          {"NEU.TXT", "Neuer Kommentar\r\n"}};
}

std::string Describe(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

Files ReadDir(const TempDir& dir) {
  std::string names;
  Shell("ls -A '" + dir.path() + "'", &names);
  Files files;
  for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string name = names.substr(at, end - at);
    files[name] = ReadFile(dir / name);
  }
  return files;
}

void Populate(const TempDir& dir) {
  for (const auto& [name, bytes] : StartFiles()) WriteFile(dir / name, bytes);
}

// How the child's standard descriptors are set up before margino starts.
struct Console {
  const char* what;
  bool closeIn, closeErr;
  enum Out { kPipe, kClosed, kFull, kBrokenPipe } out;
};

// A margino run under way, its stdout (unless gone) piped to the test.
struct Started {
  pid_t pid = -1;
  int out = -1;  // read end of its stdout, -1 for a pipe without reader
};

// Starts margino with its descriptors set up as `console` says; stdin, when
// open, is an empty pipe (end of input), stderr the test's own. SIGPIPE
// comes at its default: margino must guard itself against a vanished reader.
Started StartOn(const Console& console, const std::vector<std::string>& args, const TempDir& dir) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  close(in[1]);
  if (console.out == Console::kBrokenPipe) close(out[0]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (console.out == Console::kFull) {
      int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    } else {
      dup2(out[1], 1);
    }
    close(in[0]);
    close(out[1]);
    if (console.out != Console::kBrokenPipe) close(out[0]);
    if (console.closeIn) close(0);
    if (console.out == Console::kClosed) close(1);
    if (console.closeErr) close(2);
    ExecMargino(args, dir.path());
  }
  close(in[0]);
  close(out[1]);
  return {pid, console.out == Console::kBrokenPipe ? -1 : out[0]};
}

// Reads the started run's output to its end and waits for it.
RunResult Finish(const Started& run) {
  RunResult r;
  if (run.out >= 0) {
    r.out = ReadToEnd(run.out);
    close(run.out);
  }
  r.code = WaitExitCode(run.pid);
  return r;
}

RunResult RunOn(const Console& console, const std::vector<std::string>& args, const TempDir& dir) {
  return Finish(StartOn(console, args, dir));
}

// What descriptor `fd` of process `pid` is open on ("/dev/null", a path,
// "pipe:[...]"), or "" when it is not open.
std::string Target(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char buf[4096];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, size_t(n));
}

// The descriptors of process `pid` that are open on a file in `dir`.
std::vector<int> OpenIn(pid_t pid, const TempDir& dir) {
  std::vector<int> fds;
  DIR* list = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!list) return fds;
  while (const struct dirent* e = readdir(list)) {
    if (e->d_name[0] == '.') continue;
    int fd = atoi(e->d_name);
    if (Target(pid, fd).rfind(dir.path() + "/", 0) == 0) fds.push_back(fd);
  }
  closedir(list);
  return fds;
}

// stdout closed, full or without a reader: the run ends with the failed
// console write's number (6 bad handle, 101 full, 29 write fault) before any
// archive or text file is opened, so nothing changes and nothing is made.
TEST(ClosedConsole, AFailingStdoutEndsTheRunBeforeAnythingChanges) {
  const Console consoles[] = {{"stdout closed", false, false, Console::kClosed},
                              {"all three closed", true, true, Console::kClosed},
                              {"stdout /dev/full", false, false, Console::kFull},
                              {"stdout a pipe without reader", false, false, Console::kBrokenPipe}};
  const std::map<Console::Out, int> codes = {
      {Console::kClosed, 6}, {Console::kFull, 101}, {Console::kBrokenPipe, 29}};
  for (const Console& console : consoles) {
    for (const auto& args : kCommandLines) {
      SCOPED_TRACE(std::string(console.what) + ": " + Describe(args));
      TempDir dir;
      Populate(dir);
      RunResult r = RunOn(console, args, dir);
      EXPECT_EQ(r.code, codes.at(console.out));
      EXPECT_EQ(ReadDir(dir), StartFiles());
    }
  }
}

// stdin or stderr closed: the run does what it does with an empty stdin and
// an open stderr, word for word and byte for byte in every file; a key
// prompt meets the end of the input. The test holds A.ZIP locked, so each
// run stops with its files open, waiting for the lock: then each closed
// descriptor is held by /dev/null, stdout is still the pipe, and every file
// of the directory the run has open sits above 2.
TEST(ClosedConsole, AClosedStdinOrStderrChangesNothingOfTheRun) {
  const Console plain = {"plain", false, false, Console::kPipe};
  const Console consoles[] = {{"stdin closed", true, false, Console::kPipe},
                              {"stderr closed", false, true, Console::kPipe},
                              {"stdin and stderr closed", true, true, Console::kPipe}};
  for (const auto& args : kCommandLines) {
    TempDir ref;
    Populate(ref);
    RunResult want = RunOn(plain, args, ref);
    ASSERT_EQ(want.code, 0) << Describe(args) << "\n" << want.out;
    for (const Console& console : consoles) {
      SCOPED_TRACE(std::string(console.what) + ": " + Describe(args));
      TempDir dir;
      Populate(dir);
      int held = open((dir / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
      Started run = StartOn(console, args, dir);
      bool waits = WaitsForLock(run.pid);
      EXPECT_TRUE(waits) << "the run did not wait for A.ZIP";
      if (waits) {
        const std::string in = Target(run.pid, 0), out = Target(run.pid, 1);
        const std::string err = Target(run.pid, 2);
        EXPECT_EQ(console.closeIn ? in : "/dev/null", "/dev/null") << in;
        EXPECT_EQ(console.closeErr ? err : "/dev/null", "/dev/null") << err;
        EXPECT_EQ(out.rfind("pipe:", 0), 0u) << out;
        bool archiveOpen = false;
        for (int fd : OpenIn(run.pid, dir)) {
          EXPECT_GT(fd, 2) << Target(run.pid, fd);
          archiveOpen = archiveOpen || Target(run.pid, fd) == dir / "A.ZIP";
        }
        EXPECT_TRUE(archiveOpen) << "A.ZIP is not open while its lock is awaited";
      }
      close(held);
      RunResult r = Finish(run);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.out, want.out);
      EXPECT_EQ(ReadDir(dir), ReadDir(ref));
    }
  }
}

}  // namespace

// Signals against the archives: SIGTERM or SIGHUP at a key prompt of a
// wildcard run ends the process by that signal and leaves every archive
// valid with its old or its new comment; SIGINT never ends a run; and any
// signal that would end the process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, SIGPWR, a real-time one) waits while a comment is being written,
// until the archive is complete and on the medium.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

const std::string kNewComment = "Neuer Kommentar\r\n";
const std::string kBigComment(8192, 'g');  // its change writes an undo record first
const std::string kPrompt = Cp437(Text::kOldPrompt);

// The margino binary running in `dir`, its stdin a pipe the test keeps open.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::string seen;  // its output so far
};

Child Spawn(const std::vector<std::string>& args, const std::string& dir) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    ExecMargino(args, dir);  // its signals as a shell hands them over
  }
  close(in[0]);
  close(out[1]);
  c.in = in[1];
  c.out = out[0];
  return c;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads the child's output until `what` has appeared `times` times; false if
// the output ends or ten seconds pass first.
bool WaitFor(Child& c, const std::string& what, size_t times) {
  while (Count(c.seen, what) < times) {
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buf[4096];
    ssize_t n = read(c.out, buf, sizeof buf);
    if (n <= 0) return false;
    c.seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void SendKey(const Child& c) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(write(c.in, "x", 1), 1);
}

// Closes stdin, reads the rest of the output and returns the wait status.
int Finish(Child& c) {
  close(c.in);
  WaitFor(c, std::string(1, '\0') + "never", 1);  // drains to the end of the output
  close(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  return status;
}

std::string WithComment(const std::string& zip, const std::string& comment) {
  return zip.substr(0, EndRecordOffset(zip) + 20) + Le16(uint16_t(comment.size())) + comment;
}

// unzip -t and Python's zipfile both accept the archive at `path`.
bool ToolsAccept(const std::string& path) {
  std::string q = "'" + path + "'";
  return Shell("unzip -tqq " + q + " >/dev/null 2>&1") == 0 &&
         Shell(
             "python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() "
             "is not None)' " +
             q + " 2>/dev/null") == 0;
}

// Three archives: two with a comment (so each stops at a key prompt), one without.
struct Archives {
  TempDir dir;
  std::vector<std::string> names = {"A.ZIP", "B.ZIP", "C.ZIP"};
  std::vector<std::string> old;
  Archives() {
    old = {BuildZip({.comment = "Kommentar von A\r\n"}),
           BuildZip({.members = {{"B.TXT", "bee"}}, .comment = std::string(200, 'b')}),
           BuildZip({.members = {{"C.TXT", "cee"}}})};
    for (size_t i = 0; i < names.size(); ++i) WriteFile(dir / names[i], old[i]);
    WriteFile(dir / "NEU.TXT", kNewComment);
    WriteFile(dir / "BIG.TXT", kBigComment);
  }
};

struct SignalCase {
  const char* what;
  std::vector<std::string> args;
  std::string announce;  // the line that opens work on an archive, before its name
  std::string comment;   // the comment every archive gets
  int sig;
  size_t atPrompt;  // the prompt (1st, 2nd) at which the signal comes
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.what << " " << strsignal(c.sig) << " at prompt " << c.atPrompt;
}

class KillAtPrompt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(KillAtPrompt, DiesOfTheSignalLeavingEveryArchiveOldOrNew) {
  const SignalCase& sc = GetParam();
  Archives a;
  Child c = Spawn(sc.args, a.dir.path());
  for (size_t k = 1; k < sc.atPrompt; ++k) {
    ASSERT_TRUE(WaitFor(c, kPrompt, k)) << c.seen;
    SendKey(c);
  }
  ASSERT_TRUE(WaitFor(c, kPrompt, sc.atPrompt)) << c.seen;
  ASSERT_EQ(kill(c.pid, sc.sig), 0);
  int status = Finish(c);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << c.seen;
  EXPECT_EQ(WTERMSIG(status), sc.sig);
  // The archive at the prompt and those after it are untouched; those whose
  // turn was over carry the new comment.
  size_t current = c.seen.rfind(sc.announce);
  for (size_t i = 0; i < a.names.size(); ++i) {
    size_t at = c.seen.find(sc.announce + a.names[i]);
    bool done = at != std::string::npos && at < current;
    std::string want = done ? WithComment(a.old[i], sc.comment) : a.old[i];
    EXPECT_EQ(ReadFile(a.dir / a.names[i]), want) << a.names[i] << (done ? " done" : " not done");
    EXPECT_TRUE(ToolsAccept(a.dir / a.names[i])) << a.names[i];
  }
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (int sig : {SIGTERM, SIGHUP}) {
    for (size_t k : {1, 2}) {
      cases.push_back(
          {"write", {"*.ZIP", "NEU.TXT", "/V"}, "Lese Kommentar aus ", kNewComment, sig, k});
      cases.push_back({"remove", {"/R", "*.ZIP", "/V"}, "Lese die Datei ", "", sig, k});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, KillAtPrompt, ::testing::ValuesIn(SignalCases()),
                         [](const auto& info) {
                           const SignalCase& c = info.param;
                           return std::string(c.what) +
                                  (c.sig == SIGTERM ? "_SIGTERM" : "_SIGHUP") + "_prompt" +
                                  std::to_string(c.atPrompt);
                         });

// The interrupt key is no way out: SIGINT at every prompt and right behind
// every key, and the run still ends with 0 and every archive written.
TEST(Signals, InterruptNeverEndsARun) {
  Archives a;
  Child c = Spawn({"*.ZIP", "NEU.TXT", "/V"}, a.dir.path());
  for (size_t k = 1; k <= 2; ++k) {
    ASSERT_TRUE(WaitFor(c, kPrompt, k)) << c.seen;
    ASSERT_EQ(kill(c.pid, SIGINT), 0);
    SendKey(c);
    ASSERT_EQ(kill(c.pid, SIGINT), 0);
  }
  int status = Finish(c);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << c.seen;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (size_t i = 0; i < a.names.size(); ++i)
    EXPECT_EQ(ReadFile(a.dir / a.names[i]), WithComment(a.old[i], kNewComment)) << a.names[i];
}

// In-process: right before the change's first write the signal is sent to
// the process itself; a handler of the test's own (the program's is kept
// out) records what the archive holds when the signal is finally delivered.
int Delivered = 0;        // how often the test's handler ran
std::string ArchivePath;  // the archive being changed
std::string AtDelivery;   // its bytes when the signal came

void RecordDelivery(int) {
  ++Delivered;
  AtDelivery = ReadFile(ArchivePath);
}

struct HeldCase {
  const char* what;
  std::vector<std::string> args;
  std::string comment;
  int sig;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << c.what << " " << strsignal(c.sig);
}

class HeldDuringWrite : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldDuringWrite, ArrivesOnlyOnceTheArchiveIsComplete) {
  const HeldCase& hc = GetParam();
  Archives a;
  ArchivePath = a.dir / "B.ZIP";
  Delivered = 0;
  AtDelivery.clear();
  struct sigaction mine = {}, before = {};
  mine.sa_handler = RecordDelivery;
  sigemptyset(&mine.sa_mask);
  sigaction(hc.sig, &mine, &before);
  InProcessResult r;
  long hooked = 0;
  {
    FaultScope scope({.hookAt = 1,
                      .hook =
                          [&] {
                            ++hooked;
                            kill(getpid(), hc.sig);
                          },
                      .call = "pwrite",
                      .testSignal = hc.sig});
    r = RunInProcess(hc.args, a.dir.path());
  }
  EXPECT_EQ(hooked, 1) << "the change wrote nothing";
  sigaction(hc.sig, &before, nullptr);
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string want = WithComment(a.old[1], hc.comment);
  EXPECT_EQ(Delivered, 1);
  EXPECT_EQ(AtDelivery, want) << "the signal came before the change was complete";
  EXPECT_EQ(ReadFile(ArchivePath), want);
  EXPECT_FALSE(sigismember(&r.heldAtEnd, hc.sig)) << "still held after the run";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HeldDuringWrite,
    ::testing::Values(HeldCase{"write", {"B", "NEU.TXT"}, kNewComment, SIGTERM},
                      HeldCase{"write", {"B", "NEU.TXT"}, kNewComment, SIGHUP},
                      HeldCase{"copy", {"/C", "A", "B"}, "Kommentar von A\r\n", SIGTERM},
                      HeldCase{"remove", {"/R", "B"}, "", SIGTERM},
                      HeldCase{"remove", {"/R", "B"}, "", SIGHUP},
                      HeldCase{"write", {"B", "NEU.TXT"}, kNewComment, SIGQUIT},
                      HeldCase{"big", {"B", "BIG.TXT"}, kBigComment, SIGTERM},
                      HeldCase{"big", {"B", "BIG.TXT"}, kBigComment, SIGUSR2},
                      HeldCase{"write", {"B", "NEU.TXT"}, kNewComment, SIGUSR1},
                      HeldCase{"write", {"B", "NEU.TXT"}, kNewComment, SIGALRM},
                      HeldCase{"remove", {"/R", "B"}, "", SIGPWR},
                      HeldCase{"remove", {"/R", "B"}, "", SIGRTMIN}),
    [](const auto& info) {
      return std::string(info.param.what) + "_" + std::to_string(info.param.sig);
    });

}  // namespace

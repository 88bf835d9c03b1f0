// Runs at the same time on one archive, as real processes: a change locks
// the archive against every other run, reading only against changes; a run
// that finds the archive locked waits, then works on what the other left.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

// A margino run in the background, its stdin and stdout piped.
struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of its stdin
  int out = -1;  // read end of its stdout
  std::string seen;

  Child(const std::vector<std::string>& args, const std::string& dir) {
    int i[2], o[2];
    if (pipe2(i, O_CLOEXEC) != 0 || pipe2(o, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      dup2(i[0], 0);
      dup2(o[1], 1);
      close(i[0]), close(i[1]), close(o[0]), close(o[1]);
      ExecMargino(args, dir);
    }
    close(i[0]);
    close(o[1]);
    in = i[1];
    out = o[0];
  }
  ~Child() {
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }

  // Reads its output until `text` has appeared (true) or 20 s went by.
  bool WaitFor(const std::string& text) {
    for (int rounds = 0; seen.find(text) == std::string::npos; ++rounds) {
      struct pollfd p = {out, POLLIN, 0};
      if (rounds > 200 || poll(&p, 1, 100) < 0) return false;
      char buf[4096];
      ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? read(out, buf, sizeof buf) : 0;
      if (n < 0 || (n == 0 && (p.revents & POLLHUP))) return seen.find(text) != std::string::npos;
      seen.append(buf, size_t(n > 0 ? n : 0));
    }
    return true;
  }

  // True while it has not ended.
  bool Running() { return waitpid(pid, nullptr, WNOHANG) == 0; }

  // Sends a key, closes its input, and waits for its end.
  int Finish() {
    signal(SIGPIPE, SIG_IGN);  // it may have ended without reading a key
    if (write(in, "k", 1) != 1) seen += "(no key taken)";
    close(in);
    in = -1;
    seen += ReadToEnd(out);
    int code = WaitExitCode(pid);
    pid = -1;
    return code;
  }
};

const std::string kOldComment = "alter Kommentar\r\n";
const std::string kNewComment = "neuer Kommentar\r\n";

std::string Archive() {
  return BuildZip({.members = {{"DATEN.TXT", std::string(2000, 'd')}}, .comment = kOldComment});
}

// A run held at a key prompt keeps its lock: a change waits for it (and then
// works on what it left), a second reader does not.
TEST(Locks, ARunAtAPromptHoldsOffOnlyWhatItMustExclude) {
  struct Case {
    const char* what;
    std::vector<std::string> holder;  // waits at a key prompt, the archive open
    std::string prompt;
    std::vector<std::string> other;
    bool waits;            // the other run waits for the holder
    std::string exported;  // what the other run's export holds in the end
  };
  const std::string showOld = Cp437(Text::kOldPrompt);
  const std::string showScreen = Cp437(Text::kShowPrompt);
  const std::vector<Case> cases = {
      {"writer, then reader", {"A", "NEU.TXT", "/V"}, showOld, {"/W", "A"}, true, kNewComment},
      {"reader, then writer", {"/V", "A"}, showScreen, {"A", "NEU.TXT"}, true, ""},
      {"remover, then reader", {"/R", "A", "/V"}, showOld, {"/W", "A"}, true, ""},
      {"reader, then reader", {"/V", "A"}, showScreen, {"/W", "A"}, false, kOldComment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "A.ZIP", Archive());
    WriteFile(dir / "NEU.TXT", kNewComment);
    Child holder(c.holder, dir.path());
    ASSERT_TRUE(holder.WaitFor(c.prompt)) << holder.seen;
    Child other(c.other, dir.path());
    if (c.waits) {
      EXPECT_TRUE(WaitsForLock(other.pid)) << other.seen;
      EXPECT_TRUE(other.Running());
      EXPECT_FALSE(FileExists(dir / "A.ANS"));
      EXPECT_EQ(ReadFile(dir / "A.ZIP"), Archive());
    } else {
      EXPECT_EQ(other.Finish(), 0) << other.seen;
      EXPECT_TRUE(holder.Running());
    }
    EXPECT_EQ(holder.Finish(), 0) << holder.seen;
    int code = other.Finish();
    const std::string zip = ReadFile(dir / "A.ZIP");
    if (c.other[0] == "/W") {
      EXPECT_EQ(code, c.exported.empty() ? 18 : 0) << other.seen;
      if (!c.exported.empty()) {
        EXPECT_EQ(ReadFile(dir / "A.ANS"), c.exported);
      }
    } else {
      EXPECT_EQ(code, 0) << other.seen;
      ExpectComment(Archive(), zip, kNewComment);  // written after the reader was done
    }
  }
}

// Two writes at once, a few hundred times: each run waits for the other, so
// the archive always ends with one of the two comments, whole, and nothing
// of the other behind it.
TEST(Locks, TwoWritersAtOnceLeaveOneCommentWhole) {
  TempDir dir;
  const std::string longer(8000, 'L'), shorter = "kurz, zehn";
  WriteFile(dir / "LANG.TXT", longer);
  WriteFile(dir / "KURZ.TXT", shorter);
  const std::string zip = Archive();
  int mixed = 0;
  for (int round = 0; round < 300; ++round) {
    WriteFile(dir / "A.ZIP", zip);
    pid_t pids[2];
    const char* texts[2] = {"LANG.TXT", round % 2 ? "KURZ.TXT" : "kurz.txt"};
    for (int i = 0; i < 2; ++i) {
      pids[i] = fork();
      if (pids[i] == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1);
        ExecMargino({i ? "a.zip" : "A", texts[i]}, dir.path());
      }
    }
    int codes[2] = {WaitExitCode(pids[0]), WaitExitCode(pids[1])};
    std::string now = ReadFile(dir / "A.ZIP");
    const std::string base = zip.substr(0, zip.size() - kOldComment.size() - 2);
    bool whole = now == base + Le16(uint16_t(longer.size())) + longer ||
                 now == base + Le16(uint16_t(shorter.size())) + shorter;
    if (codes[0] != 0 || codes[1] != 0 || !whole) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "rounds that failed or left neither comment whole, of 300";
}

// A wildcard run that has to wait for one archive has shown the lines of
// the archives before it, and has changed them, while it waits.
TEST(Locks, AWildcardRunShowsEachArchiveAsItGoes) {
  TempDir dir;
  for (const char* n : {"X1.ZIP", "X2.ZIP", "X3.ZIP"}) WriteFile(dir / n, Archive());
  std::vector<std::string> order = ListingOrder(dir.path());
  int held = open((dir / order[1]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  Child run({"/R", "X?.ZIP"}, dir.path());
  ASSERT_TRUE(run.WaitFor(Cp437("Lösche Kommentar des Files ") + order[1] + "...")) << run.seen;
  EXPECT_TRUE(WaitsForLock(run.pid)) << run.seen;
  EXPECT_TRUE(run.Running());
  EXPECT_NE(run.seen.find(Checked("Lösche Kommentar des Files " + order[0] + "...")),
            std::string::npos)
      << run.seen;
  ExpectComment(Archive(), ReadFile(dir / order[0]), "");
  EXPECT_EQ(ReadFile(dir / order[1]), Archive());
  close(held);
  EXPECT_EQ(run.Finish(), 0) << run.seen;
  for (const std::string& n : order) ExpectComment(Archive(), ReadFile(dir / n), "");
}

// An archive whose change was cut off, with its undo record: a reader
// reads the old end without writing, so it shares the archive with other
// readers and waits for none of them; a change, which puts the old end back
// before its own, waits until no reader is in the middle of reading it (a
// reader's end would else come up short).
TEST(Locks, ACutOffChangeIsReadUnderASharedLockAndPutBackUnderAnExclusiveOne) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", Archive());
  WriteFile(dir / "NEU.TXT", std::string(8000, 'n'));  // crosses a page: written with a record
  {
    // The device dies at the one write of the change, right after the record.
    FaultScope scope({.at = 2, .err = EIO, .sticky = true, .call = "pwrite"});
    EXPECT_NE(RunInProcess({"A", "NEU.TXT"}, dir.path()).code, 0);
  }
  const std::string cutOff = ReadFile(dir / "A.ZIP");
  ASSERT_GT(cutOff.size(), Archive().size()) << "no record written";
  int held = open((dir / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  Child reader({"/V", "A"}, dir.path());
  EXPECT_EQ(reader.Finish(), 0) << reader.seen;
  EXPECT_NE(reader.seen.find(kOldComment), std::string::npos) << reader.seen;
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), cutOff);
  WriteFile(dir / "NEU.TXT", kNewComment);
  Child writer({"A", "NEU.TXT", "/V"}, dir.path());
  EXPECT_TRUE(WaitsForLock(writer.pid)) << writer.seen;
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), cutOff);
  close(held);
  EXPECT_EQ(writer.Finish(), 0) << writer.seen;
  EXPECT_NE(writer.seen.find(Cp437(Text::kOldPrompt) + kOldComment), std::string::npos)
      << writer.seen;
  ExpectComment(Archive(), ReadFile(dir / "A.ZIP"), kNewComment);
}

}  // namespace

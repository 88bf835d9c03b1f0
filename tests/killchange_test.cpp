// SIGKILL in the middle of a change, on a real process: the program is
// started, the test watches the archive's size until the reservation changes
// it (the change has begun), waits a random few microseconds and kills it.
// After every kill unzip -t and Python's zipfile accept the archive, the
// next read shows exactly the old or the new comment and leaves the file as
// it is, and the change run again leaves exactly the new archive.
//
// MARGINO_KILL_RUNS sets the number of kills per case (bench/killloop.sh runs
// thousands); the figures of each case are printed. The random delays come
// from a seed taken from the clock, printed with every failure and with the
// figures; MARGINO_KILL_SEED=N replays its draws (the delays repeat as long
// as the kills land as before, since the window follows where they land).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <ostream>
#include <random>
#include <string>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

struct KillCase {
  const char* what;
  ZipLayout old;        // the archive before the change
  std::string comment;  // the comment the change writes
};

void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.what;
}

unsigned FieldAt(const std::string& zip, size_t at) {
  return static_cast<unsigned char>(zip[at]) + 256u * static_cast<unsigned char>(zip[at + 1]);
}

std::string CommentOf(const std::string& zip, size_t field) {
  return zip.substr(field + 2, FieldAt(zip, field));
}

long Runs() {
  const char* env = getenv("MARGINO_KILL_RUNS");
  return env ? atol(env) : 150;
}

// The seed of the kill delays: MARGINO_KILL_SEED, else the clock.
unsigned Seed() {
  const char* env = getenv("MARGINO_KILL_SEED");
  return env ? static_cast<unsigned>(strtoul(env, nullptr, 10))
             : static_cast<unsigned>(time(nullptr));
}

// Spins for `us` microseconds.
void Spin(long us) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Starts the change, kills it `delay` microseconds after its reservation
// shows (or lets it finish); true when the kill came before the end.
bool KillDuringChange(const TempDir& dir, off_t oldSize, long delay) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    ExecMargino({"A.ZIP", "NEU.TXT"}, dir.path());
  }
  const std::string path = dir / "A.ZIP";
  int status = 0;
  while (SizeOf(path) == oldSize) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
  }
  Spin(delay);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

bool PythonAccepts(const std::string& dir) {
  return Shell(
             "python3 -c 'import sys, zipfile, glob\n"
             "for p in glob.glob(sys.argv[1] + \"/*.ZIP\"):\n"
             "    z = zipfile.ZipFile(p)\n"
             "    assert z.testzip() is None, p\n' '" +
             dir + "' >&2") == 0;
}

class KillChange : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillChange, LeavesTheOldOrTheNewComment) {
  const KillCase& kc = GetParam();
  const std::string old = BuildZip(kc.old);
  const size_t field = static_cast<size_t>(EndRecordOffset(old) + 20);
  const std::string neu = old.substr(0, field) + Le16(uint16_t(kc.comment.size())) + kc.comment;
  TempDir dir, states;
  WriteFile(dir / "NEU.TXT", kc.comment);
  const unsigned seed = Seed();
  SCOPED_TRACE("MARGINO_KILL_SEED=" + std::to_string(seed) + " replays these draws");
  std::mt19937 random(seed);
  std::map<std::string, long> tally;
  std::map<std::string, int> seen;  // distinct states between old and new, for Python
  long window = 1;                  // microseconds: grows to the change's length
  for (long run = 0; run < Runs(); ++run) {
    WriteFile(dir / "A.ZIP", old);
    long delay = std::uniform_int_distribution<long>(0, window)(random);
    bool killed = KillDuringChange(dir, static_cast<off_t>(old.size()), delay);
    std::string now = ReadFile(dir / "A.ZIP");
    // Aim at the change: earlier when it ended before the kill, later otherwise.
    window = killed ? window * 5 / 4 + 1 : window * 3 / 4 + 1;
    if (now != old && now != neu) {
      ++tally["in between"];
      bool readable =
          FieldAt(now, field) <= now.size() - field - 2 &&
          (CommentOf(now, field) == kc.comment || CommentOf(now, field) == CommentOf(old, field));
      if (!readable) ++tally["torn before the next run"];
      if (!seen.count(now)) {
        int n = static_cast<int>(seen.size());
        seen[now] = n;
        if (n < 200) WriteFile(states / ("S" + std::to_string(n) + ".ZIP"), now);
      }
    }
    ASSERT_EQ(Shell("unzip -tqq '" + (dir / "A.ZIP") + "' >/dev/null 2>&1"), 0)
        << "unzip refuses the archive killed after " << delay << " us";
    // The next read shows the old or the new comment and writes nothing.
    RunResult next = RunMargino({"/V", "A"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(next.code, 0) << next.out;
    ASSERT_TRUE(ReadFile(dir / "A.ZIP") == now) << "a read changed the archive";
    std::string shown = ShownBy(next.out);
    bool isOld = shown == CommentOf(old, field), isNew = shown == kc.comment;
    ASSERT_TRUE(isOld || isNew) << "torn comment after a kill " << delay << " us in";
    ++tally[!killed ? "finished" : isNew ? "killed, new" : "killed, old"];
    const std::string marker("\0MgUndo\xFF", 8);
    bool record = now.size() >= 8 && now.compare(now.size() - 8, 8, marker) == 0;
    if (record) ++tally["read through the record"];
    // The change run again puts the old end back where the record says so,
    // and leaves exactly the new archive.
    RunResult again = RunMargino({"A.ZIP", "NEU.TXT"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(again.code, 0) << again.out;
    ASSERT_TRUE(ReadFile(dir / "A.ZIP") == neu) << "the change run again left another archive";
  }
  EXPECT_TRUE(PythonAccepts(states.path())) << "Python's zipfile refuses a state in between";
  printf("kill test, %s: %ld runs, seed %u\n", kc.what, Runs(), seed);
  for (const auto& [what, n] : tally) printf("  %s: %ld\n", what.c_str(), n);
  // The kills must reach into the change, or the test proves nothing.
  EXPECT_GT(tally["in between"], 0);
}

const std::string k8K = [] {
  std::string s;
  for (int i = 0; s.size() < 8192; ++i)
    s += "Zeile " + std::to_string(i) + " des neuen Kommentars\r\n";
  return s.substr(0, 8192);
}();

INSTANTIATE_TEST_SUITE_P(
    Kill, KillChange,
    ::testing::Values(
        KillCase{"grow to 8 KiB", {.comment = "alter Kommentar"}, k8K},
        // The length field stands on the last byte of one page and the first of the next.
        KillCase{
            "length field across a page boundary", {.comment = "alt", .endRecordAt = 8171}, k8K},
        KillCase{"shrink from 8 KiB", {.comment = k8K, .endRecordAt = 4070}, "kurz und neu"}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace

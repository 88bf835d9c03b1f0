// Archives and text files the user may read but not write, on the real
// binary, as root and as an unprivileged user (uid 65534 through setpriv):
// a 0444 archive, a root-owned archive, and a read-only bind mount. Every
// reading operation works and leaves the files byte for byte and untouched;
// every change is refused as a missing archive (10); a read-only text file
// sets a comment. Where the test cannot make a setting (not root, no mount
// allowed) that setting is skipped with the reason.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

constexpr uid_t kUnprivileged = 65534;

enum Where { kMode0444, kRootOwned, kBindMount };

struct Setting {
  const char* what;
  bool asRoot;  // else as the unprivileged user
  Where where;
};

void PrintTo(const Setting& s, std::ostream* os) {
  *os << s.what;
}

const std::string kComment = "Nur lesen, bitte.\r\n";
const std::string kOther = "Das zweite Archiv\r\n";
const std::string kText = "aus einer schreibgesch\x81tzten Datei\r\n";

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// Runs margino in `dir` as root or as the unprivileged user, with a few keys.
RunResult RunAs(bool asRoot, const std::vector<std::string>& args, const std::string& dir) {
  std::string command = "cd " + Quoted(dir) + " && printf xyzxyz | LC_ALL=C ";
  if (!asRoot && geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  command += Quoted(MARGINO_BINARY);
  for (const std::string& a : args) command += " " + Quoted(a);
  RunResult r;
  r.code = Shell(command, &r.out);
  return r;
}

// The files of the read-only directory RO, their bytes and modification times.
struct Snapshot {
  std::map<std::string, std::string> bytes;
  std::map<std::string, long long> mtimes;
};

Snapshot Take(const std::string& dir) {
  Snapshot s;
  for (const char* n : {"A.ZIP", "C.ZIP", "K.TXT"}) {
    struct stat st;
    s.bytes[n] = ReadFile(dir + "/" + n);
    s.mtimes[n] = stat((dir + "/" + n).c_str(), &st) == 0
                      ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec
                      : -1;
  }
  return s;
}

// Unmounts the bind mount when the test is done, before its directory goes.
struct Mount {
  std::string at;
  ~Mount() {
    if (!at.empty()) Shell("umount " + Quoted(at));
  }
};

class ReadOnly : public ::testing::TestWithParam<Setting> {};

TEST_P(ReadOnly, ReadsWorkAndLeaveTheFilesChangesAreRefused) {
  const Setting& s = GetParam();
  bool root = geteuid() == 0;
  if (s.asRoot && !root) GTEST_SKIP() << "skipped: runs as root only";
  if (s.where == kRootOwned && !root)
    GTEST_SKIP() << "skipped: a file of another owner needs root to make";
  if (!root && s.where == kBindMount) GTEST_SKIP() << "skipped: mount --bind needs root";
  if (!s.asRoot && root && Shell("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "skipped: setpriv (util-linux) is needed to run as another user";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  uid_t user = s.asRoot || !root ? geteuid() : kUnprivileged;
  const std::string ro = dir / "RO", rw = dir / "RW", source = dir / "SRC";
  mkdir(rw.c_str(), 0755);
  mkdir(ro.c_str(), 0755);
  mkdir(source.c_str(), 0755);
  const std::string files = s.where == kBindMount ? source : ro;
  WriteFile(files + "/A.ZIP", BuildZip({.comment = kComment}));
  WriteFile(files + "/C.ZIP", BuildZip({.comment = kOther}));
  WriteFile(files + "/K.TXT", kText);
  for (const char* n : {"A.ZIP", "C.ZIP", "K.TXT"}) {
    std::string path = files + "/" + n;
    chmod(path.c_str(), s.where == kMode0444 ? 0444 : 0644);
    if (s.where != kRootOwned && root && chown(path.c_str(), user, user) != 0) FAIL() << path;
  }
  Mount mount;
  if (s.where == kBindMount) {
    std::string err;
    if (Shell("mount --bind -o ro " + Quoted(source) + " " + Quoted(ro) + " 2>&1", &err) != 0)
      GTEST_SKIP() << "skipped: mount --bind -o ro is not allowed here: " << err;
    mount.at = ro;
    if (access((ro + "/A.ZIP").c_str(), W_OK) == 0 || errno != EROFS)
      GTEST_SKIP() << "skipped: the bind mount is not read-only here";
  }
  if (root && chown(rw.c_str(), user, user) != 0) FAIL() << rw;
  const Snapshot before = Take(ro);
  auto fresh = [&] {
    for (const char* n : {"B.ZIP", "W.ZIP"}) {
      WriteFile(rw + "/" + n, BuildZip({.comment = "Ziel"}));
      if (root && chown((rw + "/" + n).c_str(), user, user) != 0) ADD_FAILURE() << n;
    }
  };

  // Every reading operation, the text file of a write included.
  const struct {
    std::vector<std::string> args;
    std::string file;      // in RW: the file it makes or changes
    std::string expected;  // what that file holds, or the comment shown
  } reads[] = {
      {{"/V", "../RO/A"}, "", kComment},        {{"/A", "../RO/A"}, "", "Nur lesen"},
      {{"/V", "../RO/*.ZIP"}, "", kOther},      {{"/W", "../RO/A", "OUT.ANS"}, "OUT.ANS", kComment},
      {{"/W", "../RO/*.ZIP"}, "C.ANS", kOther}, {{"/C", "../RO/A", "B"}, "B.ZIP", kComment},
      {{"W", "../RO/K.TXT"}, "W.ZIP", kText},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.args[0] + " " + r.args[1]);
    fresh();
    RunResult run = RunAs(s.asRoot, r.args, rw);
    EXPECT_EQ(run.code, 0) << run.out;
    if (r.args[0] == "/V" && r.args[1] == "../RO/A") {
      EXPECT_EQ(ShownBy(run.out), r.expected);
    } else if (r.file.empty()) {
      EXPECT_NE(run.out.find(r.expected), std::string::npos) << run.out;
    } else if (r.file == "OUT.ANS" || r.file == "C.ANS") {
      EXPECT_TRUE(FileExists(rw + "/" + r.file) && ReadFile(rw + "/" + r.file) == r.expected);
    } else {
      EXPECT_EQ(CommentOf(ReadFile(rw + "/" + r.file)), r.expected);
    }
    const Snapshot after = Take(ro);
    EXPECT_TRUE(after.bytes == before.bytes) << "a read changed a read-only file";
    EXPECT_TRUE(after.mtimes == before.mtimes) << "a read wrote to a read-only file";
  }

  // Every change of a read-only archive: refused, nothing changed.
  const std::string refused = "\r\n" + Text::kNoArchive + "\r\n";
  const std::vector<std::vector<std::string>> changes = {
      {"/R", "../RO/A"},      {"/R", "../RO/*.ZIP"},        {"../RO/A", "../RO/K.TXT"},
      {"/C", "B", "../RO/A"}, {"/C", "../RO/C", "../RO/A"}, {"../RO/*.ZIP", "../RO/K.TXT"},
  };
  for (const auto& args : changes) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    fresh();
    RunResult run = RunAs(s.asRoot, args, rw);
    EXPECT_EQ(run.code, 10) << run.out;
    EXPECT_NE(run.out.find(refused), std::string::npos) << run.out;
    const Snapshot after = Take(ro);
    EXPECT_TRUE(after.bytes == before.bytes) << "a refused change changed a file";
    EXPECT_TRUE(after.mtimes == before.mtimes) << "a refused change wrote";
    EXPECT_EQ(CommentOf(ReadFile(rw + "/B.ZIP")), "Ziel");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadOnly,
    ::testing::Values(Setting{"0444 archive, as root", true, kMode0444},
                      Setting{"0444 archive, as an unprivileged user", false, kMode0444},
                      Setting{"root-owned archive, as an unprivileged user", false, kRootOwned},
                      Setting{"read-only bind mount, as root", true, kBindMount},
                      Setting{"read-only bind mount, as an unprivileged user", false, kBindMount}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace

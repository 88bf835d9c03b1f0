// What stands at an export's name: a symlink, a dangling one, a FIFO, a
// directory, another archive, an older export that a failing run must leave
// as it was, the archive itself moved there while the run goes on, and an
// older export removed or put back by another process at the last instant;
// and who may read the new file while it is being written.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/madefiles.h"
#include "platform/newfile.h"
#include "support/expect.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

const std::string kComment = "Kommentar\r\nzweite Zeile\r\n";
const std::string kRefusal = Text::kNotCreated;

std::string Entries(const std::string& dir) {
  std::string out;
  Shell("ls -A '" + dir + "'", &out);
  return out;
}

std::string Kind(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "symlink";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "directory";
  return S_ISREG(st.st_mode) ? "file" : "other";
}

// Runs margino under a 20 s watchdog (a run that blocks on a FIFO must fail
// the test, not hang it); the exit code, 124 when the watchdog struck.
int RunGuarded(const std::string& dir, const std::string& args) {
  return Shell("cd '" + dir + "' && timeout 20 '" + MARGINO_BINARY + "' " + args +
               " </dev/null >out.log; rc=$?; exit $rc");
}

// What a call of the fault log is looked for by.
using CallTest = std::function<bool(const FaultCall&)>;

// Runs `args` once clean in `dir`, its calls logged, and finds in the log
// one call for each of `marks` in turn: the first that its test accepts
// after the call found for the mark before. Returns their 1-based numbers,
// 0 from the first mark not found on (the caller asserts on the last one),
// so that a hook can run right before each of those calls in a second run.
std::vector<long> MarkedCalls(const std::vector<std::string>& args, const std::string& dir,
                              const std::vector<CallTest>& marks) {
  std::vector<long> at(marks.size(), 0);
  FaultScope scope;
  InProcessResult r = RunInProcess(args, dir);
  EXPECT_EQ(r.code, 0) << r.out;
  const std::vector<FaultCall>& calls = scope.Calls();
  size_t m = 0;
  for (long n = 1; n <= static_cast<long>(calls.size()) && m < marks.size(); ++n)
    if (marks[m](calls[n - 1])) at[m++] = n;
  return at;
}

// Each kind of thing at the name that is no plain writable file, and every
// file that is a ZIP archive (one that starts like one, or in which the
// end-record search finds a record: an empty or a self-extracting archive),
// is refused with 16 and left as it was: a symlink too, wherever it points
// (the link and its target stay), and an archive that does not begin with
// a local header. No new file is ever left behind.
TEST(ExportTarget, WhatStandsAtTheNameIsRefusedUnlessItIsAPlainFile) {
  struct Case {
    const char* what;
    std::string setup;  // shell commands in the directory
    std::string args;
    int code;
    std::string kindAfter;  // what the name holds afterwards
  };
  const std::string empty = "printf 'PK\\005\\006' > E && head -c 18 /dev/zero >> E";
  const std::vector<Case> cases = {
      {"symlink to another file", "echo unberuehrt > VICTIM && ln -s VICTIM FOO.ANS", "/W FOO", 16,
       "symlink"},
      {"symlink out of the directory",
       "mkdir ELSE && echo unberuehrt > ELSE/V && ln -s ELSE/V FOO.ANS", "/W FOO", 16, "symlink"},
      {"dangling symlink", "ln -s NOWHERE FOO.ANS", "/W FOO", 16, "symlink"},
      {"symlink to the standard output, named", "ln -s /proc/self/fd/1 STDOUT", "/W FOO STDOUT", 16,
       "symlink"},
      {"symlink to a device, named", "ln -s /dev/null NULL", "/W FOO NULL", 16, "symlink"},
      {"FIFO", "mkfifo FOO.ANS", "/W FOO", 16, "fifo"},
      {"directory", "mkdir FOO.ANS", "/W FOO", 16, "directory"},
      {"another archive, named", "cp FOO.ZIP B.ZIP", "/W A.ZIP B.ZIP", 16, "file"},
      {"another archive, default name", "cp FOO.ZIP FOO.ANS", "/W FOO", 16, "file"},
      {"an empty 22-byte archive", empty + " && mv E FOO.ANS", "/W FOO", 16, "file"},
      {"an empty archive behind text",
       "echo Vorspann > FOO.ANS && " + empty + " && cat E >> FOO.ANS && rm E", "/W FOO", 16,
       "file"},
      {"a self-extracting archive",
       "printf '#!/bin/sh\\nexit 0\\n' > FOO.ANS && cat FOO.ZIP >> FOO.ANS", "/W FOO", 16, "file"},
      {"read-only file", "echo alt > FOO.ANS && chmod 444 FOO.ANS", "/W FOO", 16, "file"},
      {"an older export", "echo alt > FOO.ANS", "/W FOO", 0, "file"},
      {"a text whose last bytes are a signature", "printf 'PK\\005\\006 kurz' > FOO.ANS", "/W FOO",
       0, "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string zip = BuildZip({.comment = kComment});
    WriteFile(dir / "FOO.ZIP", zip);
    WriteFile(dir / "A.ZIP", zip);
    ASSERT_EQ(Shell("cd '" + dir.path() + "' && " + c.setup), 0);
    std::string target = c.args.substr(c.args.rfind(' ') + 1);
    if (target == "FOO") target = "FOO.ANS";
    std::string before = Entries(dir.path());
    char link[256] = "";
    ssize_t linkLen = readlink((dir / target).c_str(), link, sizeof link - 1);
    std::string victim = FileExists(dir / "VICTIM") ? ReadFile(dir / "VICTIM") : "";
    std::string old = Kind(dir / target) == "file" ? ReadFile(dir / target) : "";
    EXPECT_EQ(RunGuarded(dir.path(), c.args), c.code);
    std::string out = ReadFile(dir / "out.log");
    Shell("rm '" + dir / "out.log" + "'");
    EXPECT_EQ(Entries(dir.path()), before);  // nothing made beside it
    EXPECT_EQ(Kind(dir / target), c.kindAfter);
    if (c.code == 0) {
      EXPECT_EQ(ReadFile(dir / target), kComment);
    } else {
      EXPECT_NE(out.find(kRefusal), std::string::npos) << out;
      if (!old.empty()) {
        EXPECT_EQ(ReadFile(dir / target), old);
      }
    }
    if (!victim.empty()) {
      EXPECT_EQ(ReadFile(dir / "VICTIM"), victim);
    }
    if (linkLen > 0) {
      char now[256] = "";
      EXPECT_EQ(readlink((dir / target).c_str(), now, sizeof now - 1), linkLen);
      EXPECT_STREQ(now, link);
    }
    if (FileExists(dir / "ELSE/V")) {
      EXPECT_EQ(ReadFile(dir / "ELSE/V"), "unberuehrt\n");
    }
    EXPECT_FALSE(FileExists(dir / "NOWHERE"));
    EXPECT_EQ(ReadFile(dir / "FOO.ZIP"), zip);
  }
}

// The export's own looks at its name (which spelling the new file takes,
// what stands there right before the rename) report a failure: a name that
// cannot be looked at is never taken for a free one, and nothing is left
// behind. (The fault sweeps let a failed lstat pass, since the case lookup's
// looks only choose a spelling; these are the looks that must not.)
TEST(ExportTarget, AFailedLookAtTheNameIsReported) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = kComment}));
  const std::string name = dir / "OUT.ANS";
  {
    SCOPED_TRACE("the look that chooses the name");
    NewFile nf;
    FaultScope scope({.at = 1, .err = EIO, .call = "lstat"});
    EXPECT_NE(NewFileCreate(name.c_str(), &nf), 0);
    EXPECT_EQ(scope.Hits(), 1);
    EXPECT_EQ(nf.fd, kNoFile);
  }
  {
    SCOPED_TRACE("the look before the rename");
    NewFile nf;
    ASSERT_EQ(NewFileCreate(name.c_str(), &nf), 0);
    FaultScope scope({.at = 1, .err = EIO, .call = "lstat"});
    EXPECT_NE(NewFileCommit(&nf, [](int, bool* may) { return *may = true, 0; }), 0);
    EXPECT_EQ(scope.Hits(), 1);
  }
  EXPECT_EQ(Entries(dir.path()), "A.ZIP\n");
}

// A replaced file keeps its permission bits, so an export does not make a
// private file readable to others.
TEST(ExportTarget, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  WriteFile(dir / "FOO.ZIP", BuildZip({.comment = kComment}));
  WriteFile(dir / "FOO.ANS", "alt");
  chmod((dir / "FOO.ANS").c_str(), 0600);
  EXPECT_EQ(RunGuarded(dir.path(), "/W FOO"), 0);
  EXPECT_EQ(ReadFile(dir / "FOO.ANS"), kComment);
  struct stat st;
  ASSERT_EQ(stat((dir / "FOO.ANS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The permission bits of the new file while the comment goes into it (no
// one but the owner: a reader who opens it then, or what a kill leaves
// behind, shows nothing to others), and afterwards: a replaced file's own,
// else what a plain creation under the umask gives.
TEST(ExportTarget, TheNewFileIsPrivateUntilItTakesItsFinalMode) {
  struct Case {
    const char* what;
    mode_t umask;
    int oldMode;  // the older export's; -1: none
    mode_t after;
  };
  const std::vector<Case> cases = {
      {"new file, umask 022", 022, -1, 0644},
      {"new file, umask 002", 002, -1, 0664},
      {"new file, umask 077", 077, -1, 0600},
      {"over a private file, umask 022", 022, 0600, 0600},
      {"over a group-readable file, umask 077", 077, 0640, 0640},
      {"over a shared file, umask 022", 022, 0666, 0666},
  };
  const std::string zip = BuildZip({.comment = kComment});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto populate = [&] {
      Shell("rm -f '" + dir / "OUT.TXT" + "'");
      WriteFile(dir / "A.ZIP", zip);
      if (c.oldMode >= 0) {
        WriteFile(dir / "OUT.TXT", "eine aeltere Ausfuhr");
        chmod((dir / "OUT.TXT").c_str(), static_cast<mode_t>(c.oldMode));
      }
    };
    mode_t saved = umask(c.umask);
    populate();
    // the new file's creation, its first write and its flush
    const std::vector<long> at = MarkedCalls(
        {"/W", "A", "OUT.TXT"}, dir.path(),
        {[](const FaultCall& call) {
           return call.name == "open" && call.target.find(".margino-") != std::string::npos;
         },
         [](const FaultCall& call) { return call.name == "pwrite" || call.name == "write"; },
         [](const FaultCall& call) { return call.name == "fsync"; }});
    const long write = at[1], flush = at[2];
    ASSERT_GT(flush, 0);
    // the new files beside the target and their modes, as the write begins
    // and as the new file is flushed
    std::string seen[2];
    for (int at = 0; at < 2; ++at) {
      populate();
      FaultPlan plan;
      plan.hookAt = at == 0 ? write : flush;
      plan.hook = [&] {
        Shell("cd '" + dir.path() + "' && stat -c '%n %a' .margino-*.new", &seen[at]);
      };
      FaultScope scope(plan);
      InProcessResult r = RunInProcess({"/W", "A", "OUT.TXT"}, dir.path());
      EXPECT_EQ(r.code, 0) << r.out;
    }
    umask(saved);
    ASSERT_EQ(seen[0].find('\n'), seen[0].size() - 1) << seen[0];  // exactly one
    EXPECT_EQ(seen[0].substr(seen[0].rfind(' ') + 1), "600\n") << seen[0];
    // A power cut after the flush never leaves the name with a private file.
    char final[8];
    snprintf(final, sizeof final, "%o\n", c.after);
    EXPECT_EQ(seen[1].substr(seen[1].rfind(' ') + 1), final) << seen[1];
    EXPECT_EQ(ReadFile(dir / "OUT.TXT"), kComment);
    struct stat st;
    ASSERT_EQ(stat((dir / "OUT.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(Entries(dir.path()), "A.ZIP\nOUT.TXT\n");
  }
}

// Steps that another process takes right before the renames onto a name
// (given without its directory), one per rename, none after the last one:
// installed over the table's rename for the life of the object.
class BeforeRenames {
 public:
  BeforeRenames(std::string target, std::vector<std::function<void()>> steps) {
    target_ = std::move(target);
    steps_ = std::move(steps);
    next_ = 0;
    real_ = Sys.renameat;
    Sys.renameat = Rename;
  }

 private:
  static int Rename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    std::string name = to;
    size_t slash = name.rfind('/');
    bool onTarget = name.substr(slash == std::string::npos ? 0 : slash + 1) == target_;
    if (onTarget && next_ < steps_.size()) steps_[next_++]();
    return real_(fromDir, from, toDir, to, flags);
  }

  SysGuard guard_;
  static inline std::string target_;
  static inline std::vector<std::function<void()>> steps_;
  static inline size_t next_;
  static inline int (*real_)(int, const char*, int, const char*, unsigned);
};

// An older export removed by another process right before the rename: the
// name is free then, and the export takes it. Created anew before that next
// try, it is judged and replaced like any older export. Removed yet again,
// the run gives up with "not found" and leaves nothing behind.
TEST(ExportTarget, AnOlderExportRemovedAtTheLastInstantIsNoObstacle) {
  struct Case {
    const char* what;
    std::vector<const char*> steps;  // before each rename: "rm", "new" (a plain file made
                                     // there) or "other" (the file there replaced by another)
    int code;
    const char* holds;  // what the target holds afterwards; null: nothing is there
  };
  static const char* const kOthers = "von anderer Hand";
  const std::vector<Case> cases = {
      {"removed", {"rm"}, 0, kComment.c_str()},
      {"removed, then created anew", {"rm", "new"}, 0, kComment.c_str()},
      {"removed, created anew, removed again", {"rm", "new", "rm"}, 2, nullptr},
      // The exchange brings out a file that was never judged; by the time it
      // is to go back, the name is gone: it goes back under its name anyway.
      {"replaced, then removed before the way back", {"other", "rm"}, 16, kOthers},
  };
  const std::string zip = BuildZip({.comment = kComment});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "OUT.TXT", "eine aeltere Ausfuhr");
    std::string target = dir / "OUT.TXT";
    std::vector<std::function<void()>> steps;
    for (const char* step : c.steps) {
      std::string s = step;
      steps.push_back([target, s] {
        if (s == "rm") {
          EXPECT_EQ(unlink(target.c_str()), 0);
        } else if (s == "new") {
          WriteFile(target, kOthers);
        } else {  // made beside it and moved over it, so surely another file
          WriteFile(target + ".other", kOthers);
          EXPECT_EQ(rename((target + ".other").c_str(), target.c_str()), 0);
        }
      });
    }
    InProcessResult r;
    {
      BeforeRenames others("OUT.TXT", steps);
      r = RunInProcess({"/W", "A", "OUT.TXT"}, dir.path());
    }
    EXPECT_EQ(r.code, c.code) << r.out;
    if (c.holds) {
      EXPECT_EQ(FileExists(target) ? ReadFile(target) : "(nothing)", c.holds);
      EXPECT_EQ(Entries(dir.path()), "A.ZIP\nOUT.TXT\n");
    } else {
      EXPECT_NE(r.out.find("Runtime error 002"), std::string::npos) << r.out;
      EXPECT_EQ(Entries(dir.path()), "A.ZIP\n");
    }
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
  }
}

// A file-size limit stops the export's write halfway: the run reports
// runtime error 101, and the older export stays whole, with no part of the
// new one anywhere.
TEST(ExportTarget, AWriteStoppedHalfwayLeavesTheOlderExportAsItWas) {
  TempDir dir;
  const std::string comment(6000, 'k');
  WriteFile(dir / "FOO.ZIP", BuildZip({.comment = comment}));
  WriteFile(dir / "FOO.ANS", "die aeltere Fassung\r\n");
  std::string before = Entries(dir.path());
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1);
    ExecMargino({"/W", "FOO"}, dir.path());
  }
  EXPECT_EQ(WaitExitCode(pid), 101);
  EXPECT_EQ(ReadFile(dir / "FOO.ANS"), "die aeltere Fassung\r\n");
  EXPECT_EQ(Entries(dir.path()), before);
}

// The archive is moved to the export's name while the export runs: after
// the first look at the name, or at the last instant, right before the new
// file is renamed into place (onto a free name, or over an older export).
// The export is refused every time, and the archive stays whole under the
// name it was moved to.
TEST(ExportTarget, TheArchiveMovedToTheNameMidwayIsRefused) {
  const std::string zip = BuildZip({.comment = kComment});
  for (bool older : {false, true}) {
    for (bool atRename : {false, true}) {
      SCOPED_TRACE(std::string(older ? "over an older export, " : "onto a free name, ") +
                   (atRename ? "moved right before the rename" : "moved after the first look"));
      TempDir dir;
      auto populate = [&] {
        Shell("rm -f '" + dir / "OUT.TXT" + "'");
        WriteFile(dir / "A.ZIP", zip);
        if (older) WriteFile(dir / "OUT.TXT", "eine aeltere Ausfuhr");
      };
      populate();
      // the archive's opening, the first look at the name, and the rename
      // or the opening after that look
      const std::string moment = atRename ? "rename" : "open";
      const long at = MarkedCalls({"/W", "A", "OUT.TXT"}, dir.path(),
                                  {[](const FaultCall& c) { return c.name == "open"; },
                                   [](const FaultCall& c) {
                                     return c.target.find("OUT.TXT") != std::string::npos &&
                                            c.name.find("stat") != std::string::npos;
                                   },
                                   [&](const FaultCall& c) { return c.name == moment; }})[2];
      ASSERT_GT(at, 0);
      populate();
      FaultPlan plan;
      plan.hookAt = at;
      plan.hook = [&] { EXPECT_EQ(rename((dir / "A.ZIP").c_str(), (dir / "OUT.TXT").c_str()), 0); };
      FaultScope scope(plan);
      InProcessResult r = RunInProcess({"/W", "A", "OUT.TXT"}, dir.path());
      EXPECT_EQ(r.code, 16) << r.out;
      EXPECT_EQ(ReadFile(dir / "OUT.TXT"), zip);
      EXPECT_EQ(Entries(dir.path()), "OUT.TXT\n");  // and no new file left beside it
    }
  }
}

// Whose file the replaced export is: as root, another user's file keeps its
// owner, group and mode (as editors keep them); an unprivileged user keeps
// the group where it is one of the user's own, and a file it may not give
// away becomes its own, like any file it writes anew. A file the run could
// not write itself is not its to replace either: another user's 0644 file,
// or another user's writable file in a sticky directory (where only the
// owner may rename it), are refused (16) and left as they were. The replace
// makes a new file: a second name (hard link) of the old one keeps the old
// bytes, and no new file stays behind.
TEST(ExportTarget, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  struct Case {
    const char* what;
    bool asNobody;      // the run is made by nobody (65534), else by root
    const char* owner;  // the older export's owner:group and mode
    const char* mode;
    const char* after;  // owner:group mode afterwards
    int code = 0;       // 16: refused, the older export as it was
    const char* dirMode = "777";
  };
  const std::vector<Case> cases = {
      {"root over nobody's file", false, "65534:65534", "640", "65534:65534 640"},
      {"root over an unknown user's file", false, "4321:1234", "604", "4321:1234 604"},
      {"root over a group-writable file", false, "65534:0", "664", "65534:0 664"},
      {"nobody over its own file", true, "65534:65534", "600", "65534:65534 600"},
      {"nobody over root's writable file", true, "0:0", "666", "65534:65534 666"},
      {"nobody over root's file, readable to all", true, "0:0", "644", "0:0 644", 16},
      {"nobody over root's writable file in a sticky directory", true, "0:0", "666", "0:0 666", 16,
       "1777"},
  };
  const std::string zip = BuildZip({.comment = kComment});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "OUT.TXT", "eine aeltere Ausfuhr");
    ASSERT_EQ(link((dir / "OUT.TXT").c_str(), (dir / "SECOND").c_str()), 0);
    ASSERT_EQ(Shell("cd '" + dir.path() + "' && chown " + c.owner + " OUT.TXT && chmod " + c.mode +
                    " OUT.TXT && chmod 666 A.ZIP && chmod " + c.dirMode + " ."),
              0);
    std::string run = "'" + std::string(MARGINO_BINARY) + "' /W A OUT.TXT </dev/null";
    if (c.asNobody) run = "setpriv --reuid=65534 --regid=65534 --clear-groups " + run;
    std::string out;
    EXPECT_EQ(Shell("cd '" + dir.path() + "' && " + run, &out), c.code) << out;
    if (c.code == 16) {
      EXPECT_NE(out.find(Cp437(Text::kNotCreated)), std::string::npos) << out;
    }
    EXPECT_EQ(ReadFile(dir / "OUT.TXT"), c.code == 0 ? kComment : "eine aeltere Ausfuhr");
    std::string now;
    Shell("stat -c '%u:%g %a' '" + dir / "OUT.TXT" + "'", &now);
    EXPECT_EQ(now, std::string(c.after) + "\n");
    EXPECT_EQ(ReadFile(dir / "SECOND"), "eine aeltere Ausfuhr");
    EXPECT_EQ(Entries(dir.path()), "A.ZIP\nOUT.TXT\nSECOND\n");
  }
}

// A path of 4,085 bytes (the longest a name may be is 4,095): the export is
// made beside it, in its directory, under a short name of its own, whose
// name alone goes to the file system: the path beside it would be too long.
TEST(ExportTarget, ALongPathIsExportedInItsOwnDirectory) {
  TempDir dir;
  const std::string zip = BuildZip({.comment = kComment});
  WriteFile(dir / "A.ZIP", zip);
  // Directories up to 4,085 bytes less a short file name, so that the old
  // way's new file beside it ("name.margino-....new") would not fit.
  const std::string file = "E.ANS";
  std::string path = dir.path();
  std::string relative;
  while (path.size() < 4085 - 1 - file.size()) {
    size_t room = 4085 - 1 - file.size() - path.size() - 1;
    std::string part(room > 200 ? 200 : room, 'd');
    part[0] = static_cast<char>('a' + relative.size() / 201 % 26);
    path += "/" + part;
    relative += (relative.empty() ? "" : "/") + part;
  }
  ASSERT_EQ(Shell("cd '" + dir.path() + "' && mkdir -p '" + relative + "'"), 0);
  std::string name = path + "/" + file;
  ASSERT_EQ(name.size(), 4085u);
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older export" : "a new file");
    std::string out;
    std::string rel = relative + "/" + name.substr(path.size() + 1);
    if (older) Shell("cd '" + dir.path() + "' && echo alt > '" + rel + "'");
    RunResult r = RunMargino({"/W", "A", name}, dir.path());
    EXPECT_EQ(r.code, 0) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    Shell("cd '" + dir.path() + "' && cat '" + rel + "'", &out);
    EXPECT_EQ(out, kComment);
    Shell("cd '" + dir.path() + "/" + relative + "' && ls -A | wc -l", &out);
    EXPECT_EQ(out, "1\n");  // nothing left beside it
  }
}

// The target's directory is renamed, and another one made under its old
// name, right before the new file is renamed into place: the export stays
// in the directory it was made in (now under the other name), and the
// directory that took the old name gets nothing: a rename by path would
// follow the name into the other directory.
TEST(ExportTarget, ADirectoryRenamedMeanwhileCannotRedirectTheExport) {
  const std::string zip = BuildZip({.comment = kComment});
  TempDir dir;
  auto populate = [&] {
    Shell("cd '" + dir.path() + "' && rm -rf OUT MOVED && mkdir OUT");
    WriteFile(dir / "A.ZIP", zip);
  };
  populate();
  const long at = MarkedCalls({"/W", "A", "OUT/X.ANS"}, dir.path(),
                              {[](const FaultCall& c) { return c.name == "rename"; }})[0];
  ASSERT_GT(at, 0);
  populate();
  FaultPlan plan;
  plan.hookAt = at;
  plan.hook = [&] { ASSERT_EQ(Shell("cd '" + dir.path() + "' && mv OUT MOVED && mkdir OUT"), 0); };
  {
    FaultScope scope(plan);
    InProcessResult r = RunInProcess({"/W", "A", "OUT/X.ANS"}, dir.path());
    EXPECT_EQ(r.code, 0) << r.out;
  }
  EXPECT_EQ(Entries(dir / "OUT"), "");
  EXPECT_EQ(Entries(dir / "MOVED"), "X.ANS\n");
  EXPECT_EQ(ReadFile(dir / "MOVED/X.ANS"), kComment);
}

// Watched with strace on the real binary: the new file gets its final mode
// before its one flush, over an older export and at a free name alike, so
// no power cut leaves the name holding a file of the private mode 0600.
TEST(ExportTarget, TheFinalModeComesBeforeTheFlush) {
  if (!HaveTool("strace")) GTEST_SKIP() << "strace is needed to watch the file calls";
  const std::string zip = BuildZip({.comment = kComment});
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older export" : "at a free name");
    TempDir dir;
    WriteFile(dir / "A.ZIP", zip);
    if (older) {
      WriteFile(dir / "OUT.TXT", "alt");
      chmod((dir / "OUT.TXT").c_str(), 0640);
    }
    ASSERT_EQ(Shell("cd '" + dir.path() + "' && strace -y -e trace=fchmod,fsync -o trace.txt '" +
                    MARGINO_BINARY + "' /W A OUT.TXT </dev/null >/dev/null"),
              0);
    std::string trace = ReadFile(dir / "trace.txt");
    // the lines of the new file's mode and of its flush
    size_t mode = std::string::npos, flush = std::string::npos;
    std::istringstream lines(trace);
    std::string line;
    for (size_t n = 0; std::getline(lines, line); ++n) {
      bool ours = line.find(".margino-") != std::string::npos;
      if (ours && line.rfind("fchmod(", 0) == 0 && mode == std::string::npos &&
          (!older || line.find(".new>, 0640)") != std::string::npos))
        mode = n;
      if (ours && line.rfind("fsync(", 0) == 0 && flush == std::string::npos) flush = n;
    }
    ASSERT_NE(mode, std::string::npos) << trace;
    ASSERT_NE(flush, std::string::npos) << trace;
    EXPECT_LT(mode, flush) << trace;
    struct stat st;
    ASSERT_EQ(stat((dir / "OUT.TXT").c_str(), &st), 0);
    if (older) {
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    EXPECT_EQ(ReadFile(dir / "OUT.TXT"), kComment);
  }
}

}  // namespace

// Every call the new file makes is made again when a signal interrupts it,
// each call of the entry in turn: the export still lands whole, over an
// older file and at a free name, and a discarded new file is still removed.
TEST(ExportTarget, AnInterruptedCallIsMadeAgain) {
  auto mayAlways = [](FileHandle, bool* may) {
    *may = true;
    return 0;
  };
  struct Case {
    const char* call;
    bool older;    // an older file stands at the name
    bool discard;  // the new file is given up instead of put in place
  };
  const Case cases[] = {
      {"open", false, false},  {"open", true, false},    {"lstat", false, false},
      {"lstat", true, false},  {"rename", false, false}, {"rename", true, false},
      {"unlink", false, true},
  };
  // One export as the case makes it, the call numbered `at` of the case's
  // entry interrupted (0: none); returns how many calls of it were made.
  auto exportOnce = [&](const Case& c, long at, const TempDir& dir) {
    MadeFilesReset();  // each export is a run of its own
    const std::string out = dir / "OUT.TXT";
    Shell("rm -f '" + out + "'");
    if (c.older) WriteFile(out, "eine aeltere Ausfuhr");
    FaultScope faults({.at = at, .err = EINTR, .call = c.call});
    NewFile nf;
    EXPECT_EQ(NewFileCreate(out.c_str(), &nf), 0);
    size_t put = 0;
    EXPECT_EQ(FileWriteAt(nf.fd, 0, "neu", 3, &put), 0);
    if (c.discard)
      NewFileDiscard(&nf);
    else
      EXPECT_EQ(NewFileCommit(&nf, mayAlways), 0);
    long made = 0;
    for (const FaultCall& call : faults.Calls()) made += call.name == c.call;
    return made;
  };
  for (const Case& c : cases) {
    TempDir dir;
    long calls = exportOnce(c, 0, dir);
    ASSERT_GT(calls, 0) << c.call;
    for (long at = 1; at <= calls; ++at) {
      SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(at) +
                   (c.older ? ", over an older file" : "") + (c.discard ? ", discarded" : ""));
      EXPECT_EQ(exportOnce(c, at, dir), calls + 1) << "the interrupted call was not made again";
      if (!c.discard) {
        EXPECT_EQ(ReadFile(dir / "OUT.TXT"), "neu");
      }
      EXPECT_EQ(Shell("test -z \"$(ls -A '" + dir.path() + "' | grep -v '^OUT.TXT$')\""), 0)
          << "a new file was left behind";
    }
  }
}

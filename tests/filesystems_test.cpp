// Exports onto the file systems users mount their collections on: one that
// keeps no modes or owners (FAT: the kernel's vfat refuses a chmod with
// EPERM, fusefat with ENOSYS), shown on the real binary with strace failing
// the calls; and one that folds case (exFAT, NTFS with ignore_case), stood in
// for in-process, where every spelling of a name finds the one entry and a
// rename onto a spelling respells the entry.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"
#include "transfer/artpicture.h"

namespace {

const std::string kComment = "\x1b[1;33mKommentar\r\nzweite Zeile\r\n";
const std::string kOlder = "eine aeltere Ausfuhr";

// A file's bytes, or "(none)" when there is no such file.
std::string Content(const std::string& path) {
  return FileExists(path) ? ReadFile(path) : "(none)";
}

// The names the directory lists, in their spelling, hidden ones included.
std::set<std::string> Listed(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = d ? readdir(d) : nullptr)
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  if (d) closedir(d);
  return names;
}

std::string OwnerAndMode(const std::string& path) {
  std::string out;
  Shell("stat -c '%u:%g %a' '" + path + "'", &out);
  return out;
}

// Every fchmod or fchown of the run fails with one errno, as on a file
// system without modes: the run goes on without them for EPERM, ENOSYS and
// EOPNOTSUPP, complete and in place, and the mode is still set when only
// the owner cannot be; a failure of another kind (EIO) still fails it, the
// older export and the directory as they were. /W and /P alike, at a free
// name and over an older export of another owner (the one case where
// fchown is called, so those rows need root).
TEST(FileSystems, OneWithoutModesTakesTheExportWithoutThem) {
  if (!HaveTool("strace")) GTEST_SKIP() << "strace is needed to fail the calls of the binary";
  struct Op {
    const char* args;
    const char* target;
  };
  std::vector<Op> ops = {{"/W A OUT.TXT", "OUT.TXT"}, {"/W A", "A.ANS"}};
  if (PicturesAvailable()) ops.push_back({"/P A BILD.PNG", "BILD.PNG"});
  struct Case {
    const char* call;
    const char* err;
    bool fails;
  };
  const Case cases[] = {
      {"fchmod", "ENOSYS", false},     {"fchmod", "EPERM", false},  {"fchmod", "EOPNOTSUPP", false},
      {"fchmod", "EIO", true},         {"fchown", "ENOSYS", false}, {"fchown", "EPERM", false},
      {"fchown", "EOPNOTSUPP", false}, {"fchown", "EIO", true},
  };
  const std::string zip = BuildZip({.comment = kComment});
  for (const Op& op : ops) {
    // what a clean run writes (a picture's bytes are the renderer's)
    std::string want;
    {
      TempDir clean;
      WriteFile(clean / "A.ZIP", zip);
      ASSERT_EQ(Shell("cd '" + clean.path() + "' && '" + MARGINO_BINARY + "' " + op.args +
                      " </dev/null >/dev/null"),
                0);
      want = ReadFile(clean / op.target);
    }
    for (const Case& c : cases) {
      for (bool older : {false, true}) {
        bool owner = std::string(c.call) == "fchown";
        if (owner && !older) continue;  // a free name has no owner to keep
        if (owner && geteuid() != 0) continue;
        SCOPED_TRACE(std::string(op.args) + ", every " + c.call + " " + c.err +
                     (older ? ", over another user's older export" : ", at a free name"));
        TempDir dir;
        WriteFile(dir / "A.ZIP", zip);
        const std::string target = dir / op.target;
        if (older) {
          WriteFile(target, kOlder);
          chmod(target.c_str(), 0640);
          if (geteuid() == 0) {
            ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
          }
        }
        std::set<std::string> before = Listed(dir.path());
        std::string mode = older ? OwnerAndMode(target) : "";
        std::string out;
        int code =
            Shell("cd '" + dir.path() + "' && strace -o /dev/null -e inject=" + c.call +
                      ":error=" + c.err + " '" + MARGINO_BINARY + "' " + op.args + " </dev/null",
                  &out);
        if (c.fails) {
          EXPECT_EQ(code, 162) << out;
          EXPECT_NE(out.find("Runtime error 162"), std::string::npos) << out;
          EXPECT_EQ(Listed(dir.path()), before);  // no new file left beside it
          if (older) {
            EXPECT_EQ(Content(target), kOlder);
            EXPECT_EQ(OwnerAndMode(target), mode);
          }
          continue;
        }
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(Content(target), want);
        before.insert(op.target);
        EXPECT_EQ(Listed(dir.path()), before);
        if (owner) {
          EXPECT_EQ(OwnerAndMode(target), "0:0 640\n");  // the mode without the owner
        }
      }
    }
  }
}

// The directory a case-folding file system shows: its entries keep the
// spelling they were made with, every spelling of a name finds the entry
// (stat, open, access), and a rename onto a name replaces the entry of any
// spelling and takes the spelling of the rename, as exfat-fuse and ntfs-3g
// with ignore_case do; like those it has no exchanging or non-replacing
// rename (EINVAL). Paths are folded in the directory `dir` alone.
class FoldingDirectory {
 public:
  explicit FoldingDirectory(const std::string& dir) {
    char real[4096];
    dir_ = realpath(dir.c_str(), real) ? real : dir;
    Sys.lstat = [](const char* p, struct stat* st) { return lstat(Fold(p).c_str(), st); };
    Sys.stat = [](const char* p, struct stat* st) { return stat(Fold(p).c_str(), st); };
    Sys.open = [](const char* p, int flags, mode_t mode) {
      return open(Fold(p).c_str(), flags, mode);
    };
    Sys.fstatat = [](int d, const char* p, struct stat* st, int flags) {
      return fstatat(AT_FDCWD, Fold(At(d, p)).c_str(), st, flags);
    };
    Sys.openat = [](int d, const char* p, int flags, mode_t mode) {
      return openat(AT_FDCWD, Fold(At(d, p)).c_str(), flags, mode);
    };
    Sys.faccessat = [](int d, const char* p, int mode, int flags) {
      return faccessat(AT_FDCWD, Fold(At(d, p)).c_str(), mode, flags);
    };
    Sys.renameat = [](int fd, const char* from, int td, const char* to, unsigned flags) -> int {
      if (flags != 0) return errno = EINVAL, -1;
      std::string source = Fold(At(fd, from)), target = At(td, to), folded = Fold(target);
      if (folded != target && unlink(folded.c_str()) != 0) return -1;
      return rename(source.c_str(), target.c_str());
    };
  }

 private:
  // `p` relative to the directory `d` stands for, as an absolute path.
  static std::string At(int d, const char* p) {
    if (p[0] == '/') return p;
    char buf[4096];
    std::string link = d == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(d);
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0) + "/" + p;
  }

  // The path of the entry that `p` finds: in `dir_`, a name without an
  // entry of its own spelling is the entry equal to it ignoring case.
  static std::string Fold(const std::string& p) {
    std::string path = p[0] == '/' ? p : At(AT_FDCWD, p.c_str());
    size_t slash = path.rfind('/');
    std::string parent = path.substr(0, slash), name = path.substr(slash + 1);
    struct stat st;
    char real[4096];
    if (!realpath(parent.c_str(), real) || real != dir_ || lstat(path.c_str(), &st) == 0)
      return path;
    DIR* d = opendir(real);
    if (!d) return path;
    while (struct dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        path = parent + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
    return path;
  }

  SysGuard guard_;
  static inline std::string dir_;
};

// With OUT5.ANS there, an export into out5.ans on a case-folding file
// system replaces that file and leaves it spelled OUT5.ANS, as the
// directory holds it, and says so; a new file takes the spelling typed. A
// wildcard run's export names (the archive's spelling) keep an older
// export's spelling too; /P alike.
TEST(FileSystems, OneThatFoldsCaseKeepsTheSpellingItHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string archive;
    std::string older;  // the older export there ("": none)
    std::string after;  // the entry the export is then
    std::string said;   // the line that announces it
  };
  const std::string single = "Schreibe Kommentar in Textfile ";
  const std::string each = "Schreibe Kommentar in Textdatei ";
  std::vector<Case> cases = {
      {"typed otherwise",
       {"/W", "A08", "out5.ans"},
       "A08.ZIP",
       "OUT5.ANS",
       "OUT5.ANS",
       single + "OUT5.ANS!"},
      {"typed in mixed case",
       {"/W", "A08", "Out5.Ans"},
       "A08.ZIP",
       "OUT5.ANS",
       "OUT5.ANS",
       single + "OUT5.ANS!"},
      {"typed as held",
       {"/W", "A08", "OUT5.ANS"},
       "A08.ZIP",
       "OUT5.ANS",
       "OUT5.ANS",
       single + "OUT5.ANS!"},
      {"a new file", {"/W", "A08", "out5.ans"}, "A08.ZIP", "", "out5.ans", single + "out5.ans!"},
      {"the default name", {"/W", "a08"}, "A08.ZIP", "A08.ANS", "A08.ANS", single + "A08.ANS!"},
      {"a wildcard run", {"/W", "*.zip"}, "a08.zip", "A08.ANS", "A08.ANS", each + "A08.ANS!"},
  };
  if (PicturesAvailable())
    cases.push_back({"a picture",
                     {"/P", "A08", "out5.png"},
                     "A08.ZIP",
                     "OUT5.PNG",
                     "OUT5.PNG",
                     "Schreibe Kommentar in Bilddatei OUT5.PNG!"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / c.archive, BuildZip({.comment = kComment}));
    if (!c.older.empty()) WriteFile(dir / c.older, kOlder);
    InProcessResult r;
    {
      FoldingDirectory folding(dir.path());
      r = RunInProcess(c.args, dir.path());
    }
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.said + "\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(Listed(dir.path()), std::set<std::string>({c.archive, c.after}));
    EXPECT_NE(Content(dir / c.after), kOlder);
    if (c.args[0] == "/W") {
      EXPECT_EQ(Content(dir / c.after), kComment);
    }
  }
}

}  // namespace

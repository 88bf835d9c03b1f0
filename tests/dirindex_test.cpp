// How often a run reads a directory to look a name up ignoring case.
//
// A wildcard run over a thousand archives must not read their directory a
// thousand times: the directories it needs are read once, whatever the case
// of the pattern's directory part, and names are then looked up without
// reading again. A counting opendir shows it; the archives' contents show
// that the right files were changed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

std::map<std::string, int>* Opened = nullptr;  // directory reads of the run, by path

DIR* CountedOpendir(const char* path) {
  ++(*Opened)[path];
  return ::opendir(path);
}

struct DirReads {
  int total = 0;
  std::map<std::string, int> byPath;
};

// Runs `args` in-process in `dir` with every opendir counted.
DirReads RunCounted(const std::vector<std::string>& args, const std::string& dir, int* code) {
  std::map<std::string, int> opened;
  Opened = &opened;
  Sys.opendir = CountedOpendir;
  InProcessResult r = RunInProcess(args, dir, std::string(64, 'k'));
  ResetSysTable();
  Opened = nullptr;
  *code = r.code;
  DirReads reads;
  reads.byPath = opened;
  for (const auto& [path, n] : opened) reads.total += n;
  return reads;
}

std::string Describe(const DirReads& reads) {
  std::string s;
  for (const auto& [path, n] : reads.byPath) s += "'" + path + "' x" + std::to_string(n) + " ";
  return s;
}

struct Case {
  const char* title;
  std::vector<std::string> args;
  bool archivesInSub;  // the archives live in Sub/, typed as "sub/"
  int mostReads;       // directory reads allowed for the whole run
};

const Case kCases[] = {
    {"view, wrong-case directory part", {"/V", "sub/*.zip"}, true, 2},
    {"remove, wrong-case directory part", {"/R", "sub/*"}, true, 2},
    {"write, wrong-case directory part", {"sub/*.ZIP", "C.TXT"}, true, 2},
    {"view, lower-case pattern", {"/V", "a*.zip"}, false, 1},
    {"write, upper-case pattern", {"A*.ZIP", "C.TXT"}, false, 1},
};

// Makes `n` archives A000.ZIP ... with comment "alt" in `dir`.
void MakeArchives(const std::string& dir, int n) {
  for (int i = 0; i < n; ++i) {
    char name[32];
    snprintf(name, sizeof name, "A%03d.ZIP", i);
    WriteFile(dir + "/" + name, BuildZip({.comment = "alt"}));
  }
}

}  // namespace

TEST(DirectoryReads, StayTheSameWhateverTheNumberOfArchives) {
  for (const Case& c : kCases) {
    int reads[2];
    for (int round = 0; round < 2; ++round) {
      int count = round == 0 ? 3 : 40;
      TempDir dir;
      std::string where = dir.path();
      if (c.archivesInSub) {
        where = dir / "Sub";
        mkdir(where.c_str(), 0755);
      }
      MakeArchives(where, count);
      WriteFile(dir / "C.TXT", "neu");
      int code;
      DirReads r = RunCounted(c.args, dir.path(), &code);
      EXPECT_EQ(code, 0) << c.title;
      EXPECT_LE(r.total, c.mostReads) << c.title << " with " << count << ": " << Describe(r);
      reads[round] = r.total;
      // The last archive of the listing's name range was reached and handled.
      char last[32];
      snprintf(last, sizeof last, "/A%03d.ZIP", count - 1);
      std::string want = c.args[0] == "/R"      ? BuildZip({})
                         : c.args[1] == "C.TXT" ? BuildZip({.comment = "neu"})
                                                : BuildZip({.comment = "alt"});
      EXPECT_EQ(ReadFile(where + last), want) << c.title;
    }
    EXPECT_EQ(reads[0], reads[1]) << c.title;
  }
}

// How often a run reads a directory to look a name up ignoring case.
//
// A wildcard run over a thousand archives must not read their directory a
// thousand times: the directories it needs are read once, whatever the case
// of the pattern's directory part, and names are then looked up without
// reading again. The fault layer counting opendir shows it; the archives' contents show
// that the right files were changed.
#include <ctype.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

struct DirReads {
  int total = 0;
  std::map<std::string, int> byPath;
};

// Runs `args` in-process in `dir` with every opendir counted.
DirReads RunCounted(const std::vector<std::string>& args, const std::string& dir, int* code) {
  FaultScope scope({.call = "opendir"});
  InProcessResult r = RunInProcess(args, dir, std::string(64, 'k'));
  *code = r.code;
  DirReads reads;
  for (const FaultCall& call : scope.Calls()) {
    if (call.name != "opendir") continue;
    ++reads.byPath[call.target];
    ++reads.total;
  }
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
  bool exportsThere;   // A000.ANS ... exist before the run
  int mostReads;       // directory reads allowed for the whole run
};

const Case kCases[] = {
    {"view, wrong-case directory part", {"/V", "sub/*.zip"}, true, false, 2},
    {"remove, wrong-case directory part", {"/R", "sub/*"}, true, false, 2},
    {"write, wrong-case directory part", {"sub/*.ZIP", "C.TXT"}, true, false, 2},
    {"view, lower-case pattern", {"/V", "a*.zip"}, false, false, 1},
    {"write, upper-case pattern", {"A*.ZIP", "C.TXT"}, false, false, 1},
    // The listing, and one reading of the directory for the .ANS names.
    {"export, new .ANS files", {"/W", "*.ZIP"}, false, false, 2},
    {"export, existing .ANS files", {"/W", "*.ZIP"}, false, true, 2},
    {"export, wrong-case directory part", {"/W", "sub/*.ZIP"}, true, false, 3},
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
      for (int i = 0; c.exportsThere && i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/A%03d.ANS", i);
        WriteFile(dir.path() + name, "old");
      }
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
      if (c.args[0] == "/W") {
        snprintf(last, sizeof last, "/A%03d.ANS", count - 1);
        EXPECT_EQ(ReadFile(dir.path() + last), "alt") << c.title;
      }
    }
    EXPECT_EQ(reads[0], reads[1]) << c.title;
  }
}

// Two .ANS files per archive that differ from its export name only in case:
// the export goes into the first of them in the directory's order, the other
// stays as it was, no third one appears, and the directory is read for the
// .ANS names once. 1,200 archives make the index grow and rehash.
TEST(DirectoryIndex, FirstCaseVariantInDirectoryOrderReadOnce) {
  for (int count : {30, 1200}) {
    TempDir dir;
    MakeArchives(dir.path(), count);
    for (int i = 0; i < count; ++i) {
      char a[32], b[32];
      snprintf(a, sizeof a, "/a%03d.ans", i);
      snprintf(b, sizeof b, "/A%03d.Ans", i);
      WriteFile(dir.path() + a, "old");
      WriteFile(dir.path() + b, "old");
    }
    std::map<std::string, std::vector<std::string>> variants;  // by upper-cased name, in order
    DIR* d = opendir(dir.path().c_str());
    while (struct dirent* e = readdir(d)) {
      std::string up = e->d_name;
      for (char& c : up) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      variants[up].push_back(e->d_name);
    }
    closedir(d);
    int code;
    DirReads r = RunCounted({"/W", "*.ZIP"}, dir.path(), &code);
    EXPECT_EQ(code, 0);
    EXPECT_LE(r.total, 2) << Describe(r);
    for (int i = 0; i < count; ++i) {
      char exact[32];
      snprintf(exact, sizeof exact, "A%03d.ANS", i);
      EXPECT_FALSE(FileExists(dir / exact)) << exact;
      const std::vector<std::string>& names = variants[exact];
      ASSERT_EQ(names.size(), 2u) << exact;
      EXPECT_EQ(ReadFile(dir / names[0]), "alt") << names[0];
      EXPECT_EQ(ReadFile(dir / names[1]), "old") << names[1];
    }
  }
}

// A single archive named in the wrong case, exported into a new file: each
// name is looked up by reading the directory once, not once per opening.
TEST(DirectoryIndex, SingleRunReadsOncePerName) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) WriteFile(dir / ("x" + std::to_string(i) + ".zip"), "pad");
  WriteFile(dir / "arc.zip", BuildZip({.comment = "alt"}));
  int code;
  DirReads view = RunCounted({"/V", "arc"}, dir.path(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(view.total, 1) << Describe(view);
  DirReads exp = RunCounted({"/W", "arc"}, dir.path(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_LE(exp.total, 2) << Describe(exp);  // arc.zip, and the new arc.ANS
  EXPECT_EQ(ReadFile(dir / "arc.ANS"), "alt");
}

// The export name of an archive spelled x.ans is x.ANS; found through the
// index, it is the archive itself, and the export is refused (16) with the
// archive left as it was.
TEST(DirectoryIndex, AnArchiveFoundAsItsOwnExportIsRefused) {
  TempDir dir;
  const std::string zip = BuildZip({.comment = "alt"});
  WriteFile(dir / "x.ans", zip);
  int code;
  DirReads r = RunCounted({"/W", "*.ans"}, dir.path(), &code);
  EXPECT_EQ(code, 16);
  EXPECT_LE(r.total, 2) << Describe(r);
  EXPECT_EQ(ReadFile(dir / "x.ans"), zip);
  int entries = 0;
  DIR* d = opendir(dir.path().c_str());
  while (struct dirent* e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);  // nothing was left beside it
}

// The index runs out of memory (its slots, its name pool): it is given up,
// the look-ups read the directory one by one instead, and the export ends
// exactly as it does with the index. The wildcard search makes the first
// realloc, for its own listing.
TEST(DirectoryIndex, WithoutMemoryTheExportsAreTheSame) {
  const FaultPlan kPlans[] = {
      {.at = 1, .sticky = true, .call = "calloc"},
      {.at = 2, .sticky = true, .call = "realloc"},
  };
  for (const FaultPlan& plan : kPlans) {
    SCOPED_TRACE(FaultName(plan));
    TempDir dir;
    WriteFile(dir / "A.ZIP", BuildZip({.comment = "eins"}));
    WriteFile(dir / "B.ZIP", BuildZip({.comment = "zwei"}));
    WriteFile(dir / "a.ans", "alt");
    InProcessResult r;
    long hits;
    {
      FaultScope scope(plan);
      r = RunInProcess({"/W", "*.ZIP"}, dir.path(), std::string(8, 'k'));
      hits = scope.Hits();
    }
    EXPECT_GE(hits, 1);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "a.ans"), "eins");  // found ignoring case, its spelling kept
    std::string b;
    EXPECT_EQ(Shell("cat '" + dir / "B.ANS" + "' 2>/dev/null", &b), 0);
    EXPECT_EQ(b, "zwei");
  }
}

// Names as the program forms them: upper case, the default extension, the
// three path parts, wildcard detection and matching, the case-insensitive
// lookup of path components, and names of any length up to the path limit,
// none of them ever cut into the name of another file.
#include "frontend/names.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/asciicase.h"
#include "platform/dirlist.h"
#include "platform/pathcase.h"
#include "support/expect.h"
#include "support/faultsys.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

std::string Upper(const std::string& s) {
  NameStr out;
  UpperStr(s.c_str(), out);
  return out;
}

std::string Normalized(const std::string& s) {
  NameStr out;
  NormalizeArchiveName(s.c_str(), out);
  return out;
}

std::string Resolved(const std::string& name) {
  char out[kPathMax + 1];
  ResolveCase(name.c_str(), out);
  return out;
}

}  // namespace

TEST(UpperStr, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(Upper("archiv.zip"), "ARCHIV.ZIP");
  EXPECT_EQ(Upper("sch\x94n \x84\x81\x8E"),
            "SCH\x94N \x84\x81\x8E");  // CP437 umlauts keep their case
  EXPECT_EQ(Upper("a-z{}`@[]~09_"), "A-Z{}`@[]~09_");
  EXPECT_EQ(Upper(""), "");
  // Lengths are kept, far beyond the old 255-byte strings.
  EXPECT_EQ(Upper(std::string(300, 'q')), std::string(300, 'Q'));
  EXPECT_EQ(Upper(std::string(kPathMax, 'q')), std::string(kPathMax, 'Q'));
}

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

TEST(SplitPath, PartsAreWhole) {
  const std::string longDir = std::string(300, 'd') + "/";
  const SplitCase cases[] = {
      {"archiv", "", "archiv", ""},
      {"archiv.zip", "", "archiv", ".zip"},
      {"ARCHIV.", "", "ARCHIV", "."},
      {"/dir.x/name", "/dir.x/", "name", ""},  // a "." in the directory part does not count
      {"a.b.c", "", "a", ".b.c"},
      {"a.b.cd", "", "a", ".b.cd"},
      {"c:", "", "c:", ""},  // ":" is an ordinary character
      {"c:x.zip", "", "c:x", ".zip"},
      {"a\\b.zip", "", "a\\b", ".zip"},  // so is "\"
      {"../archiv", "../", "archiv", ""},
      {"longarchive.zip", "", "longarchive", ".zip"},
      {"mailbox-1994.zip", "", "mailbox-1994", ".zip"},
      {"a.verylongext", "", "a", ".verylongext"},
      {"x/y/*.*", "x/y/", "*", ".*"},
      {"dir/", "dir/", "", ""},
      {"/", "/", "", ""},
  };
  for (const auto& c : cases) {
    PathParts p;
    SplitPath(c.path, &p);
    EXPECT_STREQ(p.dir, c.dir) << c.path;
    EXPECT_STREQ(p.name, c.name) << c.path;
    EXPECT_STREQ(p.ext, c.ext) << c.path;
  }
  PathParts p;
  const std::string longName(250, 'n');
  SplitPath((longDir + longName + ".zip").c_str(), &p);
  EXPECT_EQ(std::string(p.dir), longDir);
  EXPECT_EQ(std::string(p.name), longName);
  EXPECT_STREQ(p.ext, ".zip");
}

// The name stays as typed (the file layer finds the file by its case rule);
// only the default extension is added.
TEST(NormalizeArchiveName, DefaultExtensionAndCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"archiv", "archiv.ZIP"},
      {"archiv.zip", "archiv.zip"},
      {"Archiv.Arj", "Archiv.Arj"},
      {"ARCHIV", "ARCHIV.ZIP"},
      {"ARCHIV.", "ARCHIV."},
      {"/dir.x/name", "/dir.x/name.ZIP"},
      {"c:", "c:.ZIP"},
      {"../archiv", "../archiv.ZIP"},
      {"a.b.c", "a.b.c"},
      {"sch\x94n", "sch\x94n.ZIP"},
      {"longarchive", "longarchive.ZIP"},
      {"verylongname", "verylongname.ZIP"},
      {"*", "*.ZIP"},
      {"*.*", "*.*"},
      {"a*", "a*.ZIP"},
      {"", ".ZIP"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalized(c.first), c.second) << c.first;
  // Directory, name and extension all stay whole, however long.
  std::string longDir = std::string(100, 'd') + "/averylongname";
  EXPECT_EQ(Normalized(longDir), longDir + ".ZIP");
  std::string longWithExt = std::string(100, 'd') + "/averylongname.zip";
  EXPECT_EQ(Normalized(longWithExt), longWithExt);
  // A name that the added .ZIP makes too long for the file system stays too
  // long: it is never cut back into a name that fits.
  EXPECT_GT(Normalized(std::string(kPathMax - 2, 'q')).size(), kPathMax);
  EXPECT_GT(Normalized(std::string(kPathMax + 500, 'q')).size(), kPathMax);
}

// Only the last extension gives way to .ANS; a leading "." starts none. Every
// name of the old form (up to 8 characters, a "." and up to 3) gets its name
// part and .ANS, as exports always were named.
TEST(ExportNameOf, ReplacesOnlyTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"ARCHIV.ZIP", "ARCHIV.ANS"},
      {"archiv.zip", "archiv.ANS"},
      {"ARCHIV.", "ARCHIV.ANS"},
      {"ARCHIV", "ARCHIV.ANS"},
      {"BBS06.ARJ", "BBS06.ANS"},
      {"A.B", "A.ANS"},
      {"12345678.123", "12345678.ANS"},
      {"sub.dir/FOO.ZIP", "FOO.ANS"},  // the directory part goes, its dots too
      {"/abs/x.y/FOO", "FOO.ANS"},
      {"mail.1994.zip", "mail.1994.ANS"},
      {"a.b.c", "a.b.ANS"},
      {".hidden.zip", ".hidden.ANS"},
      {".hidden", ".hidden.ANS"},
      {"..two.zip", "..two.ANS"},
      {"dir/.zip", ".zip.ANS"},
      {"x.ANS", "x.ANS"},
      {"sch\x94n.zip", "sch\x94n.ANS"},
  };
  for (const auto& c : cases) {
    NameStr out;
    ExportNameOf(c.first, ".ANS", out);
    EXPECT_STREQ(out, c.second) << c.first;
  }
  NameStr png;  // another kind of export takes its own extension the same way
  ExportNameOf("mail.1994.zip", ".PNG", png);
  EXPECT_STREQ(png, "mail.1994.PNG");
  // The whole name is kept, however long.
  std::string longName = std::string(300, 'n') + ".zip";
  NameStr out;
  ExportNameOf(longName.c_str(), ".ANS", out);
  EXPECT_EQ(std::string(out), std::string(300, 'n') + ".ANS");
}

TEST(HasWildcards, AnywhereInTheString) {
  EXPECT_TRUE(HasWildcards("*.ZIP"));
  EXPECT_TRUE(HasWildcards("A?.ZIP"));
  EXPECT_TRUE(HasWildcards("C/ARCH?/X.ZIP"));  // in the directory part too
  EXPECT_TRUE(HasWildcards("X.ZI*"));
  EXPECT_FALSE(HasWildcards("ARCHIV.ZIP"));
  EXPECT_FALSE(HasWildcards("[A].ZIP"));
  EXPECT_FALSE(HasWildcards(""));
}

TEST(WildMatch, GlobRulesIgnoringAsciiCase) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ZIP", "a.zip", true},
      {"*.ZIP", "A.ZIP", true},
      {"*.ZIP", "a.zipx", false},
      {"*.ZIP", ".zip", true},  // no special rule for a leading dot
      {"*.ZIP", ".hidden.zip", true},
      {"*.*", "README", false},  // "*.*" needs a dot
      {"*.*", "sub.dir", true},
      {"*", "anything", true},
      {"?.ZIP", "AB.ZIP", false},
      {"??.ZIP", "ab.zip", true},
      {"A*B*C", "aXbYc", true},
      {"A*B*C", "aXbYcd", false},
      {"*ab", "aab", true},  // needs the star to give back
      {"*a*a", "aa", true},
      {"**a", "a", true},
      {"a?c", "ac", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"\x84*", "\x8E.zip", false},          // CP437 umlauts match exactly (ä is not Ä)
      {"\xC3\xA4*", "\xC3\x84.zip", false},  // nor do UTF-8 ones
      {"[a].zip", "[A].ZIP", true},          // brackets are ordinary
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(SameIgnoringCase, AsciiOnly) {
  EXPECT_TRUE(SameIgnoringCase("Foo.Zip", "FOO.ZIP"));
  EXPECT_TRUE(SameIgnoringCase("", ""));
  EXPECT_FALSE(SameIgnoringCase("FOO.ZIP", "FOO.ZI"));
  EXPECT_FALSE(SameIgnoringCase("FOO.ZI", "FOO.ZIP"));
  EXPECT_FALSE(SameIgnoringCase("\x84", "\x8E"));
  EXPECT_FALSE(
      SameIgnoringCase("@", "`"));  // 0x40 and 0x60 differ by the case bit but are no letters
  EXPECT_FALSE(SameIgnoringCase("[", "{"));
}

// Each component: the spelling given, then its upper-cased form, then the
// first entry equal to it ignoring case.
TEST(ResolveCase, GivenSpellingThenUpperCaseThenFirstEntryIgnoringCase) {
  TempDir dir;
  WriteFile(dir / "Foo.zip", "1");
  WriteFile(dir / "FOO.ZIP", "2");
  WriteFile(dir / "foo.ZIP", "3");
  for (const char* sub : {"sub", "SUB", "Sub"}) {
    mkdir((dir / sub).c_str(), 0755);
    WriteFile(dir / sub + "/x.zip", sub);
  }
  mkdir((dir / "Only").c_str(), 0755);
  WriteFile(dir / "Only/Inner.Zip", "4");
  WriteFile(dir / "Only/inner.zIP", "5");

  EXPECT_EQ(Resolved(dir / "FOO.ZIP"), dir / "FOO.ZIP");
  EXPECT_EQ(Resolved(dir / "Foo.zip"), dir / "Foo.zip");
  EXPECT_EQ(Resolved(dir / "foo.ZIP"), dir / "foo.ZIP");
  EXPECT_EQ(Resolved(dir / "fOO.zIP"), dir / "FOO.ZIP");  // upper case before any other
  EXPECT_EQ(Resolved(dir / "sub/x.zip"), dir / "sub/x.zip");
  EXPECT_EQ(Resolved(dir / "sUb/x.zip"), dir / "SUB/x.zip");
  std::string first;  // no upper-case spelling: the directory's first
  for (const auto& n : ListingOrder(dir / "Only"))
    if (SameIgnoringCase(n.c_str(), "INNER.ZIP") && first.empty()) first = n;
  EXPECT_EQ(Resolved(dir / "only/iNNER.zip"), dir / "Only/" + first);

  // Every component is looked up; a missing one keeps the spelling given.
  EXPECT_EQ(Resolved(dir / "ONLY/new.ans"), dir / "Only/new.ans");
  EXPECT_EQ(Resolved(dir / "NODIR/INNER.ZIP"), dir / "NODIR/INNER.ZIP");
  EXPECT_EQ(Resolved(dir / "ONLY/../Only/./Inner.Zip"), dir / "Only/../Only/./Inner.Zip");
}

// A symlink at the spelling given is that entry even when its target is
// missing: neither it nor a directory under it gives way to another spelling.
TEST(ResolveCase, ADanglingSymlinkAtTheGivenSpellingIsKept) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", "real");
  mkdir((dir / "SUB").c_str(), 0755);
  WriteFile(dir / "SUB/B.ZIP", "real");
  ASSERT_EQ(symlink("gone.zip", (dir / "a.zip").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir / "sub").c_str()), 0);
  EXPECT_EQ(Resolved(dir / "a.zip"), dir / "a.zip");
  EXPECT_EQ(Resolved(dir / "sub/b.zip"), dir / "sub/b.zip");
  EXPECT_EQ(Resolved(dir / "A.zip"), dir / "A.ZIP");  // other spellings still find A.ZIP
  char out[kPathMax + 1];
  EXPECT_TRUE(ResolveExisting((dir / "a.zip").c_str(), out));
  EXPECT_EQ(std::string(out), dir / "a.zip");
}

// A look at the spelling given that fails for another reason than a missing
// entry does not make the name free either: the spelling stays, and its own
// open reports the failure, rather than another spelling being used.
TEST(ResolveCase, AFailedLookKeepsTheGivenSpelling) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", "real");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string clean = Resolved("a.zip"), failed;
  {
    FaultScope scope({.at = 1, .err = EIO, .call = "lstat"});
    failed = Resolved("a.zip");
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(clean, "A.ZIP");
  EXPECT_EQ(failed, "a.zip");
}

// With a.zip and A.zIp side by side and neither the typed spelling nor the
// upper-cased name there, the first entry equal ignoring case is used: which
// one depends on the listing. Where a spelling exists it wins: those cases,
// and the names the messages show, are cases/names.test.
TEST(ExactCase, WithoutTheTypedSpellingTheFirstListedWins) {
  TempDir dir;
  WriteFile(dir / "a.zip", BuildZip({.comment = "a.zip"}));
  WriteFile(dir / "A.zIp", BuildZip({.comment = "A.zIp"}));
  RunResult r = RunMargino({"/R", "a.Zip"}, dir.path(), {.input = "abc"});
  EXPECT_EQ(r.code, 0) << r.out;
  std::string first;
  for (const auto& n : ListingOrder(dir.path()))
    if (first.empty() && SameIgnoringCase(n.c_str(), "A.ZIP")) first = n;
  for (const std::string f : {"a.zip", "A.zIp"})
    EXPECT_EQ(ReadFile(dir / f), BuildZip({.comment = f == first ? "" : f})) << f;
}

TEST(ResolveCase, RelativeNamesResolveInTheWorkingDirectory) {
  TempDir dir;
  mkdir((dir / "Arc").c_str(), 0755);
  WriteFile(dir / "Arc/Data.Zip", "x");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string a = Resolved("ARC/DATA.ZIP"), b = Resolved("DATA.ZIP"),
              c = Resolved("./arc/data.zip");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(a, "Arc/Data.Zip");
  EXPECT_EQ(b, "DATA.ZIP");
  EXPECT_EQ(c, "./Arc/Data.Zip");
}

// A relative path of exactly `total` bytes, made of directories of 200
// characters and a last component ending in `ext`; the directories are
// created in the working directory. Upper case, so that the name needs no
// look-up.
std::string LongPath(size_t total, const std::string& ext) {
  std::string path;
  while (total - path.size() > 255) {
    path += std::string(200, 'D') + "/";
    mkdir(path.c_str(), 0755);
  }
  return path + std::string(total - path.size() - ext.size(), 'N') + ext;
}

// Runs `body` in `dir` as working directory: names up to the path limit are
// only usable relative to it.
template <typename Body>
void InDirectory(const TempDir& dir, Body body) {
  struct Back {
    char cwd[4096];
    ~Back() { EXPECT_EQ(chdir(cwd), 0); }
  } back;
  ASSERT_NE(getcwd(back.cwd, sizeof back.cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  body();
}

// Runs each operation on archives and a text file whose paths are `len`
// bytes long, in the working directory, and checks the results.
void ExerciseEveryOperation(size_t len) {
  const std::string kComment = "long names";
  std::string dirPart = std::string(68, 'V') + "/";
  mkdir(dirPart.c_str(), 0755);
  std::string zipA = len == 12 ? "VERYLONGNAME.ZIP" : LongPath(len, ".ZIP");
  std::string zipB = len == 12 ? dirPart + "OTHERARCHIVE.ZIP" : LongPath(len, ".ZP2");
  std::string text = len == 12 ? "LONGTEXTNAME.TXT" : LongPath(len, ".TXT");
  SCOPED_TRACE("length " + std::to_string(len));
  WriteFile(zipA, BuildZip({}));
  WriteFile(zipB, BuildZip({.comment = "old"}));
  WriteFile(text, kComment);

  RunResult w = RunMargino({zipA, text}, ".");
  EXPECT_EQ(w.code, 0) << w.out;
  EXPECT_EQ(ReadFile(zipA), BuildZip({.comment = kComment}));

  RunResult v = RunMargino({"/V", zipA}, ".", {.input = "ab"});
  EXPECT_EQ(v.code, 0);
  EXPECT_NE(v.out.find(kComment + "\r\n"), std::string::npos);

  RunResult c = RunMargino({"/C", zipA, zipB}, ".");
  EXPECT_EQ(c.code, 0) << c.out;
  EXPECT_EQ(ReadFile(zipB), BuildZip({.comment = kComment}));

  PathParts parts;
  SplitPath(zipA.c_str(), &parts);
  std::string ans = std::string(parts.name) + ".ANS";
  RunResult x = RunMargino({"/W", zipA}, ".");
  EXPECT_EQ(x.code, 0) << x.out;
  EXPECT_NE(x.out.find("Schreibe Kommentar in Textfile " + ans + "!"), std::string::npos);
  EXPECT_EQ(ReadFile(ans), kComment);

  RunResult r = RunMargino({"/R", zipB}, ".");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Checked("Lösche Kommentar aus " + zipB + "..."));
  EXPECT_EQ(ReadFile(zipB), BuildZip({}));
}

// Every operation works on names at and beyond each of the old limits (a
// 67-byte directory part, an 8-byte name part, 79 bytes for the file system,
// 255-byte strings) up to the longest path the system takes, and shows them
// whole.
TEST(LongNames, EveryOperationTakesThemWhole) {
  for (size_t len : {12, 80, 256, 300, 1000, 4095}) {
    TempDir dir;
    InDirectory(dir, [&] { ExerciseEveryOperation(len); });
  }
}

// One byte more fails as a missing file of its kind does, and never reaches
// the file whose name the cut would give.
TEST(LongNames, OneByteBeyondThePathLimitFailsAsAMissingFile) {
  TempDir dir;
  InDirectory(dir, [&] {
    std::string zip = LongPath(4095, ".ZIP");
    std::string text = LongPath(4095, ".TXT");
    std::string tooLongZip = zip + "X", tooLongText = text + "X";
    std::string zipBytes = BuildZip({.comment = "keep"});
    WriteFile(zip, zipBytes);
    WriteFile(text, "text");
    struct Case {
      std::vector<std::string> args;
      int code;
    } cases[] = {
        {{"/V", tooLongZip}, 10},
        {{"/R", tooLongZip}, 10},
        {{"/W", tooLongZip}, 10},
        {{"/C", zip, tooLongZip}, 10},
        {{tooLongZip, text}, 10},
        {{zip, tooLongText}, 13},
        {{"/R", zip.substr(0, 4094) + "?X"}, 17},  // a pattern that long matches nothing
        {{"/W", zip, tooLongText}, 16},
    };
    for (const Case& c : cases) {
      RunResult r = RunMargino(c.args, ".");
      EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1].size();
      EXPECT_EQ(ReadFile(zip), zipBytes);
    }
  });
}

// A name is never cut into the name of another file that happens to exist:
// each of these once changed or read the decoy.
TEST(LongNames, NeverReachTheFileACutWouldName) {
  const std::string name75 = std::string(75, 'L');
  struct Case {
    std::string decoy;  // a file the cut name would be
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"VERYLONG.ZIP", {"/R", "verylongname"}, 10},
      {"VERYLONG.ZIP", {"/V", "VERYLONGNAME"}, 10},
      {name75 + ".ZIP", {"/R", name75 + ".ZIP.OLD"}, 10},
      {name75 + ".ZIP", {"/V", name75 + ".ZIPEXTRA"}, 10},
      {name75 + ".ZIP", {"/R", name75 + ".Z?P" + std::string(20, 'Q')}, 17},
      {name75 + ".TXT", {"TARGET.ZIP", name75 + ".TXTEXTRA"}, 13},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string decoy = c.decoy.size() > 4 && c.decoy.substr(c.decoy.size() - 4) == ".TXT"
                            ? std::string("decoy text")
                            : BuildZip({.comment = "decoy"});
    WriteFile(dir / c.decoy, decoy);
    WriteFile(dir / "TARGET.ZIP", BuildZip({}));
    RunResult r = RunMargino(c.args, dir.path(), {.input = "abc"});
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_EQ(ReadFile(dir / c.decoy), decoy) << c.args[1];
    EXPECT_EQ(ReadFile(dir / "TARGET.ZIP"), BuildZip({})) << c.args[1];
  }
}

// A pattern whose directory part is longer than 67 bytes works in that
// directory, not in the one a cut would name.
TEST(LongNames, WildcardRunStaysInItsLongDirectory) {
  TempDir dir;
  std::string longDir = std::string(70, 'L');
  mkdir((dir / longDir).c_str(), 0755);
  mkdir((dir / (longDir + "/OLD")).c_str(), 0755);
  std::string decoy = BuildZip({.comment = "keep me"});
  WriteFile(dir / (longDir + "/A.ZIP"), decoy);
  WriteFile(dir / (longDir + "/OLD/B.ZIP"), BuildZip({.comment = "remove me"}));
  RunResult r = RunMargino({"/R", longDir + "/OLD/*.ZIP"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir / (longDir + "/OLD/B.ZIP")), BuildZip({}));
  EXPECT_EQ(ReadFile(dir / (longDir + "/A.ZIP")), decoy);
}

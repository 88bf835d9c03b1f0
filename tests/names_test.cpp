// Names as the program forms them: upper case, the default extension, the
// three path parts with their limits, wildcard detection and matching, the
// case-insensitive lookup of path components and the 79-byte cut.
#include "frontend/names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dirlist.h"
#include "platform/pathcase.h"
#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

std::string Upper(const std::string& s) {
  Str255 out;
  UpperStr(s.c_str(), out);
  return out;
}

std::string Normalized(const std::string& s) {
  Str255 out;
  NormalizeArchiveName(s.c_str(), out);
  return out;
}

std::string Resolved(const std::string& name) {
  char out[kNameCut + 1];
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
  // Lengths are kept, up to the 255-byte string limit.
  EXPECT_EQ(Upper(std::string(300, 'q')), std::string(255, 'Q'));
}

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

TEST(SplitPath, PartsAndLimits) {
  const std::string longDir = std::string(80, 'd') + "/";
  const SplitCase cases[] = {
      {"archiv", "", "archiv", ""},
      {"archiv.zip", "", "archiv", ".zip"},
      {"ARCHIV.", "", "ARCHIV", "."},
      {"/dir.x/name", "/dir.x/", "name", ""},  // a "." in the directory part does not count
      {"a.b.c", "", "a", ".b.c"},
      {"a.b.cd", "", "a", ".b.c"},  // extension part cut to 4
      {"c:", "", "c:", ""},         // ":" is an ordinary character
      {"c:x.zip", "", "c:x", ".zip"},
      {"a\\b.zip", "", "a\\b", ".zip"},  // so is "\"
      {"../archiv", "../", "archiv", ""},
      {"longarchive.zip", "", "longarch", ".zip"},  // the cut of one part moves no boundary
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
  SplitPath((longDir + "name.zip").c_str(), &p);
  EXPECT_EQ(std::string(p.dir), longDir.substr(0, 67));
  EXPECT_STREQ(p.name, "name");
  EXPECT_STREQ(p.ext, ".zip");
}

TEST(NormalizeArchiveName, DefaultExtensionAndCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"archiv", "ARCHIV.ZIP"},
      {"archiv.zip", "ARCHIV.ZIP"},
      {"archiv.arj", "ARCHIV.ARJ"},
      {"ARCHIV.", "ARCHIV."},
      {"/dir.x/name", "/DIR.X/NAME.ZIP"},
      {"c:", "C:.ZIP"},
      {"../archiv", "../ARCHIV.ZIP"},
      {"a.b.c", "A.B.C"},            // with an extension nothing is cut or rebuilt
      {"sch\x94n", "SCH\x94N.ZIP"},  // schön: the umlaut keeps its case
      {"longarchive", "LONGARCH.ZIP"},
      {"longarchive.zip", "LONGARCHIVE.ZIP"},
      {"*", "*.ZIP"},
      {"*.*", "*.*"},
      {"a*", "A*.ZIP"},
      {"", ".ZIP"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalized(c.first), c.second) << c.first;
  // Built from the cut parts, a name without extension is never longer than 79.
  std::string longDir = std::string(100, 'd') + "/averylongname";
  EXPECT_EQ(Normalized(longDir), std::string(67, 'D') + "AVERYLON.ZIP");
  // With an extension the whole argument stays, only upper-cased.
  std::string longWithExt = std::string(100, 'd') + "/averylongname.zip";
  EXPECT_EQ(Normalized(longWithExt), Upper(longWithExt));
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

TEST(ResolveCase, ExactMatchWinsElseFirstCaseInsensitiveEntry) {
  TempDir dir;
  WriteFile(dir / "Foo.zip", "1");
  WriteFile(dir / "FOO.ZIP", "2");
  WriteFile(dir / "foo.ZIP", "3");
  mkdir((dir / "Sub").c_str(), 0755);
  WriteFile(dir / "Sub/Inner.Zip", "4");

  EXPECT_EQ(Resolved(dir / "FOO.ZIP"), dir / "FOO.ZIP");
  EXPECT_EQ(Resolved(dir / "Foo.zip"), dir / "Foo.zip");
  std::string first;
  for (const auto& n : ListingOrder(dir.path()))
    if (SameIgnoringCase(n.c_str(), "fOO.zIP") && first.empty()) first = n;
  EXPECT_EQ(Resolved(dir / "fOO.zIP"), dir / first);

  // Every component is looked up; a missing one keeps the spelling given.
  EXPECT_EQ(Resolved(dir / "SUB/INNER.ZIP"), dir / "Sub/Inner.Zip");
  EXPECT_EQ(Resolved(dir / "sub/NEW.ANS"), dir / "Sub/NEW.ANS");
  EXPECT_EQ(Resolved(dir / "NODIR/INNER.ZIP"), dir / "NODIR/INNER.ZIP");
  EXPECT_EQ(Resolved(dir / "SUB/../SUB/./INNER.ZIP"), dir / "Sub/../Sub/./Inner.Zip");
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

TEST(CutName, KeepsTheFirst79Bytes) {
  char out[kNameCut + 1];
  std::string longName(120, 'n');
  CutName(longName.c_str(), out);
  EXPECT_EQ(std::string(out), std::string(79, 'n'));
  CutName("short", out);
  EXPECT_STREQ(out, "short");
}

// The file system sees only the first 79 bytes of a name: a longer argument
// whose first 79 bytes spell an existing archive opens that archive.
TEST(CutName, LongArchiveNameReachesTheFileCut) {
  TempDir dir;
  std::string name79 = std::string(75, 'L') + ".ZIP";
  ASSERT_EQ(name79.size(), 79u);
  WriteFile(dir / name79, BuildZip({.comment = "cut"}));
  RunResult r = RunMargino({"/V", name79 + "EXTRA"}, dir.path(), {.input = "ab"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("cut\r\n...Tastendruck beendet das Programm!\r\n"), std::string::npos)
      << r.out;
  // A pattern is cut the same way before the directory is searched.
  RunResult w = RunMargino({"/V", std::string(75, 'L') + ".Z?P" + std::string(20, 'Q')}, dir.path(),
                           {.input = "ab"});
  EXPECT_EQ(w.code, 0) << w.out;
  EXPECT_NE(w.out.find("Lese Datei " + name79 + "...\xFB\r\n"), std::string::npos) << w.out;
}

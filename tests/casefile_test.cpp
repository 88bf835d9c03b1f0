// The case-file runner itself: a case that holds passes, and each kind of
// mismatch fails at the line of the case file that expected otherwise, once
// for the binary and once for the in-process run.
#include "support/casefile.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runner.h"

namespace {

// The lines at which the runner reports failures for the case file `text`.
std::vector<int> FailingLines(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "t.test", text);
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    RunCaseFile(dir / "t.test");
  }
  std::vector<int> lines;
  for (int i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results.GetTestPartResult(i).file_name(), dir / "t.test");
    lines.push_back(results.GetTestPartResult(i).line_number());
  }
  return lines;
}

// A removal whose every line holds; `change` replaces one line (1-based)
// with another text.
std::string Removal(int change = 0, const std::string& with = "") {
  std::vector<std::string> lines = {
      "zip A.ZIP comment alt trailing junk",  // 1
      "file K.TXT keep",                      // 2
      "case a removal",                       // 3
      "run /R a",                             // 4
      "code 0",                               // 5
      "banner",                               // 6
      "line Lösche Kommentar aus A.ZIP...√",  // 7
      "comment A.ZIP \"\"",                   // 8
      "unchanged K.TXT",                      // 9
      "entries A.ZIP K.TXT",                  // 10
  };
  if (change) lines[size_t(change - 1)] = with;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(CaseRunner, ACaseThatHoldsPasses) {
  EXPECT_EQ(FailingLines(Removal()), std::vector<int>{});
}

TEST(CaseRunner, EachMismatchFailsAtItsLineForBothRuns) {
  const struct {
    int line;
    std::string with;
  } cases[] = {
      {5, "code 10"},
      {7, "line Lösche Kommentar aus a.ZIP...√"},
      {7, "text Lösche Kommentar aus A.ZIP..."},  // the run wrote more
      {8, "comment A.ZIP alt"},                   // the archive lost its comment
      {9, "bytes K.TXT other"},
      {10, "entries A.ZIP"},
      {9, "absent K.TXT"},
      {9, "unchanged A.ZIP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailingLines(Removal(c.line, c.with)), (std::vector<int>{c.line, c.line})) << c.with;
  }
}

TEST(CaseRunner, AFaultOfTheCaseFileItselfIsReportedAtItsLine) {
  EXPECT_EQ(FailingLines(Removal(9, "frobnicate K.TXT")), std::vector<int>{9});
  EXPECT_EQ(FailingLines(Removal(1, "zip A.ZIP comment \"open")), std::vector<int>{1});
  EXPECT_EQ(FailingLines("# no case at all\n"), std::vector<int>{0});
}

// The blocks of a per group follow the listing, whatever their order in the
// file; the keys a run reads are counted.
TEST(CaseRunner, PerBlocksFollowTheListingAndKeysAreCounted) {
  const std::string wildcard =
      "zip A.ZIP comment a\n"
      "zip B.ZIP comment b\n"
      "case a view of both\n"
      "run /V *\n"
      "keys 123456\n"
      "keysread 3\n"
      "code 0\n"
      "banner\n"
      "line Anzeigen der Kommentare für die Files *.ZIP.\n"
      "line\n"
      "per B.ZIP\n"
      "line Lese Datei B.ZIP...√\n"
      "line Bitte eine Taste zum Anzeigen des Comment-Screens drücken...\n"
      "line b\n"
      "per A.ZIP\n"
      "line Lese Datei A.ZIP...√\n"
      "line Bitte eine Taste zum Anzeigen des Comment-Screens drücken...\n"
      "line a\n"
      "end\n"
      "line ...Tastendruck beendet das Programm!\n";
  EXPECT_EQ(FailingLines(wildcard), std::vector<int>{});
  std::string fewer = wildcard;
  fewer.replace(fewer.find("keysread 3"), 10, "keysread 2");
  EXPECT_EQ(FailingLines(fewer), (std::vector<int>{6, 6}));
}

}  // namespace

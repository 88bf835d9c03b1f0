// /W end to end where the test needs code: what a wildcard run that fails
// midway leaves, the failing archive chosen by its place in the listing. The
// rest of /W is cases/export.test and cases/export-params.test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return s;
}

TEST(ExportWildcard, AFailureMidwayKeepsTheEarlierExports) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "K"});
  for (const char* n : {"X1.ZIP", "X2.ZIP", "X3.ZIP"}) WriteFile(dir / n, zip);
  std::vector<std::string> order = ListingOrder(dir.path());
  chmod((dir / order[1]).c_str(), 0444);
  RunResult r = RunMargino({"/W", "X?.ZIP"}, dir.path());
  EXPECT_EQ(r.code, 10);
  std::string first = order[0].substr(0, 2), second = order[1].substr(0, 2),
              third = order[2].substr(0, 2);
  EXPECT_EQ(r.out, Banner() +
                       Lines({"Schreibe die Kommentare der Files X?.ZIP in Textdateien.", ""}) +
                       Checked("Lese Datei " + order[0] + "...") +
                       Lines({"Schreibe Kommentar in Textdatei " + first + ".ANS!", "",
                              "Lese Datei " + order[1] + "...", Text::kNoArchive}));
  EXPECT_EQ(ReadFile(dir / (first + ".ANS")), "K");
  EXPECT_FALSE(FileExists(dir / (second + ".ANS")));
  EXPECT_FALSE(FileExists(dir / (third + ".ANS")));
}

// Two archives of one wildcard run whose exports meet at one file: the
// second export would replace the first one's file. It is refused (16) like
// any export that may not replace its file, and the first export stays.
// The file is known by what it is, not by its name: a.ANS and A.ANS meet at
// an older A.ANS that the case rule finds for both. Before, the second
// export replaced the first and the run ended with 0.
TEST(ExportWildcard, NoRunReplacesAnExportItWroteItself) {
  struct Case {
    const char* title;
    std::vector<std::string> archives;
    std::string pattern;
    std::string older;   // an A.ANS there before the run ("": none)
    std::string target;  // the file both exports meet at
  } cases[] = {
      {"two extensions of one name", {"a.zip", "a.arj"}, "a.*", "", "a.ANS"},
      {"two dotted names that end alike",
       {"mail.1994.zip", "mail.1994.arj"},
       "mail.*",
       "",
       "mail.1994.ANS"},
      {"two spellings found through an older file", {"a.zip", "A.zip"}, "*.zip", "old", "A.ANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const auto& name : c.archives) WriteFile(dir / name, BuildZip({.comment = name}));
    if (!c.older.empty()) WriteFile(dir / "A.ANS", c.older);
    std::vector<std::string> order;
    for (const auto& n : ListingOrder(dir.path()))
      if (n != "A.ANS") order.push_back(n);
    ASSERT_EQ(order.size(), 2u);
    RunResult r = RunMargino({"/W", c.pattern}, dir.path());
    EXPECT_EQ(r.code, 16) << r.out;
    auto announced = [](const std::string& archive) {
      return "Schreibe Kommentar in Textdatei " + archive.substr(0, archive.rfind('.')) + ".ANS!";
    };
    std::string header = "Schreibe die Kommentare der Files " + Upper(c.pattern) +
                         (c.pattern.find('.') == std::string::npos ? ".ZIP" : "") +
                         " in Textdateien.";
    EXPECT_EQ(r.out, Banner() + Lines({header, ""}) + Checked("Lese Datei " + order[0] + "...") +
                         Lines({announced(order[0]), ""}) +
                         Checked("Lese Datei " + order[1] + "...") +
                         Lines({announced(order[1]), Text::kNotCreated}));
    EXPECT_EQ(ReadFile(dir / c.target), order[0]);  // the first export, whole
    std::vector<std::string> after = ListingOrder(dir.path());
    EXPECT_EQ(after.size(), 3u);  // the archives and the one export: nothing left beside them
  }
}

}  // namespace

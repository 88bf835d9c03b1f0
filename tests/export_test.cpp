// /W end to end where the test needs code: two exports of one wildcard run
// that meet at one file. The rest of /W is cases/export.test and
// cases/export-params.test; a wildcard run that fails midway is
// wildcardrun_test.cpp.
#include <gtest/gtest.h>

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

// Two archives of one wildcard run whose exports meet at one file: the
// second export would replace the first one's file. It is refused (16) like
// any export that may not replace its file, and the first export stays.
// The file is known by what it is, not by its name: a.ANS and A.ANS meet at
// an older A.ANS that the case rule finds for both.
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
    // both announce the file they meet at, as it is spelled on the disk
    const std::string announced = "Schreibe Kommentar in Textdatei " + c.target + "!";
    std::string header = "Schreibe die Kommentare der Files " + Upper(c.pattern) +
                         (c.pattern.find('.') == std::string::npos ? ".ZIP" : "") +
                         " in Textdateien.";
    EXPECT_EQ(r.out, Banner() + Lines({header, ""}) + Checked("Lese Datei " + order[0] + "...") +
                         Lines({announced, ""}) + Checked("Lese Datei " + order[1] + "...") +
                         Lines({announced, Text::kNotCreated}));
    EXPECT_EQ(ReadFile(dir / c.target), order[0]);  // the first export, whole
    std::vector<std::string> after = ListingOrder(dir.path());
    EXPECT_EQ(after.size(), 3u);  // the archives and the one export: nothing left beside them
  }
}

}  // namespace

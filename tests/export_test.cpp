// /W end to end where the test needs code: what a wildcard run that fails
// midway leaves, the failing archive chosen by its place in the listing. The
// rest of /W is cases/export.test and cases/export-params.test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

TEST(ExportWildcard, AFailureMidwayKeepsTheEarlierExports) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "K"});
  for (const char* n : {"X1.ZIP", "X2.ZIP", "X3.ZIP"}) WriteFile(dir / n, zip);
  std::vector<std::string> order = ListingOrder(dir.path());
  WriteFile(dir / order[1], "kein Archiv");
  RunResult r = RunMargino({"/W", "X?.ZIP"}, dir.path());
  EXPECT_EQ(r.code, 11);
  std::string first = order[0].substr(0, 2), second = order[1].substr(0, 2),
              third = order[2].substr(0, 2);
  EXPECT_EQ(r.out, Banner() +
                       Lines({"Schreibe die Kommentare der Files X?.ZIP in Textdateien.", ""}) +
                       Checked("Lese Datei " + order[0] + "...") +
                       Lines({"Schreibe Kommentar in Textdatei " + first + ".ANS!", "",
                              "Lese Datei " + order[1] + "...", Text::kNotAnArchive}));
  EXPECT_EQ(ReadFile(dir / (first + ".ANS")), "K");
  EXPECT_FALSE(FileExists(dir / (second + ".ANS")));
  EXPECT_FALSE(FileExists(dir / (third + ".ANS")));
}

}  // namespace

// /R end to end where the test needs code: what a wildcard run that fails
// midway leaves behind, the failing archive chosen by its place in the
// listing. The rest of /R is cases/remove.test and cases/remove-params.test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

// Three matches; the middle one in listing order fails. The ones before it
// have lost their comments, the one after it is untouched.
TEST(RemoveWildcard, AFailureMidwayKeepsEarlierChangesAndTouchesNothingLater) {
  for (const MidwayFailure& c : MidwayFailures()) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "Kommentar", .trailing = "t"});
    for (const char* n : {"X1.ZIP", "X2.ZIP", "X3.ZIP"}) WriteFile(dir / n, zip);
    std::vector<std::string> order = ListingOrder(dir.path());
    ASSERT_EQ(order.size(), 3u);
    std::string middle = dir / order[1];
    std::string middleBytes = c.readOnly ? zip : std::string("MZ not an archive");
    WriteFile(middle, middleBytes);
    if (c.readOnly) chmod(middle.c_str(), 0444);
    RunResult r = RunMargino({"/R", "X?.ZIP"}, dir.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, Banner() + Lines({"Löschen der Kommentare der Files X?.ZIP."}) +
                         Checked("Lösche Kommentar des Files " + order[0] + "...") +
                         Cp437("Lösche Kommentar des Files " + order[1] + "...") + "\r\n" +
                         Lines({c.message}));
    ExpectComment(zip, ReadFile(dir / order[0]), "");
    EXPECT_EQ(ReadFile(middle), middleBytes);
    EXPECT_EQ(ReadFile(dir / order[2]), zip);
  }
}

}  // namespace

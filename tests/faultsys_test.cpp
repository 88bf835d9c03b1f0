// The fault layer itself: it gives the table back however a test ends, it
// numbers the calls of one entry, and it reaches the calls beyond the files
// (the heap, the environment) that the program makes through the table.
#include "support/faultsys.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

TEST(FaultLayer, PutsTheTableBackHoweverTheTestEnds) {
  const SysTable before = Sys;
  try {
    FaultScope scope({.at = 1, .err = EIO, .call = "fsync"});
    EXPECT_NE(Sys.fsync, before.fsync);
    throw std::runtime_error("the test ends here");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Sys.fsync, before.fsync);
  EXPECT_EQ(Sys.open, before.open);
  TempDir dir;
  EXPECT_THROW(
      RunPieceInProcess([] { throw std::runtime_error("a piece that throws"); }, dir.path()),
      std::runtime_error);
  EXPECT_EQ(Sys.exit, before.exit);
  EXPECT_EQ(Sys.write, before.write);
}

// The real table names every entry: one forgotten would be a null call at
// the first use of that service.
TEST(FaultLayer, RealTableFillsEveryEntry) {
  static_assert(sizeof(SysTable) % sizeof(void (*)()) == 0, "the table holds pointers only");
  ResetSysTable();
  void (*entries[sizeof(SysTable) / sizeof(void (*)())])();
  memcpy(entries, &Sys, sizeof Sys);
  for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i)
    EXPECT_NE(entries[i], nullptr) << "entry " << i;
}

// A plan names an entry of the table or a plain form the layer logs
// (rename, unlink): a misspelt name would number no call at all and let
// the test that plans it pass without a fault.
TEST(FaultLayer, RefusesAPlanForNoSuchCall) {
  for (const char* call : {"fsnyc", "renameat", "console"})
    EXPECT_THROW(FaultScope({.at = 1, .err = EIO, .call = call}), std::logic_error) << call;
  for (const char* call : {"fsync", "rename", "unlink", "geteuid", "tcsetattr"})
    EXPECT_NO_THROW(FaultScope({.at = 1, .err = EIO, .call = call})) << call;
}

// A named plan fails the N-th call of its entry, whatever comes between.
TEST(FaultLayer, NumbersTheCallsOfTheNamedEntry) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "alt"}));
  WriteFile(dir / "K.TXT", "neu");
  std::vector<FaultCall> clean;
  {
    FaultScope scope;
    EXPECT_EQ(RunInProcess({"A", "K.TXT"}, dir.path()).code, 0);
    clean = scope.Calls();
  }
  long fsyncs = 0;
  for (const FaultCall& call : clean) fsyncs += call.name == "fsync";
  ASSERT_GE(fsyncs, 1);
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "alt"}));
  FaultScope scope({.at = fsyncs, .err = EIO, .call = "fsync"});
  InProcessResult r = RunInProcess({"A", "K.TXT"}, dir.path());
  EXPECT_EQ(r.code, 162) << r.out;
  EXPECT_EQ(scope.Hits(), 1);
  long seen = 0;
  for (const FaultCall& call : scope.Calls()) seen += call.name == "fsync";
  EXPECT_GE(seen, fsyncs) << "the failing fsync was not the last one counted";
}

// Out of memory while the directory is listed: the run ends with runtime
// error 203, not with "no matching files", and no archive is touched.
TEST(FaultLayer, ReachesTheHeap) {
  TempDir dir;
  std::vector<std::string> zips;
  for (const char* name : {"A.ZIP", "B.ZIP"}) {
    zips.push_back(BuildZip({.comment = std::string("Kommentar ") + name}));
    WriteFile(dir / name, zips.back());
  }
  FaultScope scope({.at = 1, .sticky = true, .call = "realloc"});
  InProcessResult r = RunInProcess({"/R", "*.ZIP"}, dir.path());
  EXPECT_GE(scope.Hits(), 1);
  EXPECT_EQ(r.code, 203) << r.out;
  EXPECT_NE(r.out.find("Runtime error 203 at 0001:0005."), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), zips[0]);
  EXPECT_EQ(ReadFile(dir / "B.ZIP"), zips[1]);
}

// An environment without a locale: the console speaks CP437, not UTF-8.
TEST(FaultLayer, ReachesTheEnvironment) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "x"}));
  const std::string utf8 =
                        "dr\xC3\xBC"
                        "cken",
                    cp437 =
                        "dr\x81"
                        "cken";
  InProcessResult plain = RunInProcess({"/V", "a"}, dir.path(), "xy", true);
  EXPECT_NE(plain.out.find(utf8), std::string::npos) << plain.out;
  FaultScope scope({.at = 1, .sticky = true, .call = "getenv"});
  InProcessResult r = RunInProcess({"/V", "a"}, dir.path(), "xy", true);
  EXPECT_GE(scope.Hits(), 1);
  EXPECT_NE(r.out.find(cp437), std::string::npos) << r.out;
}

}  // namespace

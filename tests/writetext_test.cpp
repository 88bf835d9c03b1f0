// Writing a comment from a text file where the test needs code: an exported
// comment written back, a text file that is a match itself, and the undo
// after a failing write. The rest is cases/writetext.test and
// cases/writetext-params.test; a wildcard run that fails midway is
// wildcardrun_test.cpp.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

// CR LF, a lone LF, NUL bytes and a final Ctrl-Z: all of it is comment.
const std::string kRawText("Zeile 1\r\nlone\nNUL\0\0 end\x1A", 24);

TEST(WriteSingle, AnExportedCommentImportsBackUnchanged) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = kRawText}));
  std::string b = BuildZip({.comment = "other"});
  WriteFile(dir / "B.ZIP", b);
  ASSERT_EQ(RunMargino({"/W", "A"}, dir.path()).code, 0);
  ASSERT_EQ(ReadFile(dir / "A.ANS"), kRawText);
  RunResult r = RunMargino({"B", "A.ANS"}, dir.path());
  EXPECT_EQ(r.code, 0);
  ExpectComment(b, ReadFile(dir / "B.ZIP"), kRawText);
}

TEST(WriteWildcard, ATextFileThatMatchesIsHandledAsAnArchive) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "alt"});
  WriteFile(dir / "A.ZIP", zip);
  WriteFile(dir / "K.TXT", "neuer Kommentar");
  std::string expected = Banner() + Lines({"Bearbeite die Files *.*."});
  for (const std::string& n : ListingOrder(dir.path())) {
    if (n == "A.ZIP") {
      expected += Checked("Schreibe Kommentar in A.ZIP...");
      continue;
    }
    expected += Lines({"Schreibe Kommentar in K.TXT...", Text::kNotAnArchive});
    break;
  }
  RunResult r = RunMargino({"*.*", "K.TXT"}, dir.path());
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(ReadFile(dir / "K.TXT"), "neuer Kommentar");
}

// The text file is opened read-only, and a FIFO at its name is refused at
// once (13) rather than waited on for a writer that never comes.
TEST(WriteSingle, AFifoAsTheTextFileIsRefusedWithoutWaiting) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "alt"});
  WriteFile(dir / "A.ZIP", zip);
  ASSERT_EQ(mkfifo((dir / "K.TXT").c_str(), 0644), 0);
  std::string out;
  int code = Shell("cd '" + dir.path() + "' && timeout 20 '" + MARGINO_BINARY +
                       "' A K.TXT </dev/null; echo \" rc=$?\"",
                   &out);
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find(Cp437(Text::kNoTextFile) + "\r\n rc=13"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
}

// Failing system calls during a write: the archive is byte-identical
// afterwards and the run ends with the runtime-error line of the step.
// The archive set of a write-fault case, and the bytes A.ZIP holds before.
std::string SetUpFaultArchives(const TempDir& dir) {
  std::string zip = BuildZip({.comment = "old comment", .trailing = "and stray bytes"});
  WriteFile(dir / "A.ZIP", zip);
  WriteFile(dir / "K.TXT", std::string(3000, 'n'));
  WriteFile(dir / "KURZ.TXT", std::string(40, 'k'));
  WriteFile(dir / "S.ZIP", BuildZip({.comment = std::string(3000, 's')}));
  return zip;
}

// The number among the pwrite calls of a clean run of `args` of the first
// one that writes more than a length field.
long FirstLongPwrite(const std::vector<std::string>& args) {
  TempDir dir;
  SetUpFaultArchives(dir);
  FaultScope scope;
  RunInProcess(args, dir.path());
  long n = 0;
  for (const FaultCall& call : scope.Calls()) {
    if (call.name != "pwrite") continue;
    ++n;
    if (call.bytes > 2) return n;
  }
  ADD_FAILURE() << "no long pwrite";
  return 1;
}

TEST(WriteFaults, EveryFailingStepIsUndone) {
  // A short write stores half of the first long write and the call for the
  // rest fails: a full disk accepting part of a write.
  const FaultPlan kShortWrite = {.shortIo = true, .call = "pwrite", .nextErr = ENOSPC};
  const FaultPlan kNoRoom = {.at = 1, .err = ENOSPC, .sticky = true, .call = "fallocate"};
  const FaultPlan kCutFails = {.at = 1, .err = EIO, .call = "ftruncate"};
  const FaultPlan kFlushFails = {.at = 1, .err = EIO, .call = "fsync"};
  struct Case {
    std::string what;
    std::vector<std::string> args;
    FaultPlan plan;  // a short write: `at` found by a clean run
    int code;
    std::string runtimeLine;
  };
  // K.TXT's 3000 bytes cross sector boundaries, so the undo record is the
  // first long write and the first flush; KURZ.TXT's 40 grow the end inside
  // one sector, and the new size is flushed before the write.
  const std::vector<Case> cases = {
      {"short write", {"A", "K.TXT"}, kShortWrite, 101, "Runtime error 101 at 0002:0044."},
      {"no room", {"A", "K.TXT"}, kNoRoom, 101, "Runtime error 101 at 0002:0040."},
      {"cut fails", {"A", "K.TXT"}, kCutFails, 162, "Runtime error 162 at 0002:0042."},
      {"flush fails", {"A", "K.TXT"}, kFlushFails, 162, "Runtime error 162 at 0002:0045."},
      {"inside a sector, short write",
       {"A", "KURZ.TXT"},
       kShortWrite,
       101,
       "Runtime error 101 at 0002:0041."},
      {"inside a sector, size flush fails",
       {"A", "KURZ.TXT"},
       kFlushFails,
       162,
       "Runtime error 162 at 0002:0040."},
      {"copy, short write", {"/C", "S", "A"}, kShortWrite, 101, "Runtime error 101 at 0002:0044."},
      {"remove, cut fails", {"/R", "A"}, kCutFails, 162, "Runtime error 162 at 0002:0051."},
      // The cut shortens the file, so the new length field is flushed before it.
      {"remove, flush fails", {"/R", "A"}, kFlushFails, 162, "Runtime error 162 at 0002:0056."},
  };
  for (const Case& c : cases) {
    FaultPlan plan = c.plan;
    if (plan.shortIo) plan.at = FirstLongPwrite(c.args);
    TempDir dir;
    std::string zip = SetUpFaultArchives(dir);
    InProcessResult r;
    long hits;
    {
      FaultScope scope(plan);
      r = RunInProcess(c.args, dir.path());
      hits = scope.Hits();
    }
    SCOPED_TRACE(c.what + " (" + FaultName(plan) + ")");
    EXPECT_GE(hits, plan.shortIo ? 2 : 1);
    EXPECT_EQ(r.code, c.code);
    ASSERT_GE(r.out.size(), c.runtimeLine.size() + 2);
    EXPECT_EQ(r.out.substr(r.out.size() - c.runtimeLine.size() - 2), c.runtimeLine + "\r\n");
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
  }
}

}  // namespace

// Writing a comment from a text file where the test needs code: an exported
// comment written back, what a wildcard run that fails midway leaves (the
// failing match chosen by its place in the listing), a text file that is a
// match itself, and the undo after a failing write. The rest is
// cases/writetext.test and cases/writetext-params.test.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "support/expect.h"
#include "support/inprocess.h"
#include "support/runner.h"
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

// The middle match in listing order fails: the ones before it have the new
// comment, the one after it is untouched.
TEST(WriteWildcard, AFailureMidwayKeepsEarlierChangesAndTouchesNothingLater) {
  for (const MidwayFailure& c : MidwayFailures()) {
    TempDir dir;
    Shell("mkdir '" + dir / "z" + "'");
    std::string zip = BuildZip({.comment = "alt"});
    for (const char* n : {"X1.ZIP", "X2.ZIP", "X3.ZIP"})
      WriteFile(dir / ("z/" + std::string(n)), zip);
    WriteFile(dir / "K.TXT", "neu");
    std::vector<std::string> order = ListingOrder(dir / "z");
    std::string middle = dir / ("z/" + order[1]);
    std::string middleBytes = c.readOnly ? zip : std::string("text, not an archive");
    WriteFile(middle, middleBytes);
    if (c.readOnly) chmod(middle.c_str(), 0444);
    RunResult r = RunMargino({"Z/X?.ZIP", "K.TXT"}, dir.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, Banner() + Lines({"Bearbeite die Files X?.ZIP."}) +
                         Checked("Schreibe Kommentar in " + order[0] + "...") +
                         Lines({"Schreibe Kommentar in " + order[1] + "...", c.message}));
    ExpectComment(zip, ReadFile(dir / ("z/" + order[0])), "neu");
    EXPECT_EQ(ReadFile(middle), middleBytes);
    EXPECT_EQ(ReadFile(dir / ("z/" + order[2])), zip);
  }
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
    expected += Lines({"Schreibe Kommentar in K.TXT...",
                       "Fehler: Datei ist kein ZIP-File bzw. die Datenstruktur wurde zerstört!"});
    break;
  }
  RunResult r = RunMargino({"*.*", "K.TXT"}, dir.path());
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(ReadFile(dir / "K.TXT"), "neuer Kommentar");
}

// Failing system calls during a write: the archive is byte-identical
// afterwards and the run ends with the runtime-error line of the step.
struct Fault {
  int calls = 0;  // calls seen of the faulty entry
  int err = ENOSPC;
  size_t minSize = 3;  // shorter writes (a length field alone) pass
};
Fault TheFault;

// The first write of at least minSize bytes stores half of them, the call
// for the rest fails: a full disk accepting part of a write.
ssize_t HalfThenFailPwrite(int fd, const void* buf, size_t n, off_t at) {
  if (TheFault.calls == 0 && n >= TheFault.minSize) {
    TheFault.calls = 1;
    return ::pwrite(fd, buf, n / 2, at);
  }
  if (TheFault.calls == 1) {
    TheFault.calls = 2;
    errno = TheFault.err;
    return -1;
  }
  return ::pwrite(fd, buf, n, at);
}

int FailingFallocate(int, off_t, off_t) {
  return TheFault.err;
}

int FailingFsyncOnce(int fd) {
  if (++TheFault.calls == 1) {
    errno = TheFault.err;
    return -1;
  }
  return ::fsync(fd);
}

int FailingFtruncateOnce(int fd, off_t size) {
  if (++TheFault.calls == 1) {
    errno = TheFault.err;
    return -1;
  }
  return ::ftruncate(fd, size);
}

class WriteFaults : public testing::Test {
 protected:
  void TearDown() override { ResetSysTable(); }
};

TEST_F(WriteFaults, EveryFailingStepIsUndone) {
  struct Case {
    std::string what;
    void (*arm)();
    std::vector<std::string> args;
    std::string runtimeLine;
  };
  const std::vector<Case> cases = {
      {"short write",
       [] { Sys.pwrite = HalfThenFailPwrite; },
       {"A", "K.TXT"},
       "Runtime error 101 at 0002:0041."},
      {"no room",
       [] { Sys.fallocate = FailingFallocate; },
       {"A", "K.TXT"},
       "Runtime error 101 at 0002:0040."},
      {"cut fails",
       [] { Sys.ftruncate = FailingFtruncateOnce; },
       {"A", "K.TXT"},
       "Runtime error 162 at 0002:0042."},
      {"flush fails",
       [] { Sys.fsync = FailingFsyncOnce; },
       {"A", "K.TXT"},
       "Runtime error 162 at 0002:0043."},
      {"copy, short write",
       [] { Sys.pwrite = HalfThenFailPwrite; },
       {"/C", "S", "A"},
       "Runtime error 101 at 0002:0041."},
      {"remove, cut fails",
       [] { Sys.ftruncate = FailingFtruncateOnce; },
       {"/R", "A"},
       "Runtime error 162 at 0002:0051."},
      // The cut shortens the file, so the new length field is flushed before it.
      {"remove, flush fails",
       [] { Sys.fsync = FailingFsyncOnce; },
       {"/R", "A"},
       "Runtime error 162 at 0002:0056."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "old comment", .trailing = "and stray bytes"});
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "K.TXT", std::string(3000, 'n'));
    WriteFile(dir / "S.ZIP", BuildZip({.comment = std::string(3000, 's')}));
    TheFault = Fault{};
    TheFault.err = c.what.find("fails") != std::string::npos ? EIO : ENOSPC;
    c.arm();
    InProcessResult r = RunInProcess(c.args, dir.path());
    ResetSysTable();
    if (c.what.find("no room") == std::string::npos) {
      EXPECT_GE(TheFault.calls, 1) << c.what;
    }
    EXPECT_EQ(r.code, c.runtimeLine.find(" 101 ") != std::string::npos ? 101 : 162) << c.what;
    ASSERT_GE(r.out.size(), c.runtimeLine.size() + 2) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - c.runtimeLine.size() - 2), c.runtimeLine + "\r\n")
        << c.what;
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip) << c.what;
  }
}

}  // namespace

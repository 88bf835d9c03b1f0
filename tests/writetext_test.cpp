// Writing a comment from a text file, end to end: the parameter checks, the
// console lines of single and wildcard runs with and without /V, the text
// file's limits, the archive's bytes after the write, what a wildcard run
// that fails midway leaves, and the undo after a failing write.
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

TEST(WriteSingle, TheArchiveGetsTheTextFileBytes) {
  struct Case {
    ZipLayout archive;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, kRawText},                                                  // no comment before
      {{.comment = std::string(100, 'o')}, "kurz!"},                   // shorter: cut behind
      {{.comment = "ten bytes."}, std::string(300, 'n')},              // grows by 290
      {{.comment = "alt", .trailing = "stray bytes"}, "x"},            // stray bytes gone
      {{.comment = std::string(9000, 'o')}, "over an oversized one"},  // never read without /V
      {{.comment = "a"}, std::string(8192, 'f')},                      // the largest text accepted
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string zip = BuildZip(c.archive);
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "K.TXT", c.text);
    RunResult r = RunMargino({"a", "k.txt"}, dir.path());
    EXPECT_EQ(r.code, 0) << c.text.size();
    EXPECT_EQ(r.out, Banner() + Checked("Schreibe Kommentar..."));
    ExpectComment(zip, ReadFile(dir / "A.ZIP"), c.text);
    EXPECT_EQ(ReadFile(dir / "K.TXT"), c.text);
  }
}

TEST(WriteSingle, TrailingViewShowsTheOldCommentFirst) {
  for (const char* view : {"/V", "/v"}) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "Alter Kommentar"});
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "K.TXT", "Neu\r\n");
    RunResult r = RunMargino({"A", "K.TXT", view}, dir.path(), {.input = " "});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Banner() + Lines({"Lese bestehenden Kommentar..."}) +
                         Cp437("Bitte eine Taste zum Anzeigen des alten Kommentars drücken...") +
                         "Alter Kommentar\r\n" + Lines({"Schreibe neuen Kommentar."}));
    ExpectComment(zip, ReadFile(dir / "A.ZIP"), "Neu\r\n");
  }
}

TEST(WriteSingle, TrailingViewWithoutOldComment) {
  TempDir dir;
  std::string zip = BuildZip({});
  WriteFile(dir / "A.ZIP", zip);
  WriteFile(dir / "K.TXT", "Neu");
  RunResult r = RunMargino({"A", "K.TXT", "/V"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Lines({"Lese bestehenden Kommentar...",
                                     "Fehler: Kein Kommentar gespeichert!", "",
                                     "Schreibe neuen Kommentar."}));
  ExpectComment(zip, ReadFile(dir / "A.ZIP"), "Neu");
}

TEST(WriteSingle, TrailingViewStopsAtAnOversizedOldComment) {
  TempDir dir;
  std::string zip = BuildZip({.comment = std::string(8193, 'o')});
  WriteFile(dir / "A.ZIP", zip);
  WriteFile(dir / "K.TXT", "Neu");
  RunResult r = RunMargino({"A", "K.TXT", "/V"}, dir.path());
  EXPECT_EQ(r.code, 15);
  EXPECT_EQ(r.out, Banner() + Lines({"Lese bestehenden Kommentar...",
                                     "Fehler: Gespeicherter Kommentar zu groß!"}));
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
}

// The text file's failures: where the message stands and that the archive
// stays as it was.
TEST(WriteSingle, TextFileFailures) {
  const std::string notFound =
      "\r\n" + Lines({"Fehler: Die Textdatei konnte nicht gefunden werden!"});
  const std::string tooBig =
      Lines({"Fehler: Kommentardatei zu groß zum einbinden! (Maximum: 8192 Bytes)"});
  struct Case {
    std::string setup;  // shell command in the directory
    std::vector<std::string> args;
    int code;
    std::string tail;  // after "Schreibe Kommentar..."
  };
  const std::vector<Case> cases = {
      {"true", {"A", "K.TXT"}, 13, notFound},
      {": > K.TXT", {"A", "K.TXT"}, 13, notFound},
      {"printf x > K.TXT && chmod 444 K.TXT", {"A", "K.TXT"}, 13, notFound},
      {"mkdir K.TXT", {"A", "K.TXT"}, 13, notFound},
      {"head -c 8193 /dev/zero > K.TXT", {"A", "K.TXT"}, 14, tooBig},
      {"head -c 70000 /dev/zero > K.TXT", {"A", "K.TXT"}, 14, tooBig},
      // two parameters: /V is the text file's name
      {"true", {"A.ZIP", "/V"}, 13, notFound},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "alt"});
    WriteFile(dir / "A.ZIP", zip);
    Shell("cd '" + dir.path() + "' && " + c.setup);
    RunResult r = RunMargino(c.args, dir.path());
    EXPECT_EQ(r.code, c.code) << c.setup;
    EXPECT_EQ(r.out, Banner() + "Schreibe Kommentar..." + c.tail) << c.setup;
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
  }
}

TEST(WriteSingle, TrailingViewPutsAnEmptyLineBeforeTheTextFileMessage) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "alt"}));
  RunResult r = RunMargino({"A", "K.TXT", "/V"}, dir.path());
  EXPECT_EQ(r.code, 13);
  EXPECT_EQ(r.out, Banner() + Lines({"Lese bestehenden Kommentar...", "",
                                     "Fehler: Die Textdatei konnte nicht gefunden werden!"}));
}

TEST(WriteSingle, AMissingArchiveComesBeforeAMissingTextFile) {
  TempDir dir;
  RunResult r = RunMargino({"A", "K.TXT"}, dir.path());
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.out, Banner() + Lines({"Schreibe Kommentar...",
                                     "Fehler: Die Zip-Datei wurde nicht gefunden!"}));
}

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

TEST(WriteWildcard, EveryMatchGetsTheSameComment) {
  TempDir dir;
  Shell("mkdir '" + dir / "sub" + "'");
  std::string a = BuildZip({.comment = std::string(500, 'a')});
  std::string b = BuildZip({.trailing = "stray"});
  WriteFile(dir / "sub/A.ZIP", a);
  WriteFile(dir / "sub/B.ZIP", b);
  WriteFile(dir / "K.TXT", kRawText);
  std::string expected = Banner() + Lines({"Bearbeite die Files *.ZIP."});
  for (const std::string& n : ListingOrder(dir / "sub"))
    expected += Checked("Schreibe Kommentar in " + n + "...");
  expected += Lines({"", "Keine weiteren Dateien gefunden!"});
  RunResult r = RunMargino({"sub/*", "k.txt"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  ExpectComment(a, ReadFile(dir / "sub/A.ZIP"), kRawText);
  ExpectComment(b, ReadFile(dir / "sub/B.ZIP"), kRawText);
}

TEST(WriteWildcard, TrailingViewShowsEachOldComment) {
  TempDir dir;
  std::string a = BuildZip({.comment = "Alt A"});
  std::string b = BuildZip({});
  std::string g = BuildZip({.comment = std::string(8193, 'g')});
  WriteFile(dir / "A.ZIP", a);
  WriteFile(dir / "B.ZIP", b);
  WriteFile(dir / "G.ZIP", g);
  WriteFile(dir / "K.TXT", "Neu");
  const std::string prompt = Cp437("Bitte eine Taste zum Anzeigen des alten Kommentars drücken...");
  std::string expected = Banner() + Lines({"Bearbeite die Files *.ZIP."});
  for (const std::string& n : ListingOrder(dir.path())) {
    if (n == "K.TXT") continue;
    expected += Lines({"", "Lese Kommentar aus " + n + "."});
    if (n == "A.ZIP") expected += prompt + "Alt A";
    if (n == "B.ZIP") expected += Lines({"Fehler: Kein Kommentar gespeichert!"});
    if (n == "G.ZIP") expected += Lines({"Fehler: Gespeicherter Kommentar zu groß!"}) + prompt;
    expected += Checked("Schreibe neuen Kommentar...");
  }
  expected += Lines({"", "Keine weiteren Dateien gefunden!"});
  RunResult r = RunMargino({"*.ZIP", "K.TXT", "/V"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  ExpectComment(a, ReadFile(dir / "A.ZIP"), "Neu");
  ExpectComment(b, ReadFile(dir / "B.ZIP"), "Neu");
  ExpectComment(g, ReadFile(dir / "G.ZIP"), "Neu");
}

TEST(WriteWildcard, TheTextFileIsLoadedBeforeAnyArchiveIsTouched) {
  struct Case {
    std::string setup;
    std::string pattern;
    int code;
    std::string out;  // after the banner
  };
  const std::vector<Case> cases = {
      {"true", "*.ZIP", 13,
       "\r\n" + Lines({"Fehler: Die Textdatei konnte nicht gefunden werden!"})},
      {": > K.TXT", "*.ZIP", 13,
       "\r\n" + Lines({"Fehler: Die Textdatei konnte nicht gefunden werden!"})},
      {"head -c 8193 /dev/zero > K.TXT", "*.ZIP", 14,
       Lines({"Fehler: Kommentardatei zu groß zum einbinden! (Maximum: 8192 Bytes)"})},
      // nothing matches: that comes first, even with the text file missing
      {"true", "*.ARJ", 17, Lines({"Fehler: Keine entsprechenden Dateien gefunden!"})},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "alt"});
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "B.ZIP", zip);
    Shell("cd '" + dir.path() + "' && " + c.setup);
    RunResult r = RunMargino({c.pattern, "K.TXT"}, dir.path());
    EXPECT_EQ(r.code, c.code) << c.setup;
    EXPECT_EQ(r.out, Banner() + c.out);
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
    EXPECT_EQ(ReadFile(dir / "B.ZIP"), zip);
  }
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

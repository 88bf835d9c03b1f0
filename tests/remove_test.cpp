// /R end to end: the parameter checks, the console lines of single and
// wildcard runs with and without /V, the archive's bytes after a removal, and
// what a wildcard run that fails midway leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

// After a removal: every byte up to the length field as before, the field
// 00 00, and the file ends right behind it (old comment and stray bytes gone).
void ExpectRemoved(const std::string& before, const std::string& after) {
  size_t eocd = size_t(EndRecordOffset(before));
  ASSERT_EQ(after.size(), eocd + 22);
  EXPECT_EQ(after.substr(0, eocd + 20), before.substr(0, eocd + 20));
  EXPECT_EQ(after.substr(eocd + 20), std::string("\0\0", 2));
}

TEST(RemoveSingle, CutsCommentAndStrayBytes) {
  struct Case {
    ZipLayout layout;
  };
  const std::vector<Case> cases = {
      {{.comment = "Hallo Welt\r\n"}},
      {{.comment = "Hallo", .trailing = "STRAY BYTES"}},
      {{.comment = "", .trailing = "stray behind an archive without comment"}},
      {{.comment = std::string(8192, 'x')}},
      // without /V the old comment is never read, so an oversized one goes silently
      {{.comment = std::string(9000, 'y')}},
      {{.comment = "12345", .fieldLen = 100}},  // a field that claims more than the file holds
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string zip = BuildZip(c.layout);
    WriteFile(dir / "A.ZIP", zip);
    RunResult r = RunMargino({"/R", "a"}, dir.path());
    EXPECT_EQ(r.code, 0) << c.layout.comment.size();
    EXPECT_EQ(r.out, Banner() + Checked("Lösche Kommentar aus A.ZIP..."));
    ExpectRemoved(zip, ReadFile(dir / "A.ZIP"));
  }
}

TEST(RemoveSingle, NamesTheArchiveWithItsDirectory) {
  TempDir dir;
  Shell("mkdir '" + dir / "sub" + "'");
  std::string zip = BuildZip({.comment = "x"});
  WriteFile(dir / "sub/Arch.zip", zip);
  RunResult r = RunMargino({"/R", "sub/arch"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Checked("Lösche Kommentar aus SUB/ARCH.ZIP..."));
  ExpectRemoved(zip, ReadFile(dir / "sub/Arch.zip"));
}

TEST(RemoveSingle, TrailingViewShowsTheOldCommentAfterAKey) {
  for (const char* view : {"/V", "/v"}) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "Alter\r\nKommentar", .trailing = "zz"});
    WriteFile(dir / "A.ZIP", zip);
    RunResult r = RunMargino({"/R", "A.ZIP", view}, dir.path(), {.input = "k"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Banner() + Lines({"Lese Kommentar A.ZIP..."}) +
                         Cp437("Bitte eine Taste zum Anzeigen des alten Kommentars drücken...") +
                         "Alter\r\nKommentar\r\n" + Lines({"Lösche Kommentar!"}));
    ExpectRemoved(zip, ReadFile(dir / "A.ZIP"));
  }
}

TEST(RemoveSingle, TrailingViewWithoutCommentStillCuts) {
  TempDir dir;
  std::string zip = BuildZip({.trailing = "stray"});
  WriteFile(dir / "A.ZIP", zip);
  RunResult r = RunMargino({"/R", "A", "/V"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            Banner() + Lines({"Lese Kommentar A.ZIP...", "Fehler: Kein Kommentar gespeichert!", "",
                              "Lösche Kommentar!"}));
  ExpectRemoved(zip, ReadFile(dir / "A.ZIP"));
}

TEST(RemoveSingle, TrailingViewStopsAtAnOversizedComment) {
  TempDir dir;
  std::string zip = BuildZip({.comment = std::string(8193, 'o')});
  WriteFile(dir / "A.ZIP", zip);
  RunResult r = RunMargino({"/R", "A", "/V"}, dir.path());
  EXPECT_EQ(r.code, 15);
  EXPECT_EQ(r.out, Banner() + Lines({"Lese Kommentar A.ZIP...",
                                     "Fehler: Gespeicherter Kommentar zu groß!"}));
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
}

TEST(RemoveSingle, FailuresOfTheArchiveLeaveItAsItWas) {
  struct Case {
    std::string bytes;  // empty: no file at all
    mode_t mode;
    int code;
    std::string message;
  };
  std::string zip = BuildZip({.comment = "c"});
  const std::vector<Case> cases = {
      {"", 0644, 10, "Fehler: Die Zip-Datei wurde nicht gefunden!"},
      {zip, 0444, 10, "Fehler: Die Zip-Datei wurde nicht gefunden!"},
      {"no archive at all", 0644, 11,
       "Fehler: Datei ist kein ZIP-File bzw. die Datenstruktur wurde zerstört!"},
      {"PK\x03\x04 but no end record anywhere", 0644, 12,
       "Fehler: Falsche Datenstruktur. Bitte DIZARI benutzen!"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.bytes.empty()) {
      WriteFile(dir / "A.ZIP", c.bytes);
      chmod((dir / "A.ZIP").c_str(), c.mode);
    }
    RunResult r = RunMargino({"/R", "A"}, dir.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out,
              Banner() + Cp437("Lösche Kommentar aus A.ZIP...") + "\r\n" + Lines({c.message}));
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadFile(dir / "A.ZIP"), c.bytes);
    }
  }
}

TEST(RemoveWildcard, RemovesEveryMatchInListingOrder) {
  TempDir dir;
  std::string a = BuildZip({.comment = "AAA", .trailing = "junk"});
  std::string b = BuildZip({.members = {{"B.TXT", "b"}}});
  WriteFile(dir / "A.ZIP", a);
  WriteFile(dir / "B.ZIP", b);
  WriteFile(dir / "C.TXT", "not matched");
  std::string expected = Banner() + Lines({"Löschen der Kommentare der Files *.ZIP."});
  for (const std::string& n : ListingOrder(dir.path()))
    if (n != "C.TXT") expected += Checked("Lösche Kommentar des Files " + n + "...");
  RunResult r = RunMargino({"/R", "*.zip"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  ExpectRemoved(a, ReadFile(dir / "A.ZIP"));
  ExpectRemoved(b, ReadFile(dir / "B.ZIP"));
  EXPECT_EQ(ReadFile(dir / "C.TXT"), "not matched");
}

TEST(RemoveWildcard, TrailingViewShowsEachOldComment) {
  TempDir dir;
  std::string a = BuildZip({.comment = "Kommentar A"});
  std::string b = BuildZip({});
  std::string big = BuildZip({.comment = std::string(8193, 'g')});
  WriteFile(dir / "A.ZIP", a);
  WriteFile(dir / "B.ZIP", b);
  WriteFile(dir / "G.ZIP", big);
  std::string expected = Banner() + Lines({"Löschen der Kommentare der Files *.ZIP."});
  for (const std::string& n : ListingOrder(dir.path())) {
    expected += Checked("Lese die Datei " + n + "...");
    if (n == "A.ZIP")
      expected +=
          Cp437("Bitte eine Taste zum Anzeigen des alten Kommentars drücken...") + "Kommentar A";
    if (n == "B.ZIP") expected += Lines({"Fehler: Kein Kommentar gespeichert!"});
    // oversized in a wildcard run: reported, nothing shown, removed all the same
    if (n == "G.ZIP")
      expected += Lines({"Fehler: Gespeicherter Kommentar zu groß!"}) +
                  Cp437("Bitte eine Taste zum Anzeigen des alten Kommentars drücken...");
    expected += Lines({"Lösche den Kommentar.", ""});
  }
  RunResult r = RunMargino({"/R", "*", "/V"}, dir.path(), {.input = "xy"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  ExpectRemoved(a, ReadFile(dir / "A.ZIP"));
  ExpectRemoved(b, ReadFile(dir / "B.ZIP"));
  ExpectRemoved(big, ReadFile(dir / "G.ZIP"));
}

TEST(RemoveWildcard, NoMatchEndsWith17) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "x"}));
  RunResult r = RunMargino({"/R", "*.ARJ"}, dir.path());
  EXPECT_EQ(r.code, 17);
  EXPECT_EQ(r.out, Banner() + Lines({"Fehler: Keine entsprechenden Files gefunden."}));
}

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
    ExpectRemoved(zip, ReadFile(dir / order[0]));
    EXPECT_EQ(ReadFile(middle), middleBytes);
    EXPECT_EQ(ReadFile(dir / order[2]), zip);
  }
}

TEST(RemoveWildcard, AMatchingDirectoryEndsTheRunWith10) {
  TempDir dir;
  Shell("mkdir '" + dir / "D.ZIP" + "'");
  RunResult r = RunMargino({"/R", "*.ZIP"}, dir.path());
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.out, Banner() + Lines({"Löschen der Kommentare der Files *.ZIP.",
                                     "Lösche Kommentar des Files D.ZIP...",
                                     "Fehler: Die Zip-Datei wurde nicht gefunden!"}));
}

}  // namespace

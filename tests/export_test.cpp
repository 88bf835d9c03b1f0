// /W end to end: the parameter checks, the export names, the exported bytes,
// single and wildcard runs with and without /V, export files that cannot be
// created, and an export file that would be the archive itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

// A comment whose bytes a careless export would change: CR LF, a lone LF, NUL
// bytes and a final Ctrl-Z, no line end at the end.
const std::string kRawComment("Zeile\r\nlone\nNUL\0\0 end\x1A", 22);

// The export name for each command line, and the exported bytes.
TEST(ExportSingle, WritesExactlyTheCommentUnderItsName) {
  struct Case {
    std::string archive;  // path of the archive below the directory
    std::vector<std::string> args;
    std::string outName;  // as announced and as created
  };
  const std::vector<Case> cases = {
      {"FOO.ZIP", {"/W", "FOO"}, "FOO.ANS"},
      {"FOO.ZIP", {"/w", "foo.zip"}, "FOO.ANS"},
      {"FOO.ZIP", {"/W", "FOO", "BAR"}, "BAR"},
      {"FOO.ZIP", {"/W", "FOO", "bar.txt"}, "BAR.TXT"},
      {"LONGARCHIVE.ZIP", {"/W", "LONGARCHIVE.ZIP"}, "LONGARCHIVE.ANS"},
      {"LONGARCHIVE.ZIP", {"/W", "longarchive"}, "LONGARCHIVE.ANS"},
      {"MAILBOX-1994.ZIP", {"/W", "mailbox-1994"}, "MAILBOX-1994.ANS"},
      {"sub/FOO.ZIP", {"/W", "sub/foo"}, "FOO.ANS"},  // into the current directory
      {"FOO.ARJ", {"/W", "foo.arj"}, "FOO.ANS"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Shell("mkdir '" + dir / "sub" + "'");
    std::string zip = BuildZip({.comment = kRawComment});
    WriteFile(dir / c.archive, zip);
    RunResult r = RunMargino(c.args, dir.path());
    EXPECT_EQ(r.code, 0) << c.outName;
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                         Lines({"Schreibe Kommentar in Textfile " + c.outName + "!"}));
    EXPECT_EQ(ReadFile(dir / c.outName), kRawComment);
    EXPECT_EQ(ReadFile(dir / c.archive), zip);
  }
}

TEST(ExportSingle, TrailingViewShowsTheCommentFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string outName;
  };
  const std::vector<Case> cases = {{{"/W", "FOO", "/V"}, "FOO.ANS"},
                                   {{"/W", "FOO", "/v"}, "FOO.ANS"},
                                   {{"/W", "FOO", "BAR", "/V"}, "BAR"},
                                   {{"/W", "FOO", "/V", "/V"}, "FOO.ANS"}};
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "FOO.ZIP", BuildZip({.comment = "Hallo\r\nWelt"}));
    RunResult r = RunMargino(c.args, dir.path(), {.input = "k"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                         Cp437("Bitte eine Taste zum Anzeigen des Kommentars drücken...") +
                         "Hallo\r\nWelt\r\n" +
                         Lines({"Schreibe Kommentar in Textfile " + c.outName + "!"}));
    EXPECT_EQ(ReadFile(dir / c.outName), "Hallo\r\nWelt");
  }
}

TEST(ExportSingle, ReplacesALongerFileWhateverItsCase) {
  TempDir dir;
  WriteFile(dir / "FOO.ZIP", BuildZip({.comment = "kurz"}));
  WriteFile(dir / "foo.ans", std::string(5000, 'L'));
  RunResult r = RunMargino({"/W", "FOO"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ReadFile(dir / "foo.ans"), "kurz");
  EXPECT_FALSE(FileExists(dir / "FOO.ANS"));
}

TEST(ExportSingle, NoCommentEndsWith18AndTouchesNoFile) {
  TempDir dir;
  WriteFile(dir / "FOO.ZIP", BuildZip({}));
  WriteFile(dir / "FOO.ANS", "kept");
  WriteFile(dir / "B.ZIP", BuildZip({}));
  for (const char* name : {"FOO", "B"}) {
    RunResult r = RunMargino({"/W", name}, dir.path());
    EXPECT_EQ(r.code, 18);
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                         Lines({"Fehler: Kein Kommentar gespeichert!"}));
  }
  EXPECT_EQ(ReadFile(dir / "FOO.ANS"), "kept");
  EXPECT_FALSE(FileExists(dir / "B.ANS"));
}

TEST(ExportSingle, OversizedCommentEndsWith15) {
  TempDir dir;
  WriteFile(dir / "FOO.ZIP", BuildZip({.comment = std::string(8193, 'o')}));
  RunResult r = RunMargino({"/W", "FOO"}, dir.path());
  EXPECT_EQ(r.code, 15);
  EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                       Lines({"Fehler: Gespeicherter Kommentar zu groß!"}));
  EXPECT_FALSE(FileExists(dir / "FOO.ANS"));
}

TEST(ExportSingle, ReadOnlyArchiveEndsWith10) {
  TempDir dir;
  WriteFile(dir / "FOO.ZIP", BuildZip({.comment = "c"}));
  chmod((dir / "FOO.ZIP").c_str(), 0444);
  RunResult r = RunMargino({"/W", "FOO"}, dir.path());
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.out,
            Banner() + Lines({"Lese Kommentar...", "Fehler: Die Zip-Datei wurde nicht gefunden!"}));
  EXPECT_FALSE(FileExists(dir / "FOO.ANS"));
}

// An export file that cannot be created: 16, and what stood there stays.
TEST(ExportSingle, UncreatableExportFileEndsWith16) {
  struct Case {
    std::string outArg;
    std::string setup;  // shell command run in the directory first
  };
  const std::vector<Case> cases = {
      {"RO.TXT", "printf 'old bytes' > RO.TXT && chmod 444 RO.TXT"},
      {"ADIR", "mkdir ADIR"},
      {"NODIR/X.TXT", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "FOO.ZIP", BuildZip({.comment = "c"}));
    if (!c.setup.empty()) Shell("cd '" + dir.path() + "' && " + c.setup);
    RunResult r = RunMargino({"/W", "FOO", c.outArg}, dir.path());
    EXPECT_EQ(r.code, 16) << c.outArg;
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                         Lines({"Schreibe Kommentar in Textfile " + c.outArg + "!",
                                "Fehler: Datei konnte nicht korrekt angelegt werden!"}));
    if (c.outArg == "RO.TXT") {
      EXPECT_EQ(ReadFile(dir / "RO.TXT"), "old bytes");
    }
  }
}

// Creating the export file would empty the archive being read: refused by
// the file's identity, whatever name spells it.
TEST(ExportSingle, RefusesToExportIntoTheArchiveItself) {
  struct Case {
    std::string archive;
    std::vector<std::string> args;
    std::string announced;
  };
  const std::vector<Case> cases = {
      {"X.ANS", {"/W", "X.ANS"}, "X.ANS"},                   // default name is the archive
      {"A.ZIP", {"/W", "A", "a.zip"}, "A.ZIP"},              // explicit name
      {"Arc.zip", {"/W", "arc", "./ARC.ZIP"}, "./ARC.ZIP"},  // another spelling and case
      {"Arc.zip", {"/W", "arc", "LINK"}, "LINK"},            // a hard link to it
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string zip = BuildZip({.comment = "wertvoll"});
    WriteFile(dir / c.archive, zip);
    Shell("ln '" + dir / c.archive + "' '" + dir / "LINK" + "'");
    RunResult r = RunMargino(c.args, dir.path());
    EXPECT_EQ(r.code, 16) << c.announced;
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                         Lines({"Schreibe Kommentar in Textfile " + c.announced + "!",
                                "Fehler: Datei konnte nicht korrekt angelegt werden!"}));
    EXPECT_EQ(ReadFile(dir / c.archive), zip);
  }
}

TEST(ExportWildcard, RefusesToExportAnAnsArchiveIntoItself) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "wertvoll"});
  WriteFile(dir / "X.ANS", zip);
  RunResult r = RunMargino({"/W", "*.ANS"}, dir.path());
  EXPECT_EQ(r.code, 16);
  EXPECT_EQ(r.out, Banner() +
                       Lines({"Schreibe die Kommentare der Files *.ANS in Textdateien.", ""}) +
                       Checked("Lese Datei X.ANS...") +
                       Lines({"Schreibe Kommentar in Textdatei X.ANS!",
                              "Fehler: Datei konnte nicht korrekt angelegt werden!"}));
  EXPECT_EQ(ReadFile(dir / "X.ANS"), zip);
}

TEST(ExportWildcard, ExportsEachCommentAndSkipsArchivesWithout) {
  for (bool view : {false, true}) {
    TempDir dir;
    Shell("mkdir '" + dir / "sub" + "'");
    WriteFile(dir / "sub/A.ZIP", BuildZip({.comment = kRawComment}));
    WriteFile(dir / "sub/B.ZIP", BuildZip({}));
    std::string expected =
        Banner() + Lines({"Schreibe die Kommentare der Files *.ZIP in Textdateien."});
    for (const std::string& n : ListingOrder(dir / "sub")) {
      expected += "\r\n" + Checked("Lese Datei " + n + "...");
      if (n == "B.ZIP") {
        expected += Lines({"Fehler: Kein Kommentar gespeichert!"});
        continue;
      }
      // the comment shows with its control bytes as the console writes them
      if (view)
        expected += Cp437("Bitte eine Taste zum Anzeigen des Kommentars drücken...") +
                    "Zeile\r\nlone\nNUL   end?\r\n";
      expected += Lines({"Schreibe Kommentar in Textdatei A.ANS!"});
    }
    expected += Lines({"Keine weiteren Dateien gefunden!"});
    std::vector<std::string> args = {"/W", "SUB/*.ZIP"};
    if (view) args.push_back("/V");
    RunResult r = RunMargino(args, dir.path(), {.input = "k"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(ReadFile(dir / "A.ANS"), kRawComment);
    EXPECT_FALSE(FileExists(dir / "B.ANS"));
    EXPECT_FALSE(FileExists(dir / "sub/A.ANS"));
  }
}

// Names that share their first 8 characters (or more) each export into a
// file of their own, named with the whole name part.
TEST(ExportWildcard, EveryArchiveGetsItsOwnExportFile) {
  TempDir dir;
  WriteFile(dir / "mailbox-1994.zip", BuildZip({.comment = "first, and longer"}));
  WriteFile(dir / "mailbox-1995.zip", BuildZip({.comment = "second"}));
  std::vector<std::string> order = ListingOrder(dir.path());
  std::string expected =
      Banner() + Lines({"Schreibe die Kommentare der Files MAILBOX-*.ZIP in Textdateien."});
  for (const std::string& n : order)
    expected += "\r\n" + Checked("Lese Datei " + n + "...") +
                Lines({"Schreibe Kommentar in Textdatei " + n.substr(0, 12) + ".ANS!"});
  expected += Lines({"Keine weiteren Dateien gefunden!"});
  RunResult r = RunMargino({"/W", "mailbox-*"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(ReadFile(dir / "mailbox-1994.ANS"), "first, and longer");
  EXPECT_EQ(ReadFile(dir / "mailbox-1995.ANS"), "second");
}

// An oversized comment in a wildcard run gives an empty export file, never
// bytes of the archive exported before it.
TEST(ExportWildcard, OversizedCommentGivesAnEmptyFile) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "stale bytes"}));
  WriteFile(dir / "G.ZIP", BuildZip({.comment = std::string(8193, 'g')}));
  WriteFile(dir / "G.ANS", "old");
  std::string expected =
      Banner() + Lines({"Schreibe die Kommentare der Files *.ZIP in Textdateien."});
  for (const std::string& n : ListingOrder(dir.path())) {
    if (n == "G.ANS") continue;
    expected += "\r\n" + Checked("Lese Datei " + n + "...");
    if (n == "G.ZIP") expected += Lines({"Fehler: Gespeicherter Kommentar zu groß!"});
    expected += Lines({"Schreibe Kommentar in Textdatei " + n.substr(0, 1) + ".ANS!"});
  }
  expected += Lines({"Keine weiteren Dateien gefunden!"});
  RunResult r = RunMargino({"/W", "*.ZIP"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(ReadFile(dir / "A.ANS"), "stale bytes");
  EXPECT_EQ(ReadFile(dir / "G.ANS"), "");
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
  EXPECT_EQ(
      r.out,
      Banner() + Lines({"Schreibe die Kommentare der Files X?.ZIP in Textdateien.", ""}) +
          Checked("Lese Datei " + order[0] + "...") +
          Lines({"Schreibe Kommentar in Textdatei " + first + ".ANS!", "",
                 "Lese Datei " + order[1] + "...", "Fehler: Die Zip-Datei wurde nicht gefunden!"}));
  EXPECT_EQ(ReadFile(dir / (first + ".ANS")), "K");
  EXPECT_FALSE(FileExists(dir / (second + ".ANS")));
  EXPECT_FALSE(FileExists(dir / (third + ".ANS")));
}

}  // namespace

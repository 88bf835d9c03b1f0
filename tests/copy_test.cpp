// /C end to end: the parameter checks, the console lines with and without
// /V, the target's bytes after the copy, and that the source is never changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

// Each case runs without /V, so no key input is given and the console shows just the two progress
// lines. The cases differ in how the old comment's length relates to the new one, since the target
// must shrink, grow or gain a comment accordingly.
TEST(Copy, PutsTheSourceCommentIntoTheTarget) {
  struct Case {
    std::string sourceComment;
    ZipLayout target;
  };
  // 8192 bytes is the longest comment that gets copied; 8193 ends with code 15 in
  // SourceFailuresComeBeforeTheTargetIsOpened. The last case passes the length 8 explicitly (N, U,
  // L, NUL, a, n, d, 0x1A), because a plain literal would stop at the NUL and test just three
  // bytes.
  const std::vector<Case> cases = {
      {"Neuer Kommentar\r\n", {.members = {{"B.TXT", "b"}}}},  // target without comment
      {"kurz", {.comment = std::string(300, 'L')}},            // longer old comment: cut behind
      {std::string(300, 'n'), {.comment = "ten bytes."}},      // grows by 290
      {"x", {.comment = "old", .trailing = "stray bytes"}},   {std::string(8192, 'f'), {}},
      {std::string("NUL\0and\x1A", 8), {.comment = "o"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The stray bytes sit behind the source's comment. They must not travel along, so the copy has
    // to go by the comment's stored length and not by the end of the file.
    std::string a = BuildZip({.comment = c.sourceComment, .trailing = "src-stray"});
    std::string b = BuildZip(c.target);
    WriteFile(dir / "A.ZIP", a);
    WriteFile(dir / "B.ZIP", b);
    // The typed names differ from the files in case, and "a" also lacks the extension, so each run
    // covers the name look-up too.
    RunResult r = RunMargino({"/C", "a", "b.zip"}, dir.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") + Checked("Kopiere Kommentar..."));
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), a);
    ExpectComment(b, ReadFile(dir / "B.ZIP"), c.sourceComment);
  }
}

// One key is enough here, where a plain /V run waits for a second one at its end prompt. The
// comment has no line end of its own, so the \r\n after "Zeile 2" comes from the program.
TEST(Copy, TrailingViewShowsTheCommentAfterAKey) {
  for (const char* view : {"/V", "/v"}) {
    TempDir dir;
    std::string a = BuildZip({.comment = "Zeile 1\r\nZeile 2"});
    std::string b = BuildZip({});
    WriteFile(dir / "A.ZIP", a);
    WriteFile(dir / "B.ZIP", b);
    RunResult r = RunMargino({"/C", "A", "B", view}, dir.path(), {.input = "q"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") +
                         Cp437("Bitte eine Taste zum Anzeigen des Kommentars drücken...") +
                         "Zeile 1\r\nZeile 2\r\n" + Checked("Kopiere Kommentar..."));
    ExpectComment(b, ReadFile(dir / "B.ZIP"), "Zeile 1\r\nZeile 2");
  }
}

// Both names lead to the same file, so the comment must be read completely before the target is
// written. Comparing the whole file shows that nothing else moved either.
TEST(Copy, IntoItselfKeepsTheComment) {
  TempDir dir;
  std::string a = BuildZip({.comment = "bleibt"});
  WriteFile(dir / "A.ZIP", a);
  RunResult r = RunMargino({"/C", "A", "a.zip"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Checked("Lese Kommentar...") + Checked("Kopiere Kommentar..."));
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), a);
}

// /V counts as the view option only in fourth place. As the third parameter it is looked up as an
// archive, which fails with 10 after the source was already read.
TEST(Copy, ThreeParametersTakeSlashVAsTheTargetName) {
  TempDir dir;
  std::string a = BuildZip({.comment = "c"});
  WriteFile(dir / "A.ZIP", a);
  RunResult r = RunMargino({"/C", "A", "/V"}, dir.path());
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.out,
            Banner() + Checked("Lese Kommentar...") +
                Lines({"Kopiere Kommentar...", "Fehler: Die Zip-Datei wurde nicht gefunden!"}));
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), a);
}

// B.ZIP is valid in each case, so the code can come only from the source, and "Kopiere
// Kommentar..." must not appear.
TEST(Copy, SourceFailuresComeBeforeTheTargetIsOpened) {
  struct Case {
    ZipLayout source;
    mode_t mode;
    int code;
    std::string out;  // after the banner, UTF-8 lines
  };
  const std::vector<Case> cases = {
      {{}, 0644, 18, Checked("Lese Kommentar...") + Lines({"Fehler: Kein Kommentar gespeichert!"})},
      {{.comment = std::string(8193, 'o')},
       0644,
       15,
       Checked("Lese Kommentar...") + Lines({"Fehler: Gespeicherter Kommentar zu groß!"})},
      // every archive is opened for writing, so a read-only source ends the run
      {{.comment = "c"},
       0444,
       10,
       Lines({"Lese Kommentar...", "Fehler: Die Zip-Datei wurde nicht gefunden!"})},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string a = BuildZip(c.source);
    std::string b = BuildZip({.comment = "target"});
    WriteFile(dir / "A.ZIP", a);
    WriteFile(dir / "B.ZIP", b);
    // The mode is set after the bytes are written, as a 0444 file could not be filled afterwards.
    chmod((dir / "A.ZIP").c_str(), c.mode);
    RunResult r = RunMargino({"/C", "A", "B"}, dir.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, Banner() + c.out);
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), a);
    EXPECT_EQ(ReadFile(dir / "B.ZIP"), b);
  }
}

// The source is good here, so its line is checked off, while the copy line stays unchecked and is
// followed by the error.
TEST(Copy, TargetFailuresLeaveBothArchives) {
  struct Case {
    std::string target;  // empty: no target file
    mode_t mode;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", 0644, 10, "Fehler: Die Zip-Datei wurde nicht gefunden!"},
      {BuildZip({.comment = "t"}), 0444, 10, "Fehler: Die Zip-Datei wurde nicht gefunden!"},
      {"plain text", 0644, 11,
       "Fehler: Datei ist kein ZIP-File bzw. die Datenstruktur wurde zerstört!"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string a = BuildZip({.comment = "Quelle"});
    WriteFile(dir / "A.ZIP", a);
    if (!c.target.empty()) {
      WriteFile(dir / "B.ZIP", c.target);
      chmod((dir / "B.ZIP").c_str(), c.mode);
    }
    RunResult r = RunMargino({"/C", "A", "B"}, dir.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out,
              Banner() + Checked("Lese Kommentar...") + Lines({"Kopiere Kommentar...", c.message}));
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), a);
    if (!c.target.empty()) {
      EXPECT_EQ(ReadFile(dir / "B.ZIP"), c.target);
    }
  }
}

}  // namespace

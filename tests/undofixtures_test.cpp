// Archives that end in an undo record, kept as fixtures (how each was made:
// tests/fixtures/undo-fixtures.py), on the real binary: every reading
// operation (/V, /A, /W, /C from it) leaves the file byte for byte and gives
// the comment the record's rules give (the old end where the record counts,
// else the comment the length field names); every change leaves an archive
// that unzip -t and Python's zipfile accept, holding the new comment and
// nothing behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(MARGINO_SOURCE_DIR) + "/tests/fixtures/" + name);
}

// The last end-record signature: in each fixture the archive's own, since
// none stands behind it.
size_t EndOf(const std::string& zip) {
  return zip.rfind(std::string("PK\x05\x06", 4));
}

// The comment the length field names, as unzip -z shows it.
std::string OwnComment(const std::string& zip) {
  size_t end = EndOf(zip);
  size_t len = static_cast<unsigned char>(zip[end + 20]) + 256u * uint8_t(zip[end + 21]);
  return zip.substr(end + 22, len);
}

// What /V shows of an ordinary archive whose comment is `comment`.
std::string AsShown(const std::string& comment) {
  TempDir dir;
  WriteFile(dir / "P.ZIP", BuildZip({.comment = comment}));
  return ShownBy(RunMargino({"/V", "P"}, dir.path(), {.input = "xy"}).out);
}

struct UndoFixture {
  const char* file;
  std::string comment;  // what a read gives
};

std::vector<UndoFixture> Fixtures() {
  const std::string hidden =
      "Versteckter Text, den nur das alte Ende zeigt: " + std::string(100, 'x');
  return {
      // A genuine change cut off between its write and its cut: the old end.
      {"GENUINE.ZIP", "alter Kommentar\r\n"},
      // A record no change would have written (its write cannot tear).
      {"HIDDEN.ZIP", OwnComment(Fixture("HIDDEN.ZIP"))},
      // Every number agrees: as a genuine record, it gives the old end.
      {"HIDDEN4K.ZIP", hidden},
      // Its old end would hold a second end record behind the one found.
      {"SECONDEND.ZIP", "neuer Kommentar"},
      // Its old comment would run past its old size.
      {"SELFLEN.ZIP", OwnComment(Fixture("SELFLEN.ZIP"))},
      // A genuine record at the end of a comment that reaches exactly there.
      {"INCOMMENT.ZIP", OwnComment(Fixture("INCOMMENT.ZIP"))},
  };
}

TEST(UndoFixtures, AReadWritesNothingAndShowsWhatTheRecordAllows) {
  for (const UndoFixture& f : Fixtures()) {
    SCOPED_TRACE(f.file);
    const std::string bytes = Fixture(f.file);
    TempDir dir;
    WriteFile(dir / "A.ZIP", bytes);
    ExpectReadersAccept(dir / "A.ZIP", OwnComment(bytes));

    RunResult v = RunMargino({"/V", "A"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(v.code, 0) << v.out;
    EXPECT_EQ(ShownBy(v.out), AsShown(f.comment));
    RunResult a = RunMargino({"/A", "A"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(a.code, 0) << a.out;
    EXPECT_NE(a.out.find(f.comment.substr(0, 15)), std::string::npos) << a.out;
    RunResult w = RunMargino({"/W", "A", "OUT.ANS"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(w.code, 0) << w.out;
    EXPECT_EQ(ReadFile(dir / "OUT.ANS"), f.comment);
    const std::string target = BuildZip({.comment = "Ziel"});
    WriteFile(dir / "B.ZIP", target);
    RunResult c = RunMargino({"/C", "A", "B"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(c.code, 0) << c.out;
    EXPECT_EQ(CommentOf(ReadFile(dir / "B.ZIP")), f.comment);
    EXPECT_TRUE(ReadFile(dir / "A.ZIP") == bytes) << "a read changed the archive";
  }
}

TEST(UndoFixtures, AChangeLeavesAnArchiveTheReadersAcceptWithTheNewComment) {
  const struct {
    std::vector<std::string> args;
    std::string comment;
  } changes[] = {
      {{"A", "NEU.TXT"}, "ein neuer Kommentar\r\n"},
      {{"A", "NEU.TXT", "/V"}, "ein neuer Kommentar\r\n"},
      {{"/R", "A"}, ""},
      {{"/C", "B", "A"}, "Quelle"},
  };
  for (const UndoFixture& f : Fixtures()) {
    const std::string bytes = Fixture(f.file);
    const size_t field = EndOf(bytes) + 20;
    for (const auto& ch : changes) {
      SCOPED_TRACE(std::string(f.file) + ": " + ch.args[0] + " " + ch.args[1]);
      TempDir dir;
      WriteFile(dir / "A.ZIP", bytes);
      WriteFile(dir / "B.ZIP", BuildZip({.comment = "Quelle"}));
      WriteFile(dir / "NEU.TXT", "ein neuer Kommentar\r\n");
      RunResult r = RunMargino(ch.args, dir.path(), {.input = "xyz"});
      EXPECT_EQ(r.code, 0) << r.out;
      // A trailing /V shows the comment the change replaces: the one a read gives.
      if (ch.args.back() == "/V") {
        EXPECT_NE(r.out.find(Cp437(Text::kOldPrompt) + AsShown(f.comment)), std::string::npos);
      }
      std::string after = ReadFile(dir / "A.ZIP");
      EXPECT_TRUE(after == bytes.substr(0, field) + Le16(uint16_t(ch.comment.size())) + ch.comment)
          << "not the old archive with the new comment";
      ExpectReadersAccept(dir / "A.ZIP", ch.comment);
    }
  }
}

}  // namespace

// /A: the dialogue, checks and exit codes of /V, each comment drawn as ANSI
// art. The sample archive's piece is compared cell by cell with the golden
// cells its script drew, on a pipe, and on the screen of tmux with its colours;
// NO_COLOR, TERM=dumb and a pipe get the same rows without colours, and a
// hostile comment reaches the terminal only through the program's own
// colour sequences.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/inprocess.h"
#include "support/pty.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/tmux.h"
#include "support/zipbuilder.h"
#include "transfer/ansiart.h"

namespace {

const std::string kSample = std::string(MARGINO_SOURCE_DIR) + "/samples/ART.ZIP";
const std::string kGolden = std::string(MARGINO_SOURCE_DIR) + "/tests/golden/art.cells";
const int kGoldenRows = 20;
const std::string kSauceLine = "Abend über der Mailbox von kai / Margino-Entwickler";
const std::string kReading = Text::kReadingFile + "\r\n";
const std::string kShowPrompt = "Bitte eine Taste zum Anzeigen des Comment-Screens drücken...\r\n";
const std::string kEndPrompt = Text::kEndPrompt + "\r\n";

ArtScreen Screen;

struct Cell {
  unsigned char glyph, fg, bg;
  bool blink = false;
};

std::vector<std::vector<Cell>> GoldenRows() {
  std::string data = ReadFile(kGolden);
  std::vector<std::vector<Cell>> rows;
  for (size_t at = 0; at + 3 * kArtColumns <= data.size(); at += 3 * kArtColumns) {
    std::vector<Cell> row;
    for (int c = 0; c < kArtColumns; ++c)
      row.push_back({static_cast<unsigned char>(data[at + 3 * c]),
                     static_cast<unsigned char>(data[at + 3 * c + 1]),
                     static_cast<unsigned char>(data[at + 3 * c + 2])});
    rows.push_back(row);
  }
  return rows;
}

bool Blank(const Cell& c) {
  return c.glyph == ' ' || c.glyph == 0 || c.glyph == 255;
}

// A golden row as a pipe gets it in the C locale: the glyphs up to the last
// one that shows.
std::string PlainRow(const std::vector<Cell>& row) {
  size_t n = row.size();
  while (n > 0 && Blank(row[n - 1]) && row[n - 1].bg == 0) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char(row[i].glyph);
  return s;
}

// The cells of a screen that tmux printed with its colours (capture-pane -e):
// glyphs back in CP437, colours and blink from its SGR sequences (light grey
// on black where it names none), which name only changes, also from row to
// row.
std::vector<std::vector<Cell>> CellsOfCapture(const std::string& screen) {
  std::vector<std::vector<Cell>> rows;
  unsigned char fg = 7, bg = 0;
  bool blink = false;
  for (const std::string& line : ScreenRows(screen)) {
    std::vector<Cell> row;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find('m', i);
        std::vector<int> p;
        std::string body = line.substr(i + 2, end - i - 2);
        for (size_t at = 0; at <= body.size();) {
          size_t semi = body.find(';', at);
          if (semi == std::string::npos) semi = body.size();
          p.push_back(atoi(body.substr(at, semi - at).c_str()));
          at = semi + 1;
        }
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0) fg = 7, bg = 0, blink = false;
          if (v == 5 || v == 25) blink = v == 5;
          if (v >= 30 && v <= 37) fg = static_cast<unsigned char>(v - 30);
          if (v >= 90 && v <= 97) fg = static_cast<unsigned char>(v - 90 + 8);
          if (v >= 40 && v <= 47) bg = static_cast<unsigned char>(v - 40);
          if (v >= 100 && v <= 107) bg = static_cast<unsigned char>(v - 100 + 8);
          if (v == 39) fg = 7;
          if (v == 49) bg = 0;
          if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? fg : bg) = static_cast<unsigned char>(p[k + 2] & 15);
            k += 2;
          }
        }
        i = end + 1;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(line[i]);
      size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      std::string glyph = Cp437(line.substr(i, n));
      row.push_back({static_cast<unsigned char>(glyph[0]), fg, bg, blink});
      i += n;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The sample's piece gives exactly the cells its script drew.
TEST(ArtView, SampleMatchesTheGoldenCells) {
  std::string comment = CommentOf(ReadFile(kSample));
  ASSERT_GT(comment.size(), 1000u);
  RenderArt(reinterpret_cast<const unsigned char*>(comment.data()),
            static_cast<unsigned>(comment.size()), &Screen);
  std::vector<std::vector<Cell>> golden = GoldenRows();
  ASSERT_EQ(golden.size(), size_t(kGoldenRows));
  EXPECT_EQ(Screen.rows, kGoldenRows);
  for (int r = 0; r < kGoldenRows; ++r) {
    for (int c = 0; c < kArtColumns; ++c) {
      const ScreenCell& got = Screen.cells[r][c];
      const Cell& want = golden[size_t(r)][size_t(c)];
      ASSERT_EQ(got.glyph, want.glyph) << r << "," << c;
      ASSERT_EQ(got.fg, want.fg) << r << "," << c;
      ASSERT_EQ(got.bg, want.bg) << r << "," << c;
    }
  }
  EXPECT_STREQ(Screen.title, Cp437("Abend über der Mailbox").c_str());
  EXPECT_STREQ(Screen.author, "kai");
  EXPECT_STREQ(Screen.group, "Margino-Entwickler");
}

// On a pipe: the dialogue of /V, the rows without any escape sequence, the
// SAUCE line below them.
TEST(ArtView, PipeGetsTheRowsWithoutColours) {
  TempDir dir;
  WriteFile(dir / "ART.ZIP", ReadFile(kSample));
  std::string rows;
  for (const auto& row : GoldenRows()) rows += PlainRow(row) + "\r\n";
  for (const char* option : {"/A", "/a"}) {
    RunResult r = RunMargino({option, "art"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Banner() + Cp437(kReading + kShowPrompt) + rows + Cp437(kSauceLine) + "\r\n" +
                         Cp437(kEndPrompt));
  }
}

// Everything but the drawing is /V's: messages, prompts and exit codes, for
// a single archive and a wildcard run. For a comment of plain lines the
// drawing is the same too.
TEST(ArtView, DialogueAndExitCodesOfView) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\r\nWelt"}));
  WriteFile(dir / "B.ZIP", BuildZip({}));
  WriteFile(dir / "BIG.ZIP", BuildZip({.comment = "x", .fieldLen = 9000}));
  WriteFile(dir / "C.ZIP", BuildZip({.comment = "C"}));
  WriteFile(dir / "NOZIP.ZIP", "kein Archiv");
  ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
  WriteFile(dir / "SUB/D.ZIP", BuildZip({.comment = "unten"}));
  WriteFile(dir / "SUB/E.ZIP", BuildZip({.comment = "E", .fieldLen = 100}));
  const std::vector<std::vector<std::string>> runs = {
      {},        {"a"},      {"b"},       {"big"},   {"missing"},
      {"nozip"}, {"a", "b"}, {"a", "/V"}, {"*"},     {"[a-c]*"},
      {"x*"},    {"SUB/d"},  {"SUB/e"},   {"SUB/*"}, {"a", "b", "c", "d", "e", "f", "g", "h"},
  };
  for (const auto& rest : runs) {
    std::vector<std::string> view{"/V"}, art{"/A"};
    view.insert(view.end(), rest.begin(), rest.end());
    art.insert(art.end(), rest.begin(), rest.end());
    for (bool utf8 : {false, true}) {
      InProcessResult v = RunInProcess(view, dir.path(), "123456", utf8);
      InProcessResult a = RunInProcess(art, dir.path(), "123456", utf8);
      std::string what = rest.empty() ? "(none)" : rest[0];
      EXPECT_EQ(a.code, v.code) << what;
      EXPECT_EQ(a.out, v.out) << what;
    }
  }
}

// On a terminal the piece appears in its colours: the screen of tmux holds,
// cell by cell, the golden glyphs and colours, and the SAUCE line below.
TEST(ArtView, SampleOnTheScreenOfTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux not installed";
  std::string screen = TmuxScreen(
      "env -u NO_COLOR LC_ALL=C.UTF-8 " + std::string(MARGINO_BINARY) + " /A '" + kSample + "'", 80,
      30, "drücken", "x", "Tastendruck", "-p -e -N");
  std::vector<std::vector<Cell>> shown = CellsOfCapture(screen), golden = GoldenRows();
  ASSERT_GE(shown.size(), size_t(kGoldenRows + 2)) << screen;
  for (int r = 0; r < kGoldenRows; ++r) {
    for (int c = 0; c < kArtColumns; ++c) {
      Cell want = golden[size_t(r)][size_t(c)];
      Cell got =
          size_t(c) < shown[size_t(r)].size() ? shown[size_t(r)][size_t(c)] : Cell{' ', 7, 0};
      ASSERT_EQ(got.glyph, want.glyph) << r << "," << c << "\n" << screen;
      if (!Blank(want)) {
        ASSERT_EQ(got.fg, want.fg) << r << "," << c;
      }
      ASSERT_EQ(got.bg, want.bg) << r << "," << c;
      ASSERT_EQ(got.blink, want.blink) << r << "," << c;
    }
  }
  std::string sauce;
  for (const Cell& c : shown[kGoldenRows]) sauce += char(c.glyph);
  EXPECT_EQ(sauce, Cp437(kSauceLine));
  for (const Cell& c : shown[kGoldenRows]) EXPECT_EQ(c.fg * 16 + c.bg, 7 * 16 + 0);
  EXPECT_NE(screen.find(Text::kEndPrompt), std::string::npos);
}

// Only the program's own sequences reach a terminal: its light grey on black,
// the clear, the reset at the end, 16-colour pairs and its blink (the hostile
// comment blinks: it has no SAUCE record); NO_COLOR keeps only the clear,
// TERM=dumb none. The rows' text is the same every time.
TEST(ArtView, OnlyOwnSequencesOnATerminal) {
  TempDir dir;
  const std::string hostile =
      "\x1b[31mrot\x1b]0;evil\x07\x1b[5;5Hhier\x1b"
      "c\x1bP1$r\x1b\\\x9b"
      "2J\x1b[?1049h\x1b[6n\x1b[1;5;7;44mX\x1b[0m\x1b[38;2;1;2;3mY";
  WriteFile(dir / "H.ZIP", BuildZip({.comment = hostile}));
  WriteFile(dir / "ART.ZIP", ReadFile(kSample));
  const std::regex own("\x1b\\[(?:0;37;40m|2J|H|0m|2?5m|(?:3[0-7]|9[0-7]);(?:4[0-7]|10[0-7])m)");
  for (const char* name : {"h", "art"}) {
    std::string plain;
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{}, {"NO_COLOR=1"}, {"TERM=dumb"}}) {
      PtyRun run({"/A", name}, dir.path(), CookedTermios(), true, nullptr, env);
      ASSERT_TRUE(run.WaitFor("drücken...")) << name;
      run.Send("x");
      ASSERT_TRUE(run.WaitFor("...Tastendruck")) << name;
      run.Send("y");
      int status = run.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
      std::string out = run.Output();
      size_t colours = 0;
      for (std::sregex_iterator it(out.begin(), out.end(), own), end; it != end; ++it) ++colours;
      std::string rest = std::regex_replace(out, own, "");
      EXPECT_EQ(rest.find('\x1b'), std::string::npos) << name << " " << rest;
      std::string kind = env.empty() ? "xterm" : env[0];
      bool blinks = out.find("\x1b[5m") != std::string::npos;
      EXPECT_EQ(blinks, kind == "xterm" && std::string(name) == "h") << name << " " << kind;
      if (kind == "xterm") {
        EXPECT_GT(colours, 3u) << name;
      } else if (kind == "NO_COLOR=1") {
        EXPECT_EQ(out.find("\x1b[3"), std::string::npos) << name;
        EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << name;
      } else {
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << name;
      }
      if (plain.empty()) plain = rest;
      EXPECT_EQ(rest, plain) << name;
    }
  }
}

namespace {

// A piece of art and the screen it must give, written out cell by cell.
struct Piece {
  const char* what;
  std::string art;
  std::vector<std::vector<Cell>> rows;  // 80 cells each
};

std::vector<Cell> Row(Cell fill = {' ', 7, 0}) {
  return std::vector<Cell>(size_t(kArtColumns), fill);
}

// Pieces that lean on the rules of the PC's console driver: a glyph in the
// last column wraps at once, whatever follows it (a cursor move, CR LF, save
// and restore); bold reverse brightens the foreground, and blink (without a
// SAUCE record: no iCE colours) stays with the cell, its colours as set.
std::vector<Piece> OwnPieces() {
  const std::string E = "\x1b[";
  const std::string block = "\xdb", shade = "\xb1", light = "\xb0";
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  std::vector<Piece> pieces;
  {
    Piece p{"Treppe", "", {}};
    // Row 0: a red bar; the cursor move behind it starts on row 1.
    p.art += E + "0;31m" + times(block, 80) + E + "5C" + E + "0mA\r\n";
    p.rows.push_back(Row({0xdb, 1, 0}));
    p.rows.push_back(Row());
    p.rows[1][5] = {'A', 7, 0};
    // Row 2: bold reverse green on blue, then CR LF: row 3 stays empty.
    p.art += E + "1;7;32;44m" + times(shade, 80) + "\r\n" + E + "0mB\r\n";
    p.rows.push_back(Row({0xb1, 12, 2}));
    p.rows.push_back(Row());
    p.rows.push_back(Row());
    p.rows[4][0] = {'B', 7, 0};
    // Row 5: blinking reverse cyan on black; saved behind it, row 6 starts anew.
    p.art += E + "0;5;7;36;40m" + times(light, 80) + E + "s" + E + "1;1HC" + E + "u" + E + "0mD";
    p.rows.push_back(Row({0xb0, 0, 6, true}));
    p.rows.push_back(Row());
    p.rows[6][0] = {'D', 7, 0};
    p.rows[0][0] = {'C', 0, 6, true};
    // Row 7: up behind a full row lands on that row's start.
    p.art += "\r\n" + times("x", 80) + E + "A" + E + "2CE" + E + "2B" + E + "4DF";
    p.rows.push_back(Row({'x', 7, 0}));
    p.rows[7][2] = {'E', 7, 0};
    p.rows.push_back(Row());
    p.rows.push_back(Row());
    p.rows[9][0] = {'F', 7, 0};
    pieces.push_back(p);
  }
  {
    Piece p{"Rahmen", "", {}};
    // A yellow frame of full rows without CR LF, its sides put by position.
    p.art += E + "1;33;44m\xc9" + times("\xcd", 78) + "\xbb";
    p.art += E + "2;1H\xba" + E + "2;80H\xba";
    p.art += "\xc8" + times("\xcd", 78) + "\xbc" + E + "0m" + E + "s";
    p.art += E + "2;30H" + E + "5;1;7;31;42mMitte" + E + "u" + E + "0mEnde";
    std::vector<Cell> top = Row({0xcd, 11, 4}), side = Row(), bottom = Row({0xcd, 11, 4});
    top[0].glyph = 0xc9;
    top[79].glyph = 0xbb;
    side[0] = side[79] = {0xba, 11, 4};
    const std::string mitte = "Mitte";
    for (size_t i = 0; i < mitte.size(); ++i)
      side[29 + i] = {static_cast<unsigned char>(mitte[i]), 10, 1, true};
    bottom[0].glyph = 0xc8;
    bottom[79].glyph = 0xbc;
    std::vector<Cell> end = Row();
    const std::string ende = "Ende";
    for (size_t i = 0; i < ende.size(); ++i) end[i] = {static_cast<unsigned char>(ende[i]), 7, 0};
    p.rows = {top, side, bottom, end};
    pieces.push_back(p);
  }
  return pieces;
}

}  // namespace

// Pieces of the test's own, drawn on the screen of tmux: every cell holds the
// glyph and the colours written out for it.
TEST(ArtView, OwnPiecesOnTheScreenOfTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux not installed";
  for (const Piece& piece : OwnPieces()) {
    SCOPED_TRACE(piece.what);
    TempDir dir;
    WriteFile(dir / "P.ZIP", BuildZip({.comment = piece.art}));
    std::string screen = TmuxScreen("cd '" + dir.path() + "' && env -u NO_COLOR LC_ALL=C.UTF-8 " +
                                        std::string(MARGINO_BINARY) + " /A p",
                                    80, 30, "drücken", "x", "Tastendruck", "-p -e -N");
    std::vector<std::vector<Cell>> shown = CellsOfCapture(screen);
    ASSERT_GT(shown.size(), piece.rows.size()) << screen;
    for (size_t r = 0; r < piece.rows.size(); ++r) {
      for (size_t c = 0; c < size_t(kArtColumns); ++c) {
        Cell want = piece.rows[r][c];
        Cell got = c < shown[r].size() ? shown[r][c] : Cell{' ', 7, 0};
        ASSERT_EQ(got.glyph, want.glyph) << r << "," << c << "\n" << screen;
        if (!Blank(want)) {
          ASSERT_EQ(got.fg, want.fg) << r << "," << c << "\n" << screen;
        }
        ASSERT_EQ(got.bg, want.bg) << r << "," << c << "\n" << screen;
        ASSERT_EQ(got.blink, want.blink) << r << "," << c << "\n" << screen;
      }
    }
    EXPECT_EQ(shown[piece.rows.size()].size(), Text::kEndPrompt.size()) << screen;
  }
}

// SGR 5 on the screen of tmux: without the iCE flag of a SAUCE record (no
// record, or one without it) the cell blinks in the colours set, bold and
// reverse as ever; with the flag the background is bright and nothing blinks.
TEST(ArtView, BlinkOrIceColoursOnTheScreenOfTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux not installed";
  const std::string E = "\x1b[";
  const std::string art = E + "5;37;40mA" + E + "25mB" + E + "0;5;30;40mC" + E + "0;1;5;33;44;7mD" +
                          E + "27mE" + E + "0;5;7mF" + E + "0mG";
  auto sauce = [](char flags) {
    std::string r = "\x1aSAUCE00" + std::string(35, ' ') + "kai" + std::string(17, ' ');
    r += std::string(20, ' ') + "20270104" + std::string(4, '\0') + "\x01\x01\x50";
    r += std::string(8, '\0') + flags + std::string(22, '\0');
    return r;
  };
  const struct {
    const char* what;
    std::string record;
    bool ice;
  } records[] = {{"no record", "", false},
                 {"a record without the flag", sauce('\0'), false},
                 {"a record with the flag", sauce('\x01'), true}};
  for (const auto& rec : records) {
    SCOPED_TRACE(rec.what);
    ASSERT_EQ(rec.record.size() % 129, 0u);
    unsigned char b = rec.ice ? 8 : 0;
    bool blink = !rec.ice;
    const std::vector<Cell> want = {
        {'A', 7, static_cast<unsigned char>(0 | b), blink},
        {'B', 7, 0},
        {'C', 0, static_cast<unsigned char>(0 | b), blink},  // black on black
        {'D', 12, static_cast<unsigned char>(3 | b), blink},
        {'E', 11, static_cast<unsigned char>(4 | b), blink},
        {'F', 0, static_cast<unsigned char>(7 | b), blink},
        {'G', 7, 0}};
    TempDir dir;
    WriteFile(dir / "B.ZIP", BuildZip({.comment = art + rec.record}));
    std::string screen = TmuxScreen("cd '" + dir.path() + "' && env -u NO_COLOR LC_ALL=C.UTF-8 " +
                                        std::string(MARGINO_BINARY) + " /A b",
                                    80, 30, "drücken", "x", "Tastendruck", "-p -e -N");
    std::vector<std::vector<Cell>> shown = CellsOfCapture(screen);
    ASSERT_GE(shown.size(), 2u) << screen;
    ASSERT_GE(shown[0].size(), want.size()) << screen;
    for (size_t c = 0; c < want.size(); ++c) {
      EXPECT_EQ(shown[0][c].glyph, want[c].glyph) << c << "\n" << screen;
      EXPECT_EQ(shown[0][c].fg, want[c].fg) << c << "\n" << screen;
      EXPECT_EQ(shown[0][c].bg, want[c].bg) << c << "\n" << screen;
      EXPECT_EQ(shown[0][c].blink, want[c].blink) << c << "\n" << screen;
    }
    // The SAUCE line (or the end prompt) below neither blinks nor keeps a colour.
    for (const Cell& c : shown[1]) EXPECT_FALSE(c.blink) << screen;
  }
}

// CLICOLOR_FORCE (set and not "0") puts the colours (and blink) into a pipe, as a pager
// with colours or a converter to HTML takes them: the cells read back from the
// pipe are the golden ones. NO_COLOR still wins, and "0" forces nothing.
TEST(ArtView, ClicolorForceColoursAPipe) {
  const std::string run = "cd / && env -u NO_COLOR LC_ALL=C.UTF-8 ";
  const std::string tail =
      " " + std::string(MARGINO_BINARY) + " /A '" + kSample + "' </dev/null | cat";
  std::string plain, forced, empty, zero, noColor;
  ASSERT_EQ(Shell(run + "env -u CLICOLOR_FORCE" + tail, &plain), 0);
  ASSERT_EQ(Shell(run + "CLICOLOR_FORCE=1" + tail, &forced), 0);
  ASSERT_EQ(Shell(run + "CLICOLOR_FORCE=" + tail, &empty), 0);
  ASSERT_EQ(Shell(run + "CLICOLOR_FORCE=0" + tail, &zero), 0);
  ASSERT_EQ(Shell(run + "CLICOLOR_FORCE=1 NO_COLOR=1" + tail, &noColor), 0);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(zero, plain);
  EXPECT_EQ(noColor, plain);
  EXPECT_EQ(empty, forced);
  // Only the program's own colour sequences, light grey on black first and
  // the reset last; without them the text is the plain pipe's.
  const std::regex own("\x1b\\[(?:0;37;40m|0m|2?5m|(?:3[0-7]|9[0-7]);(?:4[0-7]|10[0-7])m)");
  EXPECT_EQ(std::regex_replace(forced, own, ""), plain);
  EXPECT_EQ(forced.rfind("\x1b[0;37;40m", 0), 0u);
  EXPECT_EQ(forced.substr(forced.size() - 4), "\x1b[0m");
  // The picture: the rows between the prompt and the SAUCE line.
  size_t from = forced.find(kShowPrompt), to = forced.find(kSauceLine);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The blink of a cell (SGR 5 without a SAUCE record) is the program's own
  // sequence in a pipe too, ended before the run's colours; NO_COLOR drops it.
  TempDir dir;
  WriteFile(dir / "B.ZIP", BuildZip({.comment = "\x1b[5;31mX\x1b[25mY"}));
  const std::string blinkTail =
      " " + std::string(MARGINO_BINARY) + " /A '" + (dir / "B.ZIP") + "' </dev/null | cat";
  std::string blinking, blinkNoColor;
  ASSERT_EQ(Shell(run + "CLICOLOR_FORCE=1" + blinkTail, &blinking), 0);
  ASSERT_EQ(Shell(run + "CLICOLOR_FORCE=1 NO_COLOR=1" + blinkTail, &blinkNoColor), 0);
  EXPECT_NE(blinking.find("\x1b[31;40m\x1b[5mX\x1b[25mY\x1b[0;37;40m"), std::string::npos)
      << blinking;
  EXPECT_EQ(blinkNoColor.find('\x1b'), std::string::npos);
  std::string picture = forced.substr(from + kShowPrompt.size(), to - from - kShowPrompt.size());
  picture.erase(std::remove(picture.begin(), picture.end(), '\r'), picture.end());
  std::vector<std::vector<Cell>> shown = CellsOfCapture(picture), golden = GoldenRows();
  ASSERT_GE(shown.size(), size_t(kGoldenRows));
  for (int r = 0; r < kGoldenRows; ++r) {
    for (int c = 0; c < kArtColumns; ++c) {
      Cell want = golden[size_t(r)][size_t(c)];
      Cell got =
          size_t(c) < shown[size_t(r)].size() ? shown[size_t(r)][size_t(c)] : Cell{' ', 7, 0};
      ASSERT_EQ(got.glyph, want.glyph) << r << "," << c;
      if (!Blank(want)) {
        ASSERT_EQ(got.fg, want.fg) << r << "," << c;
      }
      ASSERT_EQ(got.bg, want.bg) << r << "," << c;
    }
  }
}

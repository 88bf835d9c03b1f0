// The ANSI art interpreter: which cells a piece of art gives. Colours and
// their brightness, blink or the iCE background by the SAUCE record with bold and reverse, cursor
// moves at the edges of the screen, the wrap at 80 columns and what follows
// a glyph in the last column, erasing, sequences it does not know, a lone
// ESC, Ctrl-Z, the row limit and the SAUCE record with and without comments.
#include "transfer/ansiart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// RenderArt clears the whole screen before it draws, so no glyph, row count or SAUCE field of one
// case is left for the next, although they share this object.
ArtScreen Screen;  // large: one for all tests

// The length comes from the string's size, not from a terminator, so NUL bytes in the art reach
// the interpreter as glyphs.
void Render(const std::string& art) {
  RenderArt(reinterpret_cast<const unsigned char*>(art.data()), static_cast<unsigned>(art.size()),
            &Screen);
}

struct CellAt {
  int row, col;
  char glyph;
  int fg, bg;
  bool blink = false;
};

// Checks that the screen holds `cells`, glyph and colours, for the case `what`.
void ExpectCells(const std::vector<CellAt>& cells, const char* what) {
  for (const CellAt& want : cells) {
    const ScreenCell& got = Screen.cells[want.row][want.col];
    std::string at =
        std::string(what) + " at " + std::to_string(want.row) + "," + std::to_string(want.col);
    EXPECT_EQ(got.glyph, static_cast<unsigned char>(want.glyph)) << at;
    EXPECT_EQ(got.fg, want.fg) << at;
    EXPECT_EQ(got.bg, want.bg) << at;
    EXPECT_EQ(got.blink, want.blink) << at;
  }
}

// A SAUCE record with these fields, `comments` comment lines, the flags
// (iCE colours unless told) and the data type (character art unless told).
std::string Sauce(const std::string& title, const std::string& author, const std::string& group,
                  int comments = 0, char flags = '\x01', char type = '\x01') {
  auto field = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  std::string r = "SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + "20261222";
  r += std::string(4, '\0');  // file size
  r += type;
  r += '\x01';                      // ANSi
  r += std::string("\x50\x00", 2);  // 80 columns
  r += std::string(6, '\0');        // rows and the other numbers
  r += char(comments);
  r += flags;
  r += std::string(22, '\0');
  return r;
}

const std::string E = "\x1b[";

}  // namespace

TEST(AnsiArt, SequencesGiveCells) {
  const struct {
    const char* what;
    std::string art;
    int rows;
    std::vector<CellAt> cells;
  } cases[] = {
      {"plain text", "ab", 1, {{0, 0, 'a', 7, 0}, {0, 1, 'b', 7, 0}, {0, 2, ' ', 7, 0}}},
      {"colours", E + "31;44mX" + E + "0mY", 1, {{0, 0, 'X', 1, 4}, {0, 1, 'Y', 7, 0}}},
      {"bold is a bright foreground",
       E + "1;32mX" + E + "22mY",
       1,
       {{0, 0, 'X', 10, 0}, {0, 1, 'Y', 2, 0}}},
      {"bold reverse brightens the foreground",
       E + "1;33;44;7mX" + E + "27mY",
       1,
       {{0, 0, 'X', 12, 3}, {0, 1, 'Y', 11, 4}}},
      {"defaults 39 and 49",
       E + "35;46m" + E + "39mX" + E + "49mY",
       1,
       {{0, 0, 'X', 7, 6}, {0, 1, 'Y', 7, 0}}},
      {"empty SGR and empty parameters reset",
       E + "1;31m" + E + "mX" + E + "1;31m" + E + ";mY",
       1,
       {{0, 0, 'X', 7, 0}, {0, 1, 'Y', 7, 0}}},
      {"unknown SGR values are ignored", E + "4;53;32mX", 1, {{0, 0, 'X', 2, 0}}},
      {"extended colours are skipped whole", E + "38;5;1;48;2;5;5;5;32mX", 1, {{0, 0, 'X', 2, 0}}},
      {"CR, LF and BS",
       "abc\rX\nY\bZ",
       2,
       {{0, 0, 'X', 7, 0}, {0, 1, 'b', 7, 0}, {1, 0, 'Z', 7, 0}}},
      {"LF alone starts the next row at the left", "ab\ncd", 2, {{1, 0, 'c', 7, 0}}},
      {"BS at the left edge stays", "\b\bX", 1, {{0, 0, 'X', 7, 0}}},
      {"TAB to the next multiple of 8",
       "a\tb\t\tc",
       1,
       {{0, 8, 'b', 7, 0}, {0, 24, 'c', 7, 0}, {0, 1, ' ', 7, 0}}},
      {"TAB at the right edge stays in the last column",
       std::string(77, '.') + "\tX",
       1,
       {{0, 79, 'X', 7, 0}}},
      {"wrap at 80", std::string(80, 'a') + "b", 2, {{0, 79, 'a', 7, 0}, {1, 0, 'b', 7, 0}}},
      {"80 columns and CR LF leave an empty row",
       std::string(80, 'a') + "\r\nb",
       3,
       {{1, 0, ' ', 7, 0}, {2, 0, 'b', 7, 0}}},
      {"cursor up, down, forward, back",
       "a" + E + "3Bb" + E + "2Ac" + E + "5Cd" + E + "DX",
       4,
       {{0, 0, 'a', 7, 0}, {3, 1, 'b', 7, 0}, {1, 2, 'c', 7, 0}, {1, 8, 'X', 7, 0}}},
      {"moves stop at the edges",
       E + "9Aa" + E + "99Db" + E + "200C" + E + "Dd" + E + "200Cc",
       1,
       {{0, 0, 'b', 7, 0}, {0, 78, 'd', 7, 0}, {0, 79, 'c', 7, 0}}},
      {"zero counts one", "ab" + E + "0DX", 1, {{0, 1, 'X', 7, 0}}},
      {"position H and f, 1-based",
       E + "3;5Ha" + E + "fb" + E + ";80fc" + E + "2Hd",
       3,
       {{2, 4, 'a', 7, 0}, {0, 0, 'b', 7, 0}, {0, 79, 'c', 7, 0}, {1, 0, 'd', 7, 0}}},
      {"position past the right edge", E + "1;200Hx", 1, {{0, 79, 'x', 7, 0}}},
      {"save and restore",
       "ab" + E + "s" + E + "5;9Hz" + E + "uc",
       5,
       {{0, 2, 'c', 7, 0}, {4, 8, 'z', 7, 0}}},
      {"erase display 2J", "abc\r\ndef" + E + "2Jx", 1, {{0, 0, 'x', 7, 0}, {0, 1, ' ', 7, 0}}},
      {"erase display J from the cursor",
       "abc\r\ndef" + E + "1;2H" + E + "J",
       2,
       {{0, 0, 'a', 7, 0}, {0, 1, ' ', 7, 0}, {1, 0, ' ', 7, 0}}},
      {"erase display 1J up to the cursor",
       "abc\r\ndef" + E + "2;2H" + E + "1J",
       2,
       {{0, 2, ' ', 7, 0}, {1, 1, ' ', 7, 0}, {1, 2, 'f', 7, 0}}},
      {"erase line K, 1K, 2K",
       "abcd\rx" + E + "Ky\r\n12345" + E + "3D" + E + "1K\r\nzz" + E + "2K",
       3,
       {{0, 0, 'x', 7, 0},
        {0, 1, 'y', 7, 0},
        {0, 2, ' ', 7, 0},
        {1, 2, ' ', 7, 0},
        {1, 3, '4', 7, 0},
        {2, 0, ' ', 7, 0}}},
      {"other sequences are consumed",
       E + "?7hA" + E + "=1;2lB" + E + "6nC" + E + "!pD",
       1,
       {{0, 0, 'A', 7, 0}, {0, 1, 'B', 7, 0}, {0, 2, 'C', 7, 0}, {0, 3, 'D', 7, 0}}},
      {"a lone ESC is drawn",
       "\x1bX\x1b",
       1,
       {{0, 0, '\x1b', 7, 0}, {0, 1, 'X', 7, 0}, {0, 2, '\x1b', 7, 0}}},
      {"a sequence broken by a control byte", E + "31\rX", 1, {{0, 0, 'X', 7, 0}}},
      {"a sequence cut off at the end",
       "A" + E + "31;4",
       1,
       {{0, 0, 'A', 7, 0}, {0, 1, ' ', 7, 0}}},
      {"other control bytes are glyphs",
       std::string("\x01\x07\x00\x7f", 4),
       1,
       {{0, 0, '\x01', 7, 0}, {0, 1, '\x07', 7, 0}, {0, 2, '\0', 7, 0}, {0, 3, '\x7f', 7, 0}}},
      {"Ctrl-Z ends the art",
       "ab\x1a"
       "cd",
       1,
       {{0, 1, 'b', 7, 0}, {0, 2, ' ', 7, 0}}},
      {"parameters past the 16th are dropped",
       E + "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;34;35mX",
       1,
       {{0, 0, 'X', 12, 0}}},
      {"more than 16", E + "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;34mX", 1, {{0, 0, 'X', 15, 0}}},
      {"huge numbers", E + "99999999999999999999BX", 1000, {{999, 0, 'X', 7, 0}}},
  };
  for (const auto& c : cases) {
    Render(c.art);
    EXPECT_EQ(Screen.rows, c.rows) << c.what;
    ExpectCells(c.cells, c.what);
  }
}

// SGR 5 is a blink, the colours kept, unless a record of character art asks
// for iCE colours: then a bright background. Bold and reverse keep their
// rules either way; the blink stays with the cell, whichever colour is which.
TEST(AnsiArt, BlinkOrIceColoursByTheRecord) {
  const std::string art = E + "5;37;40mA" + E + "25mB" + E + "0;5;30;40mC" + E + "0;1;5;33;44;7mD" +
                          E + "27mE" + E + "0;5;7mF" + E + "0mG";
  const std::string blank = Sauce("T", "", "", 0, '\0');
  const struct {
    const char* what;
    std::string sauce;
    bool ice;
  } records[] = {
      {"no record", "", false},
      {"a record without the flag", "\x1a" + blank, false},
      {"a record of other flags", "\x1a" + Sauce("T", "", "", 0, '\x1e'), false},
      {"iCE colours asked for by another kind of record", "\x1a" + Sauce("T", "", "", 0, 1, 5),
       false},
      {"a record with the flag", "\x1a" + Sauce("T", "", ""), true},
  };
  for (const auto& rec : records) {
    Render(art + rec.sauce);
    EXPECT_EQ(Screen.ice, rec.ice) << rec.what;
    int b = rec.ice ? 8 : 0;  // the bright background of iCE colours
    bool blink = !rec.ice;
    ExpectCells({{0, 0, 'A', 7, 0 | b, blink},
                 {0, 1, 'B', 7, 0},
                 {0, 2, 'C', 0, 0 | b, blink},   // black on black
                 {0, 3, 'D', 12, 3 | b, blink},  // bold reverse: yellow and blue swapped
                 {0, 4, 'E', 11, 4 | b, blink},
                 {0, 5, 'F', 0, 7 | b, blink},  // reverse alone
                 {0, 6, 'G', 7, 0}},
                rec.what);
  }
}

// A glyph in the last column moves the cursor to the start of the next row
// at once: whatever follows it starts from there, as on the PC's console.
TEST(AnsiArt, GlyphInTheLastColumnWrapsAtOnce) {
  // Fills columns 0 to 79 of row 0, so each `after` begins with the cursor at row 1, column 0.
  const std::string full = std::string(79, '.') + "Z";  // Z in the last column
  const struct {
    const char* what;
    std::string after;
    // The wrap alone does not add a row: erasing to the end of the line leaves 1, and so does a
    // cursor up before the x, which then lands in row 0.
    int rows;
    std::vector<CellAt> cells;
  } cases[] = {
      {"text", "x", 2, {{1, 0, 'x', 7, 0}}},
      {"CR LF leaves an empty row", "\r\nx", 3, {{1, 0, ' ', 7, 0}, {2, 0, 'x', 7, 0}}},
      {"LF", "\nx", 3, {{1, 0, ' ', 7, 0}, {2, 0, 'x', 7, 0}}},
      {"CR", "\rx", 2, {{1, 0, 'x', 7, 0}}},
      {"BS stays at the left edge", "\bx", 2, {{1, 0, 'x', 7, 0}}},
      {"TAB", "\tx", 2, {{1, 8, 'x', 7, 0}}},
      {"cursor forward", E + "3Cx", 2, {{1, 3, 'x', 7, 0}}},
      {"cursor back", E + "Dx", 2, {{1, 0, 'x', 7, 0}}},
      {"cursor up", E + "Ax", 1, {{0, 0, 'x', 7, 0}}},
      {"cursor down", E + "2Bx", 4, {{3, 0, 'x', 7, 0}}},
      {"save and restore",
       E + "s" + E + "5;5Hy" + E + "ux",
       5,
       {{1, 0, 'x', 7, 0}, {4, 4, 'y', 7, 0}}},
      {"erase to the end of the line", E + "K", 1, {}},
      {"erase the line", "x" + E + "2K", 2, {{1, 0, ' ', 7, 0}}},
      {"colours", E + "31mx", 2, {{1, 0, 'x', 1, 0}}},
      {"a lone ESC", "\x1b", 2, {{1, 0, '\x1b', 7, 0}}},
  };
  for (const auto& c : cases) {
    Render(full + c.after);
    EXPECT_EQ(Screen.rows, c.rows) << c.what;
    EXPECT_EQ(Screen.cells[0][79].glyph, 'Z') << c.what;  // never overwritten
    EXPECT_EQ(Screen.cells[0][78].glyph, '.') << c.what;
    ExpectCells(c.cells, c.what);
  }
  // On the last row the wrap runs past the screen: the art ends there.
  Render(E + "1000;80HZ" + E + "Ax");
  EXPECT_EQ(Screen.rows, 1000);
  EXPECT_EQ(Screen.cells[999][79].glyph, 'Z');
  // Drawing Z ended the art, so the cursor up and the x behind it are never read. The x would show
  // in column 79 had the cursor stayed in the last column, and in column 0 had the art gone on
  // after the wrap.
  EXPECT_EQ(Screen.cells[998][79].glyph, ' ');
  EXPECT_EQ(Screen.cells[998][0].glyph, ' ');
}

// At most 1,000 rows: a LF or a wrap past the last row ends the art, moves
// stop at it.
TEST(AnsiArt, AtMostAThousandRows) {
  std::string lines;
  // 3000 bytes, well below the 8192 limit, so it is the row limit that cuts this art.
  for (int i = 0; i < 1500; ++i) lines += char('0' + i % 10) + std::string("\n");
  Render(lines);
  EXPECT_EQ(Screen.rows, 1000);
  // Row r holds the digit r % 10, so row 999 holds 9; the LF behind it finds no further row and
  // ends the art.
  EXPECT_EQ(Screen.cells[999][0].glyph, '9');
  EXPECT_EQ(Screen.cells[999][1].glyph, ' ');
  // The 5000 is clamped to the last row, where b replaces a. Of the 85 c's, 79 fill columns 1 to
  // 79; the last of these wraps and ends the art, so the other six do not start again over the b.
  Render(E + "999Ba" + E + "5000;1Hb" + std::string(85, 'c'));
  EXPECT_EQ(Screen.rows, 1000);
  EXPECT_EQ(Screen.cells[999][0].glyph, 'b');
  EXPECT_EQ(Screen.cells[999][79].glyph, 'c');
  Render(std::string(8192 * 2, 'x'));  // only the first 8192 bytes count
  // 8192 = 102 * 80 + 32: rows 0 to 101 are full and row 102 holds 32 glyphs, in columns 0 to 31.
  EXPECT_EQ(Screen.rows, 8192 / 80 + 1);
  EXPECT_EQ(Screen.cells[8192 / 80][8192 % 80 - 1].glyph, 'x');
  EXPECT_EQ(Screen.cells[8192 / 80][8192 % 80].glyph, ' ');
}

// The record counts only as the last 128 bytes. One byte behind it and it is drawn: 129 glyphs,
// hence two rows. A comment count is believed only if the block is there: a count of 3 asks for
// 197 bytes where "Bild" has 4, so just the record is taken off.
TEST(AnsiArt, SauceRecordIsNotDrawn) {
  const struct {
    const char* what;
    std::string art;
    std::string title, author, group;
    int rows;
    // A trailing blank here checks the cell behind the art, which would hold a byte of the record
    // or of its comment block if any were drawn.
    std::string row0;  // the first row's first glyphs
  } cases[] = {
      {"no record", "Bild", "", "", "", 1, "Bild"},
      {"record", "Bild\x1a" + Sauce("Sonne", "Kai", "Blocktrupp"), "Sonne", "Kai", "Blocktrupp", 1,
       "Bild "},
      {"record without Ctrl-Z", "Bild" + Sauce("Sonne", "", ""), "Sonne", "", "", 1, "Bild "},
      {"NUL padding", "B" + Sauce(std::string("T\0\0", 3), "", "G"), "T", "", "G", 1, "B "},
      {"comment block",
       "Bild\x1a"
       "COMNT" +
           std::string(64, 'c') + std::string(64, 'd') + Sauce("T", "A", "G", 2),
       "T", "A", "G", 1, "Bild "},
      {"comment block without Ctrl-Z",
       "Bild"
       "COMNT" +
           std::string(64, 'c') + Sauce("T", "", "", 1),
       "T", "", "", 1, "Bild "},
      {"comment count without a block", "Bild" + Sauce("T", "", "", 3), "T", "", "", 1, "Bild "},
      {"a record not at the end is art", Sauce("T", "", "") + "x", "", "", "", 2, "SAUCE00T"},
      {"too short for a record", "SAUCE00", "", "", "", 1, "SAUCE00"},
      {"record alone", Sauce("Nur", "", ""), "Nur", "", "", 0, " "},
  };
  for (const auto& c : cases) {
    Render(c.art);
    EXPECT_EQ(std::string(Screen.title), c.title) << c.what;
    EXPECT_EQ(std::string(Screen.author), c.author) << c.what;
    EXPECT_EQ(std::string(Screen.group), c.group) << c.what;
    EXPECT_EQ(Screen.rows, c.rows) << c.what;
    std::string row0;
    // Reads as many glyphs as the case names, so blanks further right in the row are not compared.
    for (size_t i = 0; i < c.row0.size(); ++i) row0 += char(Screen.cells[0][i].glyph);
    EXPECT_EQ(row0, c.row0) << c.what;
  }
  // Nothing of a comment block is drawn, even when it holds text.
  Render(
      "ab"
      "COMNT" +
      std::string(64, 'z') + Sauce("T", "", "", 1));
  EXPECT_EQ(Screen.rows, 1);
  // The 2 bytes of art, the 69 of the block and the 128 of the record leave only "ab"; this cell
  // would hold the C of COMNT if the block were kept.
  EXPECT_EQ(Screen.cells[0][2].glyph, ' ');
}

TEST(AnsiArt, RowLengthDropsBlanksOnBlack) {
  Render("ab  \r\n" + E + "44m  " + E + "0m  \r\n\xff " + std::string(1, '\0') + E + "7Hx");
  EXPECT_EQ(ArtRowLength(Screen.cells[0]), 2);
  EXPECT_EQ(ArtRowLength(Screen.cells[1]), 2);  // blue blanks show
  EXPECT_EQ(ArtRowLength(Screen.cells[2]), 0);
  EXPECT_EQ(ArtRowLength(Screen.cells[5]), 0);
}

// The screen is blanked as far as a picture reaches: nothing of an earlier,
// longer picture shows through in the rows a cursor move passes over or in
// the row it lands on, nor in the first row of a picture that draws nothing.
TEST(AnsiArt, NothingOfAnEarlierPictureShows) {
  Render(std::string(80 * 1000, '\xdb'));
  ASSERT_EQ(Screen.rows, 8192 / 80 + 1);
  Render(E + "44m" + E + "10;5Hy" + E + "2;3HEz");
  EXPECT_EQ(Screen.rows, 10);
  ExpectCells({{9, 4, 'y', 7, 4},
               {9, 0, ' ', 7, 0},
               {9, 79, ' ', 7, 0},
               {1, 1, ' ', 7, 0},
               {1, 3, 'z', 7, 4}},
              "a short picture after a long one");
  for (int r = 0; r < 9; ++r) EXPECT_EQ(ArtRowLength(Screen.cells[r]), r == 1 ? 4 : 0) << r;
  Render(std::string(80 * 3, '\xdb'));
  Render("\x1a");
  EXPECT_EQ(Screen.rows, 0);
  EXPECT_EQ(ArtRowLength(Screen.cells[0]), 0);
}

// What reaches the console: in a UTF-8 locale every byte as its CP437 glyph,
// in the C locale the raw CP437 bytes; comment bytes 7, 8, 10 and 13 act, no
// other control byte of a comment, a file name or a parameter gets through.
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

// The glyphs of bytes 1 to 31, and of 128 to 255, as a CP437 screen draws them.
const char kLowGlyphs[] = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
const char kHighGlyphs[] =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌"
    "▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

std::vector<std::string> Utf8Chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// The glyph a UTF-8 console shows for CP437 byte b, from the tables above.
std::string GlyphOf(unsigned char b) {
  static const std::vector<std::string> low = Utf8Chars(kLowGlyphs), high = Utf8Chars(kHighGlyphs);
  if (b == 0) return " ";
  if (b < 32) return low.at(b - 1);
  if (b == 127) return "⌂";
  if (b < 128) return std::string(1, char(b));
  return high.at(b - 128);
}

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += char(b);
  return s;
}

bool Acts(unsigned char b) {
  return b == 7 || b == 8 || b == 10 || b == 13;
}

// The comment as the run shows it: the part between the key prompt and the
// closing line end.
std::string ShownComment(const std::string& out, const std::string& prompt,
                         const std::string& endPrompt) {
  size_t from = out.find(prompt);
  size_t to = out.rfind("\r\n" + endPrompt);
  if (from == std::string::npos || to == std::string::npos) return "<not found>";
  from += prompt.size();
  return out.substr(from, to - from);
}

}  // namespace

TEST(Cp437Tables, HaveAllGlyphs) {
  EXPECT_EQ(Utf8Chars(kLowGlyphs).size(), 31u);
  EXPECT_EQ(Utf8Chars(kHighGlyphs).size(), 128u);
}

// The largest comment, every byte 32 times: its glyphs take up to three
// bytes each, so the output buffer fills and is written out many times over.
TEST(ConsoleUtf8, CommentBytesAsGlyphs) {
  TempDir dir;
  std::string comment;
  for (int i = 0; i < 32; ++i) comment += AllBytes();
  WriteFile(dir / "A.ZIP", BuildZip({.comment = comment}));
  RunResult r = RunMargino({"/V", "a"}, dir.path(), {.input = "12", .utf8 = true});
  EXPECT_EQ(r.code, 0);
  std::string expected;
  for (int i = 0; i < 32; ++i)
    for (int b = 0; b < 256; ++b) expected += Acts(b) ? std::string(1, char(b)) : GlyphOf(b);
  EXPECT_EQ(ShownComment(r.out, "drücken...\r\n", "...Tastendruck"), expected);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(ConsoleC, RawBytesWithTheQuestionMarkRule) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = AllBytes()}));
  RunResult r = RunMargino({"/V", "a"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.code, 0);
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    if (b == 0)
      expected += ' ';
    else if (Acts(b) || (b >= 32 && b != 127))
      expected += char(b);
    else
      expected += '?';
  }
  EXPECT_EQ(ShownComment(r.out, Cp437("drücken...") + "\r\n", "...Tastendruck"), expected);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// The output character set of a pipe follows the locale variables the way
// the C library reads them: LC_ALL, else LC_CTYPE, else LANG; UTF-8 in any
// spelling of the character set's name, with or without a modifier. A locale
// that is not installed (the de_DE ones here) is the C locale: CP437 bytes.
TEST(ConsoleLocale, VariablesDecideUtf8) {
  struct Case {
    std::string env;  // assignments for env -i
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"LANG=C", false},
      {"LANG=C.UTF-8", true},
      {"LANG=de_DE.utf8", true},
      {"LANG=de_DE.UTF-8@euro", true},
      {"LANG=de_DE.ISO-8859-1", false},
      {"LANG=de_DE", false},
      {"LANG=C.UTF-88", false},
      {"LANG=C.UTF-8 LC_CTYPE=C", false},
      {"LANG=C LC_CTYPE=C.UTF-8", true},
      {"LC_CTYPE=C.UTF-8 LC_ALL=C", false},
      {"LC_CTYPE=C LC_ALL=de_DE.UTF-8", true},
      {"LC_ALL= LANG=C.UTF-8", true},
  };
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({}));
  for (const Case& c : cases) {
    std::string out;
    Shell("cd '" + dir.path() + "' && env -i " + c.env + " '" MARGINO_BINARY "' /V A </dev/null",
          &out);
    bool utf8 = out.find("\xE2\x94\x80") != std::string::npos;  // the banner's rule as UTF-8
    bool raw = out.find('\xC4') != std::string::npos;           // or as the CP437 byte
    EXPECT_NE(utf8, raw) << c.env;
    EXPECT_EQ(utf8, c.utf8) << c.env;
  }
}

namespace {

// A colour terminal of `width` columns (0: one that does not tell its size)
// behind stdin and stdout, for a piece that runs in-process.
void FakeTerminal(unsigned short width) {
  setenv("TERM", "xterm", 1);
  unsetenv("NO_COLOR");
  StandInTerminal(width);
}

const std::string kColours = "\x1b[0;37;40m";

// A piece of console output and what a terminal of `width` columns receives.
struct TerminalCase {
  const char* what;
  unsigned short width;
  void (*write)();
  std::string shown;  // after the colours
};

// What a colour terminal of `width` columns receives when the console is set
// up and `write` runs, the console's own start colours first.
std::string OnTerminal(unsigned short width, void (*write)()) {
  TempDir dir;
  return RunPieceInProcess(
             [&] {
               FakeTerminal(width);
               ConsoleInit();
               write();
               ConsoleFlush();
             },
             dir.path())
      .out;
}

}  // namespace

// On a terminal the console counts columns and moves to the next row right
// after a glyph in the last column; CR, BS and a clear move the count back,
// LF and BEL keep it; names and fixed texts count like comments.
TEST(ConsoleColumns, NextRowRightAfterTheLastColumn) {
  const TerminalCase cases[] = {
      {"full lines", 80,
       [] {
         std::string c = std::string(80, 'A') + "\r\nB\r\n" + std::string(80, 'E') + "\bF";
         ConsoleWrite(c.data(), c.size());
       },
       std::string(80, 'A') + "\r\n\r\nB\r\n" + std::string(80, 'E') + "\r\nF"},
      {"no size told", 0,
       [] {
         ConsoleText(
             "123456789012345678901234567890123456789012345678901234567890123456789012345678901");
       },
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890\r\n1"},
      {"narrow", 10, [] { ConsoleText("ABCDEFGHIJKLMNOPQRSTUVW"); },
       "ABCDEFGHIJ\r\nKLMNOPQRST\r\nUVW"},
      {"BS", 5, [] { ConsoleText("ABC\b\bXYZW"); }, "ABC\b\bXYZW\r\n"},
      {"BEL and LF", 4, [] { ConsoleText("A\aB\nCD"); }, "A\aB\nCD\r\n"},
      {"CR", 4, [] { ConsoleText("ABC\rDEFG"); }, "ABC\rDEFG\r\n"},
      {"line end", 4,
       [] {
         ConsoleText("ABC");
         ConsoleLineEnd();
         ConsoleText("DEF");
       },
       "ABC\r\nDEF"},
      {"clear", 4,
       [] {
         ConsoleText("AB");
         ConsoleClear();
         ConsoleText("CDE");
       },
       "AB\x1b[2J\x1b[HCDE"},
      {"name", 4,
       [] {
         ConsoleText("ab");
         ConsoleName(
             "cd\x1b"
             "f");
       },
       "abcd\r\n←f"},  // a terminal in the C locale gets UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(OnTerminal(c.width, c.write), kColours + c.shown) << c.what;
}

// A UTF-8 glyph of several bytes and a UTF-8 letter of a name take one column.
TEST(ConsoleColumns, Utf8GlyphsTakeOneColumn) {
  TempDir dir;
  InProcessResult r = RunPieceInProcess(
      [] {
        FakeTerminal(3);
        ConsoleInit();
        ConsoleText("\xdb\xdb\xdb\xb0");
        ConsoleName("\xc3\xa4\xc3\xb6!x");
        ConsoleFlush();
      },
      dir.path(), "", true);
  EXPECT_EQ(r.out, kColours + "███\r\n░äö\r\n!x");
}

// Without a terminal nothing is added: a pipe gets the bytes as written.
TEST(ConsoleColumns, PipeGetsTheBytesUnchanged) {
  TempDir dir;
  std::string comment = std::string(80, 'A') + "\r\nB\r\n" + std::string(80, 'E') + "\bF" +
                        std::string(300, 'x') + "\b\b\b\b";
  WriteFile(dir / "A.ZIP", BuildZip({.comment = comment}));
  RunResult r = RunMargino({"/V", "a"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(Cp437("drücken...\r\n") + comment + "\r\n"), std::string::npos);
}

// Cells are drawn in the console's own colour sequences, 16 colours with the
// bright ones by their own codes; back to light grey on black before every
// line end, so a scrolled-in row stays black and nothing blinks; a blink is
// its own sequence, the colours kept; a full row is not ended twice; every
// glyph is drawn, none acts.
TEST(ConsoleCells, OwnColoursAndRows) {
  static const ScreenCell kMixed[] = {
      {'A', 1, 4, false}, {'B', 1, 4, false}, {'C', 7, 0, false}, {'D', 15, 12, true}};
  static const ScreenCell kRed[] = {{'A', 1, 0, false}, {'B', 1, 0, false}, {'C', 1, 0, false}};
  static const ScreenCell kBlink[] = {{'A', 1, 0, true}, {'B', 1, 0, true}, {'C', 1, 0, false}};
  static const ScreenCell kAllBlink[] = {{'A', 1, 0, true}, {'B', 1, 0, true}, {'C', 1, 0, true}};
  static const ScreenCell kControls[] = {
      {'\x1b', 7, 0, false}, {'\r', 7, 0, false}, {'\n', 7, 0, false}};
  const std::string red = "\x1b[31;40m";
  const TerminalCase cases[] = {
      {"colours", 80, [] { ConsoleCells(kMixed, 4, true); },
       "\x1b[31;44mAB\x1b[37;40mC\x1b[97;104m\x1b[5mD" + kColours + "\r\n"},
      {"blink and its end", 80, [] { ConsoleCells(kBlink, 3, true); },
       red + "\x1b[5mAB\x1b[25mC" + kColours + "\r\n"},
      {"blink again behind the wrap", 2, [] { ConsoleCells(kAllBlink, 3, true); },
       red + "\x1b[5mAB" + kColours + "\r\n" + red + "\x1b[5mC" + kColours + "\r\n"},
      {"row wider than the terminal", 2, [] { ConsoleCells(kRed, 3, true); },
       red + "AB" + kColours + "\r\n" + red + "C" + kColours + "\r\n"},
      {"row as wide as the terminal", 2, [] { ConsoleCells(kRed, 2, true); },
       red + "AB" + kColours + "\r\n"},
      {"row left open", 80,
       [] {
         ConsoleCells(kRed, 3, false);
         ConsoleText("x");
       },
       red + "ABC" + kColours + "x"},
      {"empty row", 80, [] { ConsoleCells(kRed, 0, true); }, "\r\n"},
      {"controls are glyphs", 80, [] { ConsoleCells(kControls, 3, false); }, "←♪◙"},
  };
  for (const auto& c : cases) EXPECT_EQ(OnTerminal(c.width, c.write), kColours + c.shown) << c.what;
  // NO_COLOR and a pipe: the same rows without any sequence.
  TempDir dir;
  InProcessResult plain = RunPieceInProcess(
      [] {
        FakeTerminal(80);
        setenv("NO_COLOR", "1", 1);
        ConsoleInit();
        ConsoleCells(kMixed, 4, true);
        ConsoleFlush();
      },
      dir.path());
  EXPECT_EQ(plain.out, "ABCD\r\n");
  InProcessResult piped = RunPieceInProcess(
      [] {
        ConsoleInit();
        ConsoleCells(kRed, 3, true);
        ConsoleCells(kRed, 2, true);
        ConsoleFlush();
      },
      dir.path());
  EXPECT_EQ(piped.out, "ABC\r\nAB\r\n");
}

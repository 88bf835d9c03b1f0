// Fuzz target: arbitrary bytes as an ANSI art comment, through the
// interpreter and the drawing of its cells on a terminal and on a pipe.
//
// Input format: byte 0 holds flags (bit 0: UTF-8 locale, else C; bit 1:
// NO_COLOR; bits 2 and 3: a terminal of 80, 40 or 132 columns, or one that
// does not tell its width); the rest is the comment.
//
// Checked after every input: the screen has at most 1,000 rows, its rows
// (those the picture reached) colours 0 to 15, blinking cells only without iCE colours and bright
// backgrounds only with them, the SAUCE fields are terminated; the terminal gets no escape sequence
// but the program's own (light grey on black, the clear, 16-colour pairs, the blink and its end),
// no control byte but CR and LF, well-formed UTF-8 without C1 controls (in the C locale too), and
// at 80 columns no more than 1,000 rows of art and the SAUCE line; the pipe gets no escape sequence
// at all, in the C locale the code page 437 bytes (a blank for NUL, "?" for the other control
// bytes), and at 80 columns the same text as the terminal in that spelling (but for the line end a
// terminal adds behind a last row of 80 cells).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>

#include "fuzzsupport.h"
#include "platform/cp437.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/utf8check.h"
#include "transfer/ansiart.h"
#include "transfer/showcomment.h"

namespace {

std::string Dir;
ArtScreen Screen;
unsigned short Width = 80;  // the terminal's columns; 0: it does not tell

NOT_FUZZED bool Digit(char c, char lo, char hi) {
  return c >= lo && c <= hi;
}

// Length of the program's own sequence at out[i], or 0.
NOT_FUZZED size_t OwnSequence(const std::string& out, size_t i) {
  static const char* const kFixed[] = {"\x1b[0;37;40m", "\x1b[2J", "\x1b[H",
                                       "\x1b[0m",       "\x1b[5m", "\x1b[25m"};
  for (const char* f : kFixed)
    if (out.compare(i, strlen(f), f) == 0) return strlen(f);
  // ESC [ (30-37 | 90-97) ; (40-47 | 100-107) m
  size_t j = i + 2;
  if (out.compare(i, 2, "\x1b[") != 0 || j + 2 > out.size()) return 0;
  if (!((out[j] == '3' || out[j] == '9') && Digit(out[j + 1], '0', '7'))) return 0;
  j += 2;
  if (j >= out.size() || out[j++] != ';') return 0;
  if (j + 1 < out.size() && out[j] == '4' && Digit(out[j + 1], '0', '7')) {
    j += 2;
  } else if (j + 2 < out.size() && out.compare(j, 2, "10") == 0 && Digit(out[j + 2], '0', '7')) {
    j += 3;
  } else {
    return 0;
  }
  return j < out.size() && out[j] == 'm' ? j + 1 - i : 0;
}

// The terminal's output without the program's sequences; checks that it
// holds no other.
NOT_FUZZED std::string TextOf(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b') {
      size_t n = OwnSequence(out, i);
      if (n == 0) Violated("an escape sequence that is not the program's own");
      i += n;
      continue;
    }
    text += out[i++];
  }
  return text;
}

NOT_FUZZED void CheckText(const std::string& text, bool utf8) {
  size_t lines = 0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') ++lines;
    if ((c < 32 && c != '\r' && c != '\n') || c == 127)
      Violated("a control byte reached the console");
  }
  // The SAUCE line comes below the last row of art; at full width the
  // terminal's cursor moves on behind it, as behind a full row of art.
  bool sauce = Screen.title[0] || Screen.author[0] || Screen.group[0];
  if (Width == 80 && lines > kArtRowsMax + (sauce ? 1u : 0u)) Violated("more rows than the limit");
  if (utf8) {
    std::string fault = Utf8Fault(text);
    if (!fault.empty()) Violated(fault.c_str());
  }
}

// The terminal's UTF-8 text as a pipe in the C locale spells it: each glyph
// its code page 437 byte, NUL a blank, the other control bytes "?".
NOT_FUZZED std::string RawSpelling(const std::string& utf8) {
  static std::map<std::string, char> byteOf;
  if (byteOf.empty())
    for (int b = 255; b >= 0; --b)  // a glyph two bytes share goes to the lower
      byteOf[Cp437Glyph(static_cast<unsigned char>(b))] = b == 0 ? ' '
                                                          : (b < 32 || b == 127)
                                                              ? '?'
                                                              : static_cast<char>(b);
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead < 0x80) {
      out += utf8[i];  // CR and LF of the rows, and the plain ASCII glyphs
    } else {
      auto found = byteOf.find(utf8.substr(i, n));
      out += found == byteOf.end() ? '\xff' : found->second;
    }
    i += n;
  }
  return out;
}

NOT_FUZZED void CheckScreen() {
  if (Screen.rows < 0 || Screen.rows > kArtRowsMax) Violated("rows out of range");
  if (Screen.blanked < Screen.rows || Screen.blanked < 1) Violated("a row drawn but not blanked");
  for (int r = 0; r < Screen.blanked; ++r)
    for (const ScreenCell& c : Screen.cells[r]) {
      if (c.fg > 15 || c.bg > 15) Violated("a colour out of range");
      if (Screen.ice ? c.blink : c.bg > 7) Violated("blink and iCE colours mixed");
    }
  if (strlen(Screen.title) > 35 || strlen(Screen.author) > 20 || strlen(Screen.group) > 20)
    Violated("a SAUCE field too long");
}

const unsigned char* Art;
unsigned ArtLen;
bool NoColor;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Dir = MakeWorkDir("art");
  if (chdir(Dir.c_str()) != 0) Violated("chdir");
  InstallFence();
  setenv("TERM", "xterm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 1;
  NoColor = data[0] & 2;
  static const unsigned short kWidths[] = {80, 40, 132, 0};
  Width = kWidths[(data[0] >> 2) & 3];
  Art = data + 1;
  ArtLen = static_cast<unsigned>(size - 1 > 65535 ? 65535 : size - 1);

  RenderArt(Art, ArtLen, &Screen);
  CheckScreen();

  InProcessResult tty = RunPieceInProcess(
      [] {
        StandInTerminal(Width);  // a colour terminal behind stdin and stdout
        if (NoColor)
          setenv("NO_COLOR", "1", 1);
        else
          unsetenv("NO_COLOR");
        ConsoleInit();
        ShowArt(Art, ArtLen);
        ConsoleFlush();
      },
      Dir, "", utf8);
  std::string text = TextOf(tty.out);
  if (NoColor && tty.out.find("\x1b[3") != std::string::npos) Violated("colours despite NO_COLOR");
  CheckText(text, true);  // a terminal gets UTF-8 in the C locale too

  InProcessResult pipe = RunPieceInProcess(
      [] {
        ConsoleInit();
        ShowArt(Art, ArtLen);
        ConsoleFlush();
      },
      Dir, "", utf8);
  if (pipe.out.find('\x1b') != std::string::npos) Violated("an escape sequence on a pipe");
  CheckText(pipe.out, utf8);
  // A last row of 80 cells moves the terminal's cursor to the next row by
  // itself; that line end is the only byte the terminal may have more.
  std::string shown = utf8 ? text : RawSpelling(text);
  if (Width == 80 && shown != pipe.out && shown != pipe.out + "\r\n")
    Violated("the pipe's text differs from the terminal's");
  return 0;
}

// The console service; see console.h.
#include "platform/console.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/standardfds.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"
#include "platform/terminal.h"

namespace {

constexpr int kOut = 1;
const char kClear[] = "\x1b[2J\x1b[H";

// Console state of the run; ConsoleReset puts back these defaults.
struct ConsoleState {
  bool OutUtf8 = false;    // the output is UTF-8: a name's UTF-8 characters pass
  bool OutLocale = false;  // the output is the locale's own set: so do its characters
  bool OutTty = false;     // stdout is a terminal: columns are counted
  bool Escapes = false;    // a terminal that takes escape sequences: clears are written
  bool Colours = false;    // ... or colours forced, and wanted: colours are written
  unsigned char CellFg = 7, CellBg = 0;  // colours last set for a cell (light grey on black)
  bool CellBlink = false;                // the last cell written blinks
  int Width = 80;                        // the terminal's columns (80 when it cannot tell)
  int Column = 0;                        // the cursor's column on a terminal, 0 at the left edge
  char Out[8192]{};                      // output waiting to be written
  size_t OutLen = 0;                     // bytes in Out
  int WriteError = 0;                    // first failed console write of the run
  // The run's spellings of each byte (cp437.h, charset.h); the raw CP437
  // bytes until ConsoleInit has seen the locale.
  const Spelling* Shown = Cp437Shown(false);
  const Spelling* Drawn = Cp437Drawn(false);
};
ConsoleState Con;

int WriteAll(const char* p, size_t n) {
  while (n > 0) {
    size_t put = 0;
    if (int err = WriteRetry(kOut, p, n, &put)) return ErrorNumberOf(err);
    if (put == 0) return kErrShortWrite;
    p += put;
    n -= put;
  }
  return 0;
}

void Put(const char* p, size_t n) {
  if (Con.OutLen + n > sizeof Con.Out) ConsoleFlush();
  memcpy(Con.Out + Con.OutLen, p, n);
  Con.OutLen += n;
}

// Sets the colours of the next cells: 16 colours, bright ones by their own
// codes (90 to 97, 100 to 107), so that no bold or other rendition is left
// behind.
void CellColours(unsigned char fg, unsigned char bg) {
  if (fg == Con.CellFg && bg == Con.CellBg) return;
  char seq[16];
  size_t n = 0;
  int f = fg < 8 ? 30 + fg : 90 + (fg - 8), b = bg < 8 ? 40 + bg : 100 + (bg - 8);
  seq[n++] = '\x1b';
  seq[n++] = '[';
  if (f >= 100) seq[n++] = '1';
  seq[n++] = static_cast<char>('0' + f / 10 % 10);
  seq[n++] = static_cast<char>('0' + f % 10);
  seq[n++] = ';';
  if (b >= 100) seq[n++] = '1';
  seq[n++] = static_cast<char>('0' + b / 10 % 10);
  seq[n++] = static_cast<char>('0' + b % 10);
  seq[n++] = 'm';
  Put(seq, n);
  Con.CellFg = fg;
  Con.CellBg = bg;
}

// Starts or ends the blink of the next cells; the colours stay as they are.
void CellBlink(bool blink) {
  if (blink == Con.CellBlink) return;
  if (blink)
    Put("\x1b[5m", 4);
  else
    Put("\x1b[25m", 5);
  Con.CellBlink = blink;
}

// Back to the run's light grey on black, not blinking, after coloured cells.
void PlainColours() {
  if (Con.CellFg == 7 && Con.CellBg == 0 && !Con.CellBlink) return;
  Put(kRunColours, sizeof kRunColours - 1);
  Con.CellFg = 7;
  Con.CellBg = 0;
  Con.CellBlink = false;
}

// Counts one glyph just written. A terminal leaves the cursor on the last
// column until the next glyph comes, so a full line followed by CR LF would
// leave no empty row and a BS would land on the last glyph; the console moves
// to the next row itself, right after the last column.
// Returns true when it moved to the next row.
bool Advance() {
  if (!Con.OutTty) return false;
  if (++Con.Column < Con.Width) return false;
  PlainColours();  // a scrolled-in row takes the colour in force
  Put("\r\n", 2);
  Con.Column = 0;
  return true;
}

void PutSpelling(const Spelling& s) {
  if (Con.OutLen + sizeof s.bytes > sizeof Con.Out) ConsoleFlush();
  memcpy(Con.Out + Con.OutLen, s.bytes, sizeof s.bytes);
  Con.OutLen += s.len;
}

bool PutGlyph(unsigned char b) {
  PutSpelling(Con.Drawn[b]);
  return Advance();
}

// Writes BEL, BS, LF or CR to a terminal and follows the cursor. A BS at the left edge is
// left out on a terminal: the cursor stays there anyway, and a terminal that
// wraps backwards would move it up a row.
void PutControl(unsigned char b) {
  if (b == 8 && Con.Column == 0) return;
  char c = static_cast<char>(b);
  Put(&c, 1);
  if (b == 13) Con.Column = 0;
  if (b == 8) --Con.Column;
}

// The terminal's width, or 80 when it does not say.
int TerminalWidth() {
  struct winsize size;
  if (Sys.winsize(kOut, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

// Length of the valid UTF-8 character at p that is no control, else 0.
size_t Utf8Printable(const unsigned char* p) {
  unsigned cp;
  size_t n = Utf8Multibyte(p, &cp);
  return n && cp >= 0xA0 ? n : 0;
}

// Takes the spellings of the character set the locale and the output ask
// for (charset.h).
void ChooseOutput() {
  Charset set = ChooseCharset(Con.OutTty);
  Con.OutUtf8 = set == Charset::kUtf8;
  Con.OutLocale = set == Charset::kLocale;
  Con.Shown = Con.OutLocale ? LocaleShown() : Cp437Shown(Con.OutUtf8);
  Con.Drawn = Con.OutLocale ? LocaleDrawn() : Cp437Drawn(Con.OutUtf8);
}

// False for a terminal that says it takes no escape sequences: TERM=dumb, or
// no TERM at all (a cron job's pty, an editor's shell buffer).
bool TakesEscapes() {
  const char* term = Sys.getenv("TERM");
  return term && *term && strcmp(term, "dumb") != 0;
}

// False when the user asked for no colours (NO_COLOR set and not empty).
bool WantsColours() {
  const char* no = Sys.getenv("NO_COLOR");
  return !(no && *no);
}

// True when the user asked for colours on any output, a pipe into a pager
// or a converter too (CLICOLOR_FORCE set and not "0").
bool ForcesColours() {
  const char* force = Sys.getenv("CLICOLOR_FORCE");
  return force && strcmp(force, "0") != 0;
}

}  // namespace

void ConsoleInit() {
  int claimed = ClaimStandardDescriptors();
  if (Con.WriteError == 0) Con.WriteError = claimed;
  Con.OutTty = TerminalFind();
  ChooseOutput();
  if (Con.OutTty) Con.Width = TerminalWidth();
  Con.Escapes = Con.OutTty && TakesEscapes();
  // a terminal that takes no escape sequences gets none, forced or not
  Con.Colours = (Con.Escapes || (!Con.OutTty && ForcesColours())) && WantsColours();
  if (Con.Colours) Put(kRunColours, sizeof kRunColours - 1);
}

bool ConsoleWritesColours() {
  return Con.Colours;
}

void ConsoleWrite(const char* bytes, size_t n) {
  // A pipe has no cursor to follow: every byte goes straight through its
  // spelling. A terminal's column is counted glyph by glyph.
  if (!Con.OutTty) {
    for (size_t i = 0; i < n; ++i) PutSpelling(Con.Shown[static_cast<unsigned char>(bytes[i])]);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 7 || b == 8 || b == 10 || b == 13) {
      PutControl(b);
    } else {
      PutSpelling(Con.Shown[b]);
      Advance();
    }
  }
}

void ConsoleText(const char* text) {
  ConsoleWrite(text, strlen(text));
}

void ConsoleName(const char* name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  while (*p) {
    size_t n = Con.OutUtf8 ? Utf8Printable(p) : Con.OutLocale ? LocaleCharacter(p) : 0;
    if (n) {
      Put(reinterpret_cast<const char*>(p), n);
      p += n;
      Advance();
    } else {
      PutGlyph(*p++);
    }
  }
}

void ConsoleCells(const ScreenCell* cells, size_t n, bool endRow) {
  bool moved = false;
  for (size_t i = 0; i < n; ++i) {
    if (Con.Colours) {
      CellColours(cells[i].fg & 15, cells[i].bg & 15);
      CellBlink(cells[i].blink);
    }
    moved = PutGlyph(cells[i].glyph);
  }
  PlainColours();
  if (endRow && !moved) ConsoleLineEnd();
}

void ConsoleLineEnd() {
  Put("\r\n", 2);
  Con.Column = 0;
}

void ConsoleUnixLineEnd() {
  if (Con.OutTty)
    ConsoleLineEnd();
  else
    Put("\n", 1);
  Con.Column = 0;
}

void ConsoleClear() {
  if (!Con.Escapes) return;
  Put(kClear, sizeof kClear - 1);
  Con.Column = 0;
  Con.Width = TerminalWidth();  // a window resized at the prompt is measured anew
}

void ConsoleWaitKey() {
  ConsoleFlush();
  TerminalReadKey();
}

int ConsoleFlush() {
  if (Con.OutLen > 0 && Con.WriteError == 0) Con.WriteError = WriteAll(Con.Out, Con.OutLen);
  Con.OutLen = 0;
  return Con.WriteError;
}

void ConsoleReset() {
  Con = ConsoleState{};
  TerminalReset();
  CharsetReset();
}

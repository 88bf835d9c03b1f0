// The console service; see console.h.
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/syscalls.h"

namespace {

constexpr int kIn = 0, kOut = 1;
const char kColours[] = "\x1b[0;37;40m";  // light grey on black
const char kNormal[] = "\x1b[0m";
const char kClear[] = "\x1b[2J\x1b[H";

// Console state of the run; ConsoleReset puts back these defaults.
struct ConsoleState {
  bool Utf8 = false;              // the locale's character set is UTF-8
  bool OutTty = false;            // stdout is a terminal: columns are counted
  bool Escapes = false;           // a terminal that takes escape sequences: clears are written
  bool Colours = false;           // ... and the user wants colours: colour sequences are written
  bool InTty = false;             // stdin is a terminal: keys are read raw
  volatile bool Changed = false;  // terminal modes or colours need giving back
  termios SavedIn{}, SavedOut{};  // the modes found at the start
  termios SetIn{}, SetOut{};      // the modes the run set, as the terminal holds them
  unsigned char CellFg = 7, CellBg = 0;  // colours last set for a cell (light grey on black)
  int Width = 80;                        // the terminal's columns (80 when it cannot tell)
  int Column = 0;                        // the cursor's column on a terminal, 0 at the left edge
  char Out[8192]{};                      // output waiting to be written
  size_t OutLen = 0;                     // bytes in Out
  int WriteError = 0;                    // first failed console write of the run
  // The run's spellings of each byte (cp437.h); a CP437 terminal's until
  // ConsoleInit has seen the locale.
  const Spelling* Shown = Cp437Shown(false);
  const Spelling* Drawn = Cp437Drawn(false);
};
ConsoleState Con;

int WriteAll(const char* p, size_t n) {
  while (n > 0) {
    ssize_t r = Sys.write(kOut, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r < 0 ? ErrorNumberOf(errno) : kErrShortWrite;
    p += r;
    n -= static_cast<size_t>(r);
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
  if (!Con.Colours || (fg == Con.CellFg && bg == Con.CellBg)) return;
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

// Back to the run's light grey on black after coloured cells.
void PlainColours() {
  if (Con.CellFg == 7 && Con.CellBg == 0) return;
  Put(kColours, sizeof kColours - 1);
  Con.CellFg = 7;
  Con.CellBg = 0;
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

// Raw keys on stdin, no newline translation on stdout. stdin and stdout are
// mostly the same terminal, under one name or two (/dev/tty and /dev/pts/3),
// and a terminal has one set of modes: so stdout's modes are read afresh
// after stdin's were set, and each change keeps the other.
void SetModes() {
  if (Con.InTty) {
    struct termios in = Con.SavedIn;
    in.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    in.c_cc[VMIN] = 1;
    in.c_cc[VTIME] = 0;
    Sys.tcsetattr(kIn, TCSADRAIN, &in);
  }
  struct termios out;
  if (Con.OutTty && Sys.tcgetattr(kOut, &out) == 0) {
    out.c_oflag &= ~ONLCR;
    Sys.tcsetattr(kOut, TCSADRAIN, &out);
  }
  if (Con.InTty && Sys.tcgetattr(kIn, &Con.SetIn) != 0) Con.SetIn = Con.SavedIn;
  if (Con.OutTty && Sys.tcgetattr(kOut, &Con.SetOut) != 0) Con.SetOut = Con.SavedOut;
}

// True when the terminal on `fd` still has the modes the run set. Another
// program may have set its own since (a pager reading the same terminal,
// `margino /V A | less`); those are its business and stay. Only the flags
// count: a key read changes the timing characters for a moment.
bool StillOurs(int fd, const struct termios& set) {
  struct termios now;
  if (Sys.tcgetattr(fd, &now) != 0) return false;
  return now.c_iflag == set.c_iflag && now.c_oflag == set.c_oflag && now.c_cflag == set.c_cflag &&
         now.c_lflag == set.c_lflag;
}

// Length of the valid UTF-8 character of two or more bytes at p (its code in
// *code), else 0.
size_t Utf8Multibyte(const unsigned char* p, unsigned* code) {
  if (p[0] < 0xC2 || p[0] > 0xF4) return 0;
  size_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  unsigned cp = p[0] & (0x3F >> (n - 1));
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code = cp;
  return n;
}

// Length of the valid UTF-8 character at p that is no control, else 0.
size_t Utf8Printable(const unsigned char* p) {
  unsigned cp;
  size_t n = Utf8Multibyte(p, &cp);
  return n && cp >= 0xA0 ? n : 0;
}

unsigned char ReadKeyByte(bool* got) {
  unsigned char b = 0;
  ssize_t r;
  do r = Sys.read(kIn, &b, 1);
  while (r < 0 && errno == EINTR);
  *got = r == 1;
  return b;
}

// Reads one byte if it follows within a tenth of a second.
bool ReadFollowing(unsigned char* b) {
  struct termios t;
  if (Sys.tcgetattr(kIn, &t) != 0) return false;
  struct termios quick = t;
  quick.c_cc[VMIN] = 0;
  quick.c_cc[VTIME] = 1;
  Sys.tcsetattr(kIn, TCSANOW, &quick);
  bool got;
  *b = ReadKeyByte(&got);
  Sys.tcsetattr(kIn, TCSANOW, &t);
  return got;
}

// Swallows the rest of an escape sequence (cursor and function keys).
void DrainEscape() {
  unsigned char b;
  if (!ReadFollowing(&b)) return;
  if (b == 'O') {
    ReadFollowing(&b);
  } else if (b == '[') {
    while (ReadFollowing(&b) && !(b >= 0x40 && b <= 0x7E)) {
    }
  }
}

// True when the locale that the environment names for character handling
// (LC_ALL, else LC_CTYPE, else LANG, as setlocale looks them up) has the
// character set UTF-8 in its name ("de_DE.UTF-8", "C.utf8"). Only that one
// fact matters here, so it is read off the name: loading the locale's tables
// with setlocale costs a run a quarter of a millisecond, as long as the whole
// change of a comment takes.
bool LocaleIsUtf8() {
  static const char* const kVars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char* name = nullptr;
  for (const char* var : kVars) {
    name = Sys.getenv(var);
    if (name && *name) break;
  }
  const char* set = name ? strchr(name, '.') : nullptr;
  if (!set) return false;
  char plain[8];  // the character set's letters and digits, lower-cased, as the C library compares
                  // them
  size_t n = 0;
  for (++set; *set && *set != '@' && n < sizeof plain - 1; ++set) {
    char c = *set;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) plain[n++] = c;
  }
  plain[n] = '\0';
  return strcmp(plain, "utf8") == 0 && (*set == '\0' || *set == '@');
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

// A closed standard descriptor is the number the next opened file gets: the
// console would then write into an archive or read keys out of it. So each
// closed one is held by /dev/null for the run, and every file the program
// opens lands above 2. A closed stdout counts as a console whose writing
// failed (bad handle), so the run ends at its first flush, before any archive
// or text file is opened; stdin on /dev/null reads as the end of the input.
// Should /dev/null itself not open, the console counts as failed the same way.
// One poll that waits for nothing tells all three apart (a closed one comes
// back POLLNVAL), where asking each would take three calls on every run.
void ClaimStandardDescriptors() {
  struct pollfd std[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  int rc;
  do rc = Sys.poll(std, 3, 0);
  while (rc < 0 && errno == EINTR);
  if (rc <= 0) return;  // none closed, or no way to tell: they are taken as open
  for (int fd = 0; fd <= 2; ++fd) {
    if (!(std[fd].revents & POLLNVAL)) continue;
    if (fd == kOut && Con.WriteError == 0) Con.WriteError = ErrorNumberOf(EBADF);
    int held;  // the lowest free number, so this fd: the ones below are open
    do held = Sys.open("/dev/null", O_RDWR | O_NOCTTY, 0);
    while (held < 0 && errno == EINTR);
    if (held < 0) {
      if (Con.WriteError == 0) Con.WriteError = ErrorNumberOf(errno);
      return;
    }
  }
}

}  // namespace

void ConsoleInit() {
  ClaimStandardDescriptors();
  Con.Utf8 = LocaleIsUtf8();
  Con.Shown = Cp437Shown(Con.Utf8);
  Con.Drawn = Cp437Drawn(Con.Utf8);
  // Only a terminal has modes to read: the one call both tells and saves.
  Con.InTty = Sys.tcgetattr(kIn, &Con.SavedIn) == 0;
  Con.OutTty = Sys.tcgetattr(kOut, &Con.SavedOut) == 0;
  if (!Con.InTty && !Con.OutTty) return;
  if (Con.OutTty) Con.Width = TerminalWidth();
  Con.Escapes = Con.OutTty && TakesEscapes();
  Con.Colours = Con.Escapes && WantsColours();
  GuardTerminal();
  // A signal between the first change and the reading back of the modes
  // set would find nothing it knows as the run's own and leave the terminal
  // raw: it waits until both are known.
  HoldSignals();
  Con.Changed = true;
  SetModes();
  ReleaseSignals();
  if (Con.Colours) Put(kColours, sizeof kColours - 1);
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
    size_t n = Con.Utf8 ? Utf8Printable(p) : 0;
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
    CellColours(cells[i].fg & 15, cells[i].bg & 15);
    moved = PutGlyph(cells[i].glyph);
  }
  PlainColours();
  if (endRow && !moved) ConsoleLineEnd();
}

void ConsoleLineEnd() {
  Put("\r\n", 2);
  Con.Column = 0;
}

void ConsoleClear() {
  if (!Con.Escapes) return;
  Put(kClear, sizeof kClear - 1);
  Con.Column = 0;
  Con.Width = TerminalWidth();  // a window resized at the prompt is measured anew
}

size_t TypedLength(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t chars = 0;
  while (*p) {
    unsigned code;
    size_t n = Con.Utf8 ? Utf8Multibyte(p, &code) : 0;
    p += n ? n : 1;
    ++chars;
  }
  return chars;
}

void ConsoleWaitKey() {
  ConsoleFlush();
  bool got;
  unsigned char b = ReadKeyByte(&got);
  if (!got || !Con.InTty) return;
  if (b == 0x1B) {
    DrainEscape();
  } else if (b >= 0xC2 && b <= 0xF4) {
    for (int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1; more > 0; --more) ReadFollowing(&b);
  }
}

int ConsoleReadInput(unsigned char* buf, size_t room, size_t* got) {
  *got = 0;
  // Keys are read raw; a text typed at the terminal wants its lines.
  if (Con.InTty) Sys.tcsetattr(kIn, TCSADRAIN, &Con.SavedIn);
  int err = 0;
  while (*got < room) {
    ssize_t r = Sys.read(kIn, buf + *got, room - *got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = ErrorNumberOf(errno);
    if (r <= 0) break;
    *got += static_cast<size_t>(r);
  }
  if (Con.InTty) Sys.tcsetattr(kIn, TCSADRAIN, &Con.SetIn);
  return err;
}

int ConsoleFlush() {
  if (Con.OutLen > 0 && Con.WriteError == 0) Con.WriteError = WriteAll(Con.Out, Con.OutLen);
  Con.OutLen = 0;
  return Con.WriteError;
}

void ConsoleRestore() {
  if (!Con.Changed) return;
  if (Con.Colours) Sys.write(kOut, kNormal, sizeof kNormal - 1);
  // Both were saved before anything changed, so for one terminal under two
  // names they are the same modes; both are looked at before either is set.
  bool outOurs = Con.OutTty && StillOurs(kOut, Con.SetOut);
  bool inOurs = Con.InTty && StillOurs(kIn, Con.SetIn);
  if (outOurs) Sys.tcsetattr(kOut, TCSADRAIN, &Con.SavedOut);
  if (inOurs) Sys.tcsetattr(kIn, TCSADRAIN, &Con.SavedIn);
  // Only now: a signal that ends the process in the middle of the restore at
  // the exit restores again in its handler, and what is back already is no
  // longer the run's own, so it stays.
  Con.Changed = false;
}

void ConsoleReset() {
  Con = ConsoleState{};
}

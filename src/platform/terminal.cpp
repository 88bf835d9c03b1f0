// The terminal's modes and keys; see terminal.h.
#include "platform/terminal.h"

#include "platform/errors.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

constexpr int kIn = 0, kOut = 1;
const char kNormal[] = "\x1b[0m";

// Terminal state of the run; TerminalReset puts back these defaults.
struct TerminalState {
  bool InTty = false;                  // stdin is a terminal: keys are read raw
  bool OutTty = false;                 // stdout is a terminal: its newline translation is off
  bool Colours = false;                // the console writes colours: they are reset too
  volatile bool Changed = false;       // terminal modes or colours need giving back
  volatile bool Ending = false;        // the final restore has begun: a resume takes nothing again
  volatile bool ReadingLines = false;  // stdin is read as a text: a resume leaves it cooked
  termios SavedIn{}, SavedOut{};       // the modes found at the start
  termios SetIn{}, SetOut{};           // the modes the run set, as the terminal holds them
};
TerminalState Term;

// Raw keys on stdin, no newline translation on stdout. stdin and stdout are
// mostly the same terminal, under one name or two (/dev/tty and /dev/pts/3),
// and a terminal has one set of modes: so stdout's modes are read afresh
// after stdin's were set, and each change keeps the other.
void SetModes() {
  if (Term.InTty) {
    struct termios in = Term.SavedIn;
    in.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    in.c_cc[VMIN] = 1;
    in.c_cc[VTIME] = 0;
    TcsetattrRetry(kIn, TCSADRAIN, &in);
  }
  struct termios out;
  if (Term.OutTty && Sys.tcgetattr(kOut, &out) == 0) {
    out.c_oflag &= ~ONLCR;
    TcsetattrRetry(kOut, TCSADRAIN, &out);
  }
  if (Term.InTty && Sys.tcgetattr(kIn, &Term.SetIn) != 0) Term.SetIn = Term.SavedIn;
  if (Term.OutTty && Sys.tcgetattr(kOut, &Term.SetOut) != 0) Term.SetOut = Term.SavedOut;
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

// One byte from stdin into *b; false at the end of the input or on a failed
// read.
bool ReadKeyByte(unsigned char* b) {
  size_t got = 0;
  return ReadRetry(kIn, b, 1, &got) == 0 && got == 1;
}

// Reads one byte if it follows within a tenth of a second.
bool ReadFollowing(unsigned char* b) {
  struct termios t;
  if (Sys.tcgetattr(kIn, &t) != 0) return false;
  struct termios quick = t;
  quick.c_cc[VMIN] = 0;
  quick.c_cc[VTIME] = 1;
  TcsetattrRetry(kIn, TCSANOW, &quick);
  bool got = ReadKeyByte(b);
  TcsetattrRetry(kIn, TCSANOW, &t);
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

// Gives back the colours and, where they are still the run's, the modes.
void GiveBack() {
  if (!Term.Changed) return;
  // Colours forced into a pipe are reset at the end only: a stop has nothing
  // to give back there.
  size_t put = 0;
  if (Term.Colours && (Term.OutTty || Term.Ending))
    WriteRetry(kOut, kNormal, sizeof kNormal - 1, &put);
  // Both were saved before anything changed, so for one terminal under two
  // names they are the same modes; both are looked at before either is set.
  bool outOurs = Term.OutTty && StillOurs(kOut, Term.SetOut);
  bool inOurs = Term.InTty && StillOurs(kIn, Term.SetIn);
  if (outOurs) TcsetattrRetry(kOut, TCSADRAIN, &Term.SavedOut);
  if (inOurs) TcsetattrRetry(kIn, TCSADRAIN, &Term.SavedIn);
  // Only now: a signal that ends the process in the middle of the restore at
  // the exit restores again in its handler, and what is back already is no
  // longer the run's own, so it stays.
  Term.Changed = false;
}

// True when the process group is the terminal's foreground: only then may
// the run set modes (from the background tcsetattr would take the terminal
// from the shell's job, as the stop handler holds SIGTTOU back).
bool InForeground() {
  pid_t fg = Sys.tcgetpgrp(Term.InTty ? kIn : kOut);
  return fg >= 0 && fg == Sys.getpgrp();
}

}  // namespace

bool TerminalFind() {
  // Only a terminal has modes to read: the one call both tells and saves.
  Term.InTty = Sys.tcgetattr(kIn, &Term.SavedIn) == 0;
  Term.OutTty = Sys.tcgetattr(kOut, &Term.SavedOut) == 0;
  return Term.OutTty;
}

bool TerminalFound() {
  return Term.InTty || Term.OutTty;
}

void TerminalSetRunModes(bool colours) {
  Term.Colours = colours;
  Term.Changed = true;
  SetModes();
}

void TerminalReadKey() {
  unsigned char b = 0;
  if (!ReadKeyByte(&b) || !Term.InTty) return;
  if (b == 0x1B) {
    DrainEscape();
  } else if (b >= 0xC2 && b <= 0xF4) {
    for (int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1; more > 0; --more) ReadFollowing(&b);
  }
}

int TerminalReadInput(unsigned char* buf, size_t room, size_t* got) {
  *got = 0;
  // Keys are read raw; a text typed at the terminal wants its lines.
  Term.ReadingLines = true;
  if (Term.InTty) TcsetattrRetry(kIn, TCSADRAIN, &Term.SavedIn);
  int err = 0;
  while (*got < room) {
    size_t n = 0;
    if (int e = ReadRetry(kIn, buf + *got, room - *got, &n)) err = ErrorNumberOf(e);
    if (n == 0) break;
    *got += n;
  }
  if (Term.InTty) TcsetattrRetry(kIn, TCSADRAIN, &Term.SetIn);
  Term.ReadingLines = false;
  return err;
}

void TerminalRestore() {
  Term.Ending = true;
  GiveBack();
}

void TerminalSuspend() {
  if (!Term.InTty && !Term.OutTty) return;  // colours forced into a pipe stay there
  GiveBack();
}

void TerminalResume() {
  if (Term.Ending || Term.Changed || (!Term.InTty && !Term.OutTty) || !InForeground()) return;
  // The user may have set other modes while the run was stopped: those are
  // the ones to give back at the end.
  if (Term.InTty && Sys.tcgetattr(kIn, &Term.SavedIn) != 0) return;
  if (Term.OutTty && Sys.tcgetattr(kOut, &Term.SavedOut) != 0) return;
  Term.Changed = true;
  SetModes();
  // A text being typed goes on line by line, as its reading set it.
  if (Term.ReadingLines && Term.InTty) TcsetattrRetry(kIn, TCSADRAIN, &Term.SavedIn);
  size_t put = 0;
  if (Term.Colours && Term.OutTty) WriteRetry(kOut, kRunColours, sizeof kRunColours - 1, &put);
}

void TerminalReset() {
  Term = TerminalState{};
}

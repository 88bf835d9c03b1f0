// The terminal's modes and keys: what a run changes on the terminal behind
// stdin and stdout, how it gives that back, and how it reads a key or a text.
//
// On a terminal the run reads keys one at a time without echo and switches
// off stdout's newline translation (so a lone LF in a comment moves down and
// keeps its column); the console (console.h) writes the run's colours. The
// exit path and the signal handlers (process.h) give all of it back, the
// colours included, and a stop gives it back for the time being. The modes
// are kept apart from the output so that a signal handler, which may do no
// more than write and set modes, has all it needs here.
#pragma once

#include <stddef.h>

// The run's colours, light grey on black, as the sequence that sets them.
inline constexpr char kRunColours[] = "\x1b[0;37;40m";

// Looks at stdin and stdout and keeps the modes of each that is a terminal,
// as the ones to give back. Returns true when stdout is a terminal.
bool TerminalFind();

// True when TerminalFind found a terminal on stdin or stdout.
bool TerminalFound();

// Sets the run's modes on the terminals found: stdin raw (no echo, no line
// editing, no signal keys), stdout without newline translation. `colours`:
// the console writes colours, which the give-back resets. Called once, with
// the signals held (process.h), so that no handler finds the modes half set.
void TerminalSetRunModes(bool colours);

// Waits for one key press and discards it. A key that sends several bytes
// counts once; Ctrl+C counts as a key; the end of a piped input counts as a
// key press, so a run never hangs on a closed stdin.
void TerminalReadKey();

// Reads standard input to its end, or until `room` bytes have come, into
// `buf`; *got is how many came. On a terminal the text is read as the
// terminal was set when the run began (line by line, echoed, Ctrl+D ends
// it), and the run's own modes are back afterwards. Once the end has been
// read, every key press that follows reads it again: each counts as a key.
// Returns 0 or the error number of a failed read.
int TerminalReadInput(unsigned char* buf, size_t room, size_t* got);

// Gives the terminal back its colours and, if they are still the ones the
// run set, its modes. Safe inside a signal handler; does nothing the second
// time.
void TerminalRestore();

// For a stop (SIGTSTP, SIGTTIN, SIGTTOU): gives the terminal back its colours
// and modes, as TerminalRestore does, but for the time being. Safe inside a
// signal handler.
void TerminalSuspend();

// After the stop: takes the terminal again (its modes as they are now count
// as the ones to give back), if the run is in the terminal's foreground and
// has not begun to end. In the background it waits: the next key read stops
// the run again, and the resume in the foreground takes the terminal. Safe
// inside a signal handler.
void TerminalResume();

// Forgets the terminal (for tests that run the program in-process several
// times).
void TerminalReset();

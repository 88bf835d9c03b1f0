// The text console: CP437 output, the cleared screen, the key press, and the
// terminal modes that a run changes and must give back.
//
// On a terminal the run draws light grey on black, switches off the newline
// translation (so a lone LF in a comment moves down and keeps its column) and
// reads keys one at a time without echo; all of it is undone by
// ConsoleRestore, which the exit path and the signal handlers call. On a pipe
// no escape sequence is written at all, and the text is otherwise the same;
// so too on a terminal whose TERM is dumb or unset. NO_COLOR (not empty)
// leaves out the colours but keeps the clears.
// On a terminal the console counts columns and moves to the next row right
// after a glyph in the last column, as a comment's art expects; the
// terminal's own wrap would wait for the next glyph. A pipe gets the bytes as they are.
// Output is UTF-8 when the locale says so, else the raw CP437 bytes. Either
// way no byte of a comment, name or parameter reaches a terminal as a control
// character other than BEL, BS, LF and CR of a comment.
#pragma once

#include <stddef.h>

// Takes over the terminal (if any) and decides the output character set.
// A closed stdin, stdout or stderr is first held open on /dev/null, so no file
// the run opens ever becomes the console; a closed stdout makes the console
// fail (ConsoleFlush reports error 6), stdin reads as at its end.
void ConsoleInit();

// Writes CP437 bytes: BEL, BS, LF and CR act, every other byte is drawn.
void ConsoleWrite(const char* bytes, size_t n);

// ConsoleWrite of a NUL-terminated CP437 text.
void ConsoleText(const char* text);

// Writes a file name or a parameter: every byte is drawn, controls included;
// on a UTF-8 console the name's own valid UTF-8 characters pass unchanged.
void ConsoleName(const char* name);

// How many characters the user typed in `text`: in a UTF-8 locale each valid
// UTF-8 character counts once and every other byte once; otherwise bytes.
size_t TypedLength(const char* text);

// One place of a picture: a CP437 glyph in a foreground and a background
// colour, each 0 to 15: black, red, green, yellow, blue, magenta, cyan, light
// grey, then their bright forms.
struct ScreenCell {
  unsigned char glyph, fg, bg;
};

// Writes `n` cells at the cursor, every glyph drawn (no byte acts), in their
// colours when the console writes colours; then light grey on black again.
// With `endRow` the row is ended, unless the cells filled the terminal's last
// column and the console already moved to the next row.
void ConsoleCells(const ScreenCell* cells, size_t n, bool endRow);

// Ends the line: CR LF.
void ConsoleLineEnd();

// Clears the screen in the run's colours and puts the cursor top left (a
// terminal that takes escape sequences only; a pipe receives nothing).
void ConsoleClear();

// Waits for one key press and discards it. A key that sends several bytes
// counts once; Ctrl+C counts as a key; the end of a piped input counts as a
// key press, so a run never hangs on a closed stdin.
void ConsoleWaitKey();

// Reads standard input to its end, or until `room` bytes have come, into
// `buf`; *got is how many came. On a terminal the text is read as the
// terminal was set when the run began (line by line, echoed, Ctrl+D ends
// it), and the run's own modes are back afterwards. Once the end has been
// read, every key press that follows reads it again: each counts as a key.
// Returns 0 or the error number of a failed read.
int ConsoleReadInput(unsigned char* buf, size_t room, size_t* got);

// Writes out what is buffered; returns 0 or the error number of the first
// console write that failed in this run. Called before a file is opened or
// changed, so that the user has seen everything said so far (see FlushConsole).
int ConsoleFlush();

// Gives the terminal back its colours and, if they are still the ones the
// run set, its modes. Safe inside a signal handler; does nothing the second
// time.
void ConsoleRestore();

// Forgets the terminal and the buffered output (for tests that run the
// program in-process several times).
void ConsoleReset();

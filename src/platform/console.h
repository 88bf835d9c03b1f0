// The text console: what is written and how it is spelled. CP437 output, the
// column count, the colours and the cleared screen, and the key press that
// follows what was written.
//
// On a terminal the run draws light grey on black; the terminal's modes, and
// the giving back of modes and colours, are terminal.h's. On a pipe no escape
// sequence is written at all, and the text is otherwise the same; so too on
// a terminal whose TERM is dumb or unset. NO_COLOR (not empty) leaves out the
// colours but keeps the clears. CLICOLOR_FORCE (not "0") writes the colours,
// as a terminal gets them, to any output, a pipe into a pager too; NO_COLOR
// still wins.
// On a terminal the console counts columns and moves to the next row right
// after a glyph in the last column, as a comment's art expects; the
// terminal's own wrap would wait for the next glyph. A pipe gets the bytes as they are.
// The output's character set follows the locale (charset.h): UTF-8, the raw
// CP437 bytes (the C locale's pipes) or the locale's own set. Whichever, no
// byte of a comment, name or parameter reaches a terminal as a control
// character other than BEL, BS, LF and CR of a comment, nor as a byte 0x80
// to 0x9F outside UTF-8.
#pragma once

#include <stddef.h>

// Finds the terminal (if any) and decides the output character set, the
// escapes and the colours; the run's colours are the first thing written.
// A closed stdin, stdout or stderr is first held open on /dev/null
// (standardfds.h), so no file the run opens ever becomes the console; a
// closed stdout makes the console fail (ConsoleFlush reports error 6), stdin
// reads as at its end. The terminal's modes are set after it, by
// GuardTerminal (process.h).
void ConsoleInit();

// True when the console writes colour sequences: on a terminal that takes
// escapes, or anywhere CLICOLOR_FORCE asks, unless NO_COLOR.
bool ConsoleWritesColours();

// Writes CP437 bytes: BEL, BS, LF and CR act, every other byte is drawn.
void ConsoleWrite(const char* bytes, size_t n);

// ConsoleWrite of a NUL-terminated CP437 text.
void ConsoleText(const char* text);

// Writes a file name or a parameter: every byte is drawn, controls included;
// on a UTF-8 console the name's own valid UTF-8 characters pass unchanged,
// in a locale's own set its printable characters of that set.
void ConsoleName(const char* name);

// One place of a picture: a CP437 glyph in a foreground and a background
// colour, each 0 to 15: black, red, green, yellow, blue, magenta, cyan, light
// grey, then their bright forms; a blinking cell shows its glyph on and off.
struct ScreenCell {
  unsigned char glyph, fg, bg;
  bool blink;
};

// Writes `n` cells at the cursor, every glyph drawn (no byte acts), in their
// colours and blink (ESC [ 5 m, ended by ESC [ 25 m) when the console writes
// colours; then light grey on black, not blinking, again.
// With `endRow` the row is ended, unless the cells filled the terminal's last
// column and the console already moved to the next row.
void ConsoleCells(const ScreenCell* cells, size_t n, bool endRow);

// Ends the line: CR LF.
void ConsoleLineEnd();

// Ends a line of the answers Linux programs give (--version) as they end
// theirs: LF alone into a pipe or a file, so that a script reading it gets
// no CR; CR LF on a terminal, whose own newline translation the run turns
// off.
void ConsoleUnixLineEnd();

// Clears the screen in the run's colours and puts the cursor top left (a
// terminal that takes escape sequences only; a pipe receives nothing).
void ConsoleClear();

// Writes out what is buffered, then waits for one key press and discards
// it (TerminalReadKey, terminal.h).
void ConsoleWaitKey();

// Writes out what is buffered; returns 0 or the error number of the first
// console write that failed in this run. Called before a file is opened or
// changed, so that the user has seen everything said so far (see FlushConsole).
int ConsoleFlush();

// Forgets the terminal, the character set and the buffered output (for tests
// that run the program in-process several times).
void ConsoleReset();

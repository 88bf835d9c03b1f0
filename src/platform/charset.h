// The character set of the console's output, chosen from the locale, and the
// CP437 glyphs spelled in a locale's own character set.
//
// A UTF-8 locale gets the glyphs in UTF-8. The C or POSIX locale, or none at
// all (a new user on a fresh system), says nothing of the terminal: a
// terminal gets UTF-8, which every terminal of today takes, and a pipe or a
// file gets the CP437 bytes the comments are made of. Any other locale gets
// its own character set, converted with the C library's iconv, "?" for a
// glyph it lacks, on a terminal and in a pipe alike. A terminal never
// receives a byte 0x80 to 0x9F outside UTF-8: one that takes 8-bit controls
// reads 0x9B as CSI and 0x9D as the start of a window title.
#pragma once

#include <stddef.h>

#include "platform/cp437.h"

enum class Charset {
  kUtf8,    // the glyphs in UTF-8 (Cp437Drawn(true), Cp437Shown(true))
  kCp437,   // the raw CP437 bytes (Cp437Drawn(false), Cp437Shown(false))
  kLocale,  // the locale's own character set (LocaleDrawn, LocaleShown)
};

// Chooses the output's character set for output to a terminal (`terminal`)
// or to a pipe or file, from the locale the environment names for character
// handling (LC_ALL, else LC_CTYPE, else LANG). A locale that is not
// installed is the C locale, as the C library takes it. Whether the locale
// itself is UTF-8 (and so the user's typing) is kept for TypedCharacter. For
// kLocale the spellings below are made here, once.
Charset ChooseCharset(bool terminal);

// The spellings of each byte in the locale's character set, drawn and shown
// as Cp437Drawn and Cp437Shown spell them; valid after ChooseCharset gave
// kLocale.
const Spelling* LocaleDrawn();
const Spelling* LocaleShown();

// For kLocale: the length of the locale's character that starts at `p` (a
// NUL-terminated name) when it may reach the output as it is: a printable
// character (none of C0, DEL or C1) and, for a terminal, without a byte 0x80
// to 0x9F. Else 0, and the byte is drawn as its CP437 glyph.
size_t LocaleCharacter(const unsigned char* p);

// The length of the valid UTF-8 character of two or more bytes at `p` (a
// NUL-terminated text), its code in *code; else 0.
size_t Utf8Multibyte(const unsigned char* p, unsigned* code);

// How many bytes of the NUL-terminated `p` make the one character the user
// typed there: in a UTF-8 locale (as ChooseCharset found it) a valid UTF-8
// character, otherwise, and for every other byte, one.
size_t TypedCharacter(const unsigned char* p);

// Forgets the conversion (for tests that run the program in-process several
// times).
void CharsetReset();

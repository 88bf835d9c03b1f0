// Code page 437 as UTF-8, for terminals that speak UTF-8, and as the raw
// bytes, for those that speak CP437 themselves.
#pragma once

// The UTF-8 spelling of the glyph that code page 437 draws for `byte`; byte 0
// is a blank and bytes 1 to 31 and 127 are the pictures a CP437 screen draws.
const char* Cp437Glyph(unsigned char byte);

// How one byte reaches the terminal: the first `len` of `bytes` (room for
// the longest glyph of a multibyte locale's character set).
struct Spelling {
  unsigned char len;
  char bytes[4];
};

// One spelling for each byte 0 to 255, worked out when the program is built.
struct SpellingTable {
  Spelling of[256];
};
extern const SpellingTable kCp437DrawnUtf8, kCp437DrawnRaw, kCp437ShownUtf8, kCp437ShownRaw;

// The spelling of every byte when it is drawn as a glyph (the bytes of a
// name): its UTF-8 glyph, or on a CP437 terminal the byte itself, with a
// blank for NUL and "?" for the control bytes and 127. A constant, so that
// the console's start value costs no code at start-up.
constexpr const Spelling* Cp437Drawn(bool utf8) noexcept {
  return utf8 ? kCp437DrawnUtf8.of : kCp437DrawnRaw.of;
}

// The spelling of every byte of a comment or a message: BEL, BS, LF and CR
// stay themselves so that they act, printable ASCII stays itself, every other
// byte is drawn as in Cp437Drawn.
constexpr const Spelling* Cp437Shown(bool utf8) noexcept {
  return utf8 ? kCp437ShownUtf8.of : kCp437ShownRaw.of;
}

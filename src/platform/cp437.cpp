// The glyphs of code page 437 in UTF-8.
//
// Comments are CP437 art: box drawing, shading, umlauts, and the little
// pictures a CP437 text screen draws for the control bytes. A UTF-8 terminal
// shows each byte as the character such a screen shows for it. The console spells a
// comment one byte at a time, so every spelling is worked out when the
// program is built, not while it writes.
#include "platform/cp437.h"

namespace {

// Sixteen glyphs a row, one row for each high nibble, bytes 0x00 to 0xFF in
// order. Byte 0x00 is a blank and 0xFF the no-break space.
// clang-format off
constexpr char kGlyphs[256][4] = {
    /* 0_ */ " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    /* 1_ */ "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    /* 2_ */ " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    /* 3_ */ "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    /* 4_ */ "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    /* 5_ */ "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    /* 6_ */ "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    /* 7_ */ "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    /* 8_ */ "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    /* 9_ */ "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    /* A_ */ "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    /* B_ */ "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    /* C_ */ "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    /* D_ */ "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    /* E_ */ "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    /* F_ */ "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xc2\xa0",
};
// clang-format on

constexpr Spelling Spell(const char* text) {
  Spelling s{};
  while (text[s.len]) {
    s.bytes[s.len] = text[s.len];  // a glyph longer than the room fails the build here
    ++s.len;
  }
  return s;
}

constexpr bool Acts(int b) {
  return b == 7 || b == 8 || b == 10 || b == 13;
}

constexpr bool PlainAscii(int b) {
  return b >= 32 && b < 127;
}

// A CP437 terminal takes the byte itself; it has no picture for NUL and the
// control bytes, so those become a blank and "?".
constexpr Spelling RawGlyph(int b) {
  char c = b == 0 ? ' ' : (b < 32 || b == 127) ? '?' : static_cast<char>(b);
  return Spelling{1, {c, 0, 0}};
}

constexpr Spelling Itself(int b) {
  return Spelling{1, {static_cast<char>(b), 0, 0}};
}

constexpr SpellingTable Drawn(bool utf8) {
  SpellingTable t{};
  for (int b = 0; b < 256; ++b) t.of[b] = utf8 ? Spell(kGlyphs[b]) : RawGlyph(b);
  return t;
}

constexpr SpellingTable Shown(bool utf8) {
  SpellingTable t = Drawn(utf8);
  for (int b = 0; b < 256; ++b)
    if (Acts(b) || PlainAscii(b)) t.of[b] = Itself(b);
  return t;
}

}  // namespace

constexpr SpellingTable kCp437DrawnUtf8 = Drawn(true), kCp437DrawnRaw = Drawn(false);
constexpr SpellingTable kCp437ShownUtf8 = Shown(true), kCp437ShownRaw = Shown(false);

const char* Cp437Glyph(unsigned char byte) {
  return kGlyphs[byte];
}

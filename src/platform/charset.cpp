// The output's character set; see charset.h.
#include "platform/charset.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "platform/asciicase.h"
#include "platform/syscalls.h"

namespace {

// False for what iconv_open gives when it knows no such conversion.
bool Opened(iconv_t cd) {
  return reinterpret_cast<intptr_t>(cd) != -1;
}

// What the locale leaves for the run: whether it is UTF-8, and for one that
// is neither UTF-8 nor C its conversion; CharsetReset puts back these
// defaults.
struct CharsetState {
  bool LocaleUtf8 = false;         // the locale's set is UTF-8: so is the user's typing
  bool Terminal = false;           // the output is a terminal: no byte 0x80 to 0x9F
  iconv_t FromLocale = nullptr;    // the locale's characters to UTF-8, for names
  bool HaveFromLocale = false;     // ... and iconv_open gave it
  SpellingTable Drawn{}, Shown{};  // the glyphs in the locale's character set
};
CharsetState Cs;

// The locale that the environment names for character handling, as
// setlocale looks it up: LC_ALL, else LC_CTYPE, else LANG; null for none.
const char* LocaleName() {
  static const char* const kVars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* var : kVars) {
    const char* name = Sys.getenv(var);
    if (name && *name) return name;
  }
  return nullptr;
}

// True when the character set's name (from `set` up to a modifier "@...")
// is UTF-8 as the C library compares the names: their letters and digits,
// ignoring case.
bool SetIsUtf8(const char* set) {
  char plain[8];
  size_t n = 0;
  for (; *set && *set != '@' && n < sizeof plain - 1; ++set) {
    char c = UpperAscii(*set);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) plain[n++] = c;
  }
  plain[n] = '\0';
  return strcmp(plain, "UTF8") == 0 && (*set == '\0' || *set == '@');
}

// True when the locale's name gives the character set UTF-8 ("de_DE.UTF-8",
// "C.utf8"). Read off the name, since loading a locale's tables with
// setlocale costs a run a quarter of a millisecond, as long as the whole
// change of a comment takes; only a locale of another name pays for it.
bool NameSaysUtf8(const char* name) {
  const char* set = strchr(name, '.');
  return set && SetIsUtf8(set + 1);
}

// The character set of the installed locale the environment names, into
// `set`; false when it is not installed (the C library then works in C).
// The program itself goes on in the C locale.
bool InstalledCharset(char* set, size_t room) {
  if (!Sys.setlocale(LC_CTYPE, "")) return false;
  const char* codeset = Sys.nl_langinfo(CODESET);
  size_t n = codeset ? strnlen(codeset, room - 1) : 0;
  memcpy(set, codeset ? codeset : "", n);
  set[n] = '\0';
  Sys.setlocale(LC_CTYPE, "C");
  return n > 0;
}

// True for a byte that no output may receive in a spelling: a control (C0,
// DEL), and on a terminal a C1 byte, which one taking 8-bit controls obeys.
bool Forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || (Cs.Terminal && c >= 0x80 && c <= 0x9F);
}

// The UTF-8 glyph `glyph` in the locale's character set, or "?" when the set
// lacks it or would spell it with a forbidden byte or a change of state.
Spelling Convert(iconv_t cd, const char* glyph) {
  Spelling s = {1, {'?'}};
  if (!Opened(cd)) return s;
  char in[8], out[sizeof s.bytes];
  size_t inLeft = strnlen(glyph, sizeof in - 1), outLeft = sizeof out;
  memcpy(in, glyph, inLeft);
  char *ip = in, *op = out;
  Sys.iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
  if (Sys.iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return s;
  size_t n = sizeof out - outLeft;
  // A stateful set would add its way back to the initial state here.
  if (Sys.iconv(cd, nullptr, nullptr, &op, &outLeft) == static_cast<size_t>(-1) ||
      sizeof out - outLeft != n || n == 0)
    return s;
  for (size_t i = 0; i < n; ++i)
    if (Forbidden(static_cast<unsigned char>(out[i]))) return s;
  s.len = static_cast<unsigned char>(n);
  memcpy(s.bytes, out, n);
  return s;
}

// Makes the spellings of every byte in the character set `set`: printable
// ASCII and the acting bytes stay themselves, the rest are their glyphs.
void MakeSpellings(const char* set) {
  iconv_t to = Sys.iconv_open(set, "UTF-8");
  for (int b = 0; b < 256; ++b) {
    bool ascii = b >= 32 && b < 127;
    bool acts = b == 7 || b == 8 || b == 10 || b == 13;
    Spelling itself = {1, {static_cast<char>(b)}};
    Cs.Drawn.of[b] = ascii ? itself : b == 0 ? Spelling{1, {' '}} : Convert(to, Cp437Glyph(b));
    Cs.Shown.of[b] = ascii || acts ? itself : Cs.Drawn.of[b];
  }
  if (Opened(to)) Sys.iconv_close(to);
  Cs.FromLocale = Sys.iconv_open("UTF-8", set);
  Cs.HaveFromLocale = Opened(Cs.FromLocale);
}

// True when the UTF-8 `u` of `n` bytes is one character of U+00A0 or above
// (iconv writes only valid UTF-8: its lead byte tells).
bool PrintableUtf8(const unsigned char* u, size_t n) {
  size_t want = u[0] >= 0xF0 ? 4 : u[0] >= 0xE0 ? 3 : u[0] >= 0xC2 ? 2 : 0;
  return want == n && (u[0] > 0xC2 || u[1] >= 0xA0);
}

}  // namespace

Charset ChooseCharset(bool terminal) {
  Cs.LocaleUtf8 = false;
  const char* name = LocaleName();
  Charset plain = terminal ? Charset::kUtf8 : Charset::kCp437;
  if (!name || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0) return plain;
  if (NameSaysUtf8(name)) {
    Cs.LocaleUtf8 = true;
    return Charset::kUtf8;
  }
  char set[64];
  if (!InstalledCharset(set, sizeof set)) return plain;
  if (SetIsUtf8(set)) {
    Cs.LocaleUtf8 = true;
    return Charset::kUtf8;
  }
  Cs.Terminal = terminal;
  MakeSpellings(set);
  return Charset::kLocale;
}

const Spelling* LocaleDrawn() {
  return Cs.Drawn.of;
}

const Spelling* LocaleShown() {
  return Cs.Shown.of;
}

size_t LocaleCharacter(const unsigned char* p) {
  if (!Cs.HaveFromLocale || p[0] < 0x80) return 0;
  size_t have = strnlen(reinterpret_cast<const char*>(p), 4);
  for (size_t n = 1; n <= have; ++n) {
    if (Forbidden(p[n - 1])) return 0;
    char in[4], out[8];
    memcpy(in, p, n);
    char *ip = in, *op = out;
    size_t inLeft = n, outLeft = sizeof out;
    Sys.iconv(Cs.FromLocale, nullptr, nullptr, nullptr, nullptr);
    if (Sys.iconv(Cs.FromLocale, &ip, &inLeft, &op, &outLeft) != static_cast<size_t>(-1)) {
      bool one =
          inLeft == 0 && PrintableUtf8(reinterpret_cast<unsigned char*>(out), sizeof out - outLeft);
      return one ? n : 0;
    }
    if (errno != EINVAL) return 0;  // no character of the set; EINVAL: it goes on
  }
  return 0;
}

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

size_t TypedCharacter(const unsigned char* p) {
  unsigned code;
  size_t n = Cs.LocaleUtf8 ? Utf8Multibyte(p, &code) : 0;
  return n ? n : 1;
}

void CharsetReset() {
  if (Cs.HaveFromLocale) Sys.iconv_close(Cs.FromLocale);
  Cs = CharsetState{};
}

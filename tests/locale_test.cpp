// The output's character set in each locale, on a real (pseudo) terminal
// and on a pipe: the C and POSIX locales and none at all give a terminal
// UTF-8 and a pipe the CP437 bytes; C.UTF-8 gives UTF-8 to both; a Latin-1
// locale (made here with localedef) gets Latin-1 on both, "?" for a glyph it
// lacks. In none of them does a byte 0x80 to 0x9F outside UTF-8 reach the
// terminal, from a hostile comment, a file name or a SAUCE field, and the
// German texts read right in each.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/utf8check.h"
#include "support/zipbuilder.h"

namespace {

// A comment that holds every byte 0x80 to 0x9F, a window title set by 8-bit
// OSC and a clear by 8-bit CSI, and German words in CP437.
std::string HostileComment() {
  std::string c =
      "Gr\x81\xe1"
      "e \x84\x94\x81\x8e\x99\x9a\xe1\r\n";
  for (int b = 0x80; b <= 0x9F; ++b) c += char(b);
  c += "\r\n\x9d"
       "0;TITLE\x07\x9b"
       "2J\x1b]0;ESC\x07\r\n";
  return c;
}

// A SAUCE record whose title and author hold 8-bit controls.
std::string HostileSauce() {
  auto field = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  std::string r = "SAUCE00" +
                  field(
                      "\x9d"
                      "0;SAUCE\x07T\x81tel",
                      35) +
                  field(
                      "\x9b"
                      "2Jk\x84i",
                      20) +
                  field("Gruppe", 20) + "20261222";
  r += std::string(4, '\0') + std::string("\x01\x01\x50\x00", 4) + std::string(6, '\0');
  r += std::string("\x00\x01", 2) + std::string(22, '\0');
  return r;
}

// A file name with 8-bit controls in it, for a wildcard run.
const std::string kHostileName =
    "\x9d"
    "0;NAME\x07\x9b"
    "2J.ZIP";

// A directory holding de_DE.ISO-8859-1 made by localedef, for LOCPATH; ""
// when it cannot be made (no locale sources installed).
const std::string& Latin1Locales() {
  static TempDir dir;
  static const std::string made = [] {
    Shell("localedef -i de_DE -f ISO-8859-1 '" + dir.path() + "/de_DE.ISO-8859-1' >/dev/null 2>&1");
    std::string set;
    Shell("LOCPATH='" + dir.path() + "' LC_ALL=de_DE.ISO-8859-1 locale charmap 2>/dev/null", &set);
    return set == "ISO-8859-1\n" ? dir.path() : std::string();
  }();
  return made;
}

struct Locale {
  const char* what;
  std::vector<std::string> env;  // for PtyRun: "NAME=value" sets, "NAME" unsets
  bool latin1;                   // the output is Latin-1, else UTF-8 on a terminal
};

std::vector<Locale> Locales() {
  std::vector<Locale> all = {
      {"C", {"LC_ALL=C"}, false},
      {"POSIX", {"LC_ALL=POSIX", "LANG=de_DE.UTF-8"}, false},
      {"none", {"LC_ALL", "LC_CTYPE", "LANG"}, false},
      {"empty", {"LC_ALL=", "LC_CTYPE=", "LANG="}, false},
      {"C.UTF-8", {"LC_ALL=C.UTF-8"}, false},
  };
  if (!Latin1Locales().empty())
    all.push_back(
        {"de_DE.ISO-8859-1",
         {"LC_ALL", "LC_CTYPE=de_DE.ISO-8859-1", "LANG=C.UTF-8", "LOCPATH=" + Latin1Locales()},
         true});
  return all;
}

// What the terminal received from a run of `args` in `dir`, a key at each
// of its prompts, until its end.
std::string OnTerminal(const std::vector<std::string>& args, const std::string& dir,
                       const Locale& locale) {
  PtyRun run(args, dir, CookedTermios(), false, nullptr, locale.env);
  for (int keys = 0; keys < 8 && run.Running(); ++keys) {
    if (!run.WaitsForKey(2)) break;
    run.Send("x");
  }
  int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return run.Output();
}

// Removes the program's own escape sequences.
std::string WithoutOwnSequences(std::string s) {
  static const char* const kOwn[] = {"\x1b[0;37;40m", "\x1b[2J", "\x1b[H", "\x1b[0m"};
  for (const char* seq : kOwn) {
    for (size_t at; (at = s.find(seq)) != std::string::npos;) s.erase(at, strlen(seq));
  }
  // The cells' colours: ESC [ two or three digits ; two or three digits m.
  for (size_t at; (at = s.find("\x1b[")) != std::string::npos;) {
    size_t end = s.find('m', at);
    if (end == std::string::npos || end - at > 9) break;
    s.erase(at, end - at + 1);
  }
  return s;
}

// Fails unless `out`, which a terminal received, is free of 8-bit controls
// and of any escape sequence but the program's own.
void ExpectHarmless(const std::string& out, const Locale& locale, const std::string& what) {
  std::string text = WithoutOwnSequences(out);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << locale.what << " " << what;
  if (locale.latin1) {
    for (size_t i = 0; i < out.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << locale.what << " " << what << " at " << i;
    }
  } else {
    EXPECT_EQ(Utf8Fault(out), "") << locale.what << " " << what;
  }
}

// A German text as the locale spells it.
std::string Spelled(const std::string& utf8, const Locale& locale) {
  if (!locale.latin1) return utf8;
  std::string latin1;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      latin1 += char((c == 0xC3 ? 0xC0 : 0x80) + (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      latin1 += char(c);
    }
  }
  return latin1;
}

}  // namespace

TEST(Locale, NoEightBitControlReachesATerminal) {
  if (Latin1Locales().empty()) std::cout << "no Latin-1 locale: localedef could not make it\n";
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = HostileComment()}));
  WriteFile(dir / "S.ZIP", BuildZip({.comment = "Bild\x1a" + HostileSauce()}));
  WriteFile(dir / (kHostileName), BuildZip({.comment = "n"}));
  WriteFile(dir / "B\xe4r.ZIP", BuildZip({.comment = "b"}));  // a Latin-1 name
  for (const Locale& locale : Locales()) {
    std::string comment = OnTerminal({"/V", "a"}, dir.path(), locale);
    ExpectHarmless(comment, locale, "comment");
    EXPECT_NE(comment.find(
                  Spelled("Bitte eine Taste zum Anzeigen des Comment-Screens drücken...", locale)),
              std::string::npos)
        << locale.what;
    EXPECT_NE(comment.find(Spelled("Grüße äöüÄÖÜß", locale)), std::string::npos) << locale.what;
    std::string sauce = OnTerminal({"/A", "s"}, dir.path(), locale);
    ExpectHarmless(sauce, locale, "SAUCE");
    EXPECT_NE(sauce.find("0;SAUCE"), std::string::npos) << locale.what;
    EXPECT_NE(sauce.find(Spelled("Tütel von ", locale)), std::string::npos) << locale.what;
    EXPECT_NE(sauce.find(Spelled("käi / Gruppe", locale)), std::string::npos) << locale.what;
    std::string names = OnTerminal({"/V", "*"}, dir.path(), locale);
    ExpectHarmless(names, locale, "name");
    EXPECT_NE(names.find("0;NAME"), std::string::npos) << locale.what;
    // A name's own characters in the locale's set pass; in UTF-8 the byte
    // that is no character there is its CP437 glyph.
    EXPECT_NE(names.find(locale.latin1 ? "B\xe4r.ZIP" : "BΣr.ZIP"), std::string::npos)
        << locale.what;
    EXPECT_NE(names.find(Spelled("drücken...", locale)), std::string::npos) << locale.what;
  }
}

// A pipe in the C locale, in POSIX and with none gets the CP437 bytes as
// ever; in C.UTF-8 UTF-8; in a Latin-1 locale Latin-1, "?" for what it lacks.
TEST(Locale, PipesKeepTheirBytes) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = HostileComment()}));
  auto piped = [&](const std::string& env) {
    std::string out;
    Shell("cd '" + dir.path() + "' && env -i " + env + " '" MARGINO_BINARY "' /V a </dev/null",
          &out);
    return out;
  };
  const std::string c = piped("LC_ALL=C");
  const std::string today = Banner() + Cp437(Text::kReadingFile) + "\r\n" +
                            Cp437(Text::kShowPrompt) + "\r\n" + HostileComment() + "\r\n" +
                            Cp437(Text::kEndPrompt) + "\r\n";
  // Every byte of the comment but ESC passes (ESC is drawn as "?").
  std::string expected = today;
  for (char& ch : expected)
    if (ch == '\x1b') ch = '?';
  EXPECT_EQ(c, expected);
  EXPECT_EQ(piped("LC_ALL=POSIX"), c);
  EXPECT_EQ(piped(""), c);
  EXPECT_EQ(piped("LANG= LC_CTYPE=C"), c);
  std::string utf8 = Utf8Of(today);
  for (size_t at; (at = utf8.find('\x1b')) != std::string::npos;) utf8.replace(at, 1, "←");
  EXPECT_EQ(piped("LC_ALL=C.UTF-8"), utf8);
  if (Latin1Locales().empty()) GTEST_SKIP() << "no Latin-1 locale: localedef could not make it";
  const std::string latin1 = piped("LOCPATH='" + Latin1Locales() + "' LANG=de_DE.ISO-8859-1");
  Locale l1 = {"Latin-1", {}, true};
  EXPECT_NE(latin1.find(Spelled("Grüße äöüÄÖÜß\r\n", l1)), std::string::npos) << latin1;
  EXPECT_NE(latin1.find(Spelled(Text::kShowPrompt, l1)), std::string::npos) << latin1;
  // CP437's 0x80 to 0x9F in Latin-1: the letters it has, "?" for the rest.
  EXPECT_NE(latin1.find(Spelled("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥??", l1)), std::string::npos);
  EXPECT_EQ(latin1.find('\x81'), std::string::npos);
}

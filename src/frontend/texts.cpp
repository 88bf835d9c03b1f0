// The banner and the help box; see texts.h.
//
// The help box is exactly 79 columns wide so that it fits an 80-column
// screen without wrapping: frame in columns 1 and 79, text from column 2,
// blanks up to the frame, and a shadow of growing shade in the lower right.
#include "frontend/texts.h"

#include <string.h>

#include "frontend/endrun.h"
#include "platform/console.h"

namespace {

// Each glyph is one CP437 byte, so strlen in BoxLine counts screen columns; a multi-byte spelling
// would upset the padding. The glyphs stay separate literals because a \x escape also swallows any
// hex digits that follow it in the same literal.
#define H_LINE "\xC4"  // ─
#define D_LINE "\xCD"  // ═
#define V_LINE "\xB3"  // │
#define BULLET "\xF9"  // ∙
#define SQUARE "\xFE"  // ■

constexpr size_t kBoxWidth = 79;

// A count of zero or less writes nothing.
void Repeat(const char* glyph, int times) {
  for (int i = 0; i < times; ++i) ConsoleText(glyph);
}

void Line(const char* text) {
  ConsoleText(text);
  ConsoleLineEnd();
}

// One framed line: "│", the text from column 2, blanks, the shadow and "│".
void BoxLine(const char* text, const char* shadow = "") {
  ConsoleText(V_LINE);
  ConsoleText(text);
  // Both frame glyphs count, hence the two ones. For " Syntax:" without a shadow this gives 1 + 8
  // + 0 + 1 = 10, so 69 blanks follow. Text and shadow together may take at most 77 bytes, or the
  // right frame leaves column 79.
  size_t used = 1 + strlen(text) + strlen(shadow) + 1;
  Repeat(" ", static_cast<int>(kBoxWidth - used));
  ConsoleText(shadow);
  Line(V_LINE);
}

// The 77 double lines and the two corners make up the 79 columns of kBoxWidth; a change of that
// width must be repeated here.
void EdgeLine(const char* left, const char* right) {
  ConsoleText(left);
  Repeat(D_LINE, 77);
  Line(right);
}

}  // namespace

void ShowBanner() {
  ConsoleLineEnd();
  Repeat(H_LINE, 63);
  ConsoleLineEnd();
  Line("Margino Release " MARGINO_VERSION);
  Repeat(H_LINE, 63);
  ConsoleLineEnd();
  Line("...f" UE "r weitere Informationen bitte MARGINO.DOC lesen!");
  ConsoleLineEnd();
}

void ShowVersion() {
  static const char* const kLines[] = {
      "Copyright (C) 2026 the Margino developers",
      "License MIT: <https://opensource.org/licenses/MIT>",
      "This is free software: you are free to change and redistribute it.",
      "There is NO WARRANTY, to the extent permitted by law."};
  ConsoleText("margino " MARGINO_VERSION);
  ConsoleUnixLineEnd();
  for (const char* line : kLines) {
    ConsoleText(line);
    ConsoleUnixLineEnd();
  }
}

void ShowHelpBox() {
  ConsoleClear();
  EdgeLine("\xD5", "\xB8");
  BoxLine("                M " BULLET " a " BULLET " r " BULLET " g " BULLET " i " BULLET
          " n " BULLET " o");
  ConsoleText("\xC3");
  // This row bypasses BoxLine, so its width is fixed by hand: 1 + 28 + 9 for "Version: " + 36 + 1
  // = 75, which leaves four characters of MARGINO_VERSION to reach column 79. A version of another
  // length needs a different count of lines.
  Repeat(H_LINE, 28);
  ConsoleText("Version: " MARGINO_VERSION);
  Repeat(H_LINE, 36);
  Line("\xB4");
  BoxLine("");
  BoxLine(" Syntax:");
  BoxLine("   MARGINO [/Option] [Archiv_1[.ZIP]] [TextDatei] [Archiv_2[.ZIP]] [/Option]");
  BoxLine("");
  BoxLine(" Optionen (Ein " SQUARE " bedeutet: Wildcards m" OE "glich!");
  BoxLine(" " SQUARE "   /V Zeigt den Kommentar des angegebenen Archiv.");
  BoxLine(" " SQUARE "   /R L" OE
          "scht den Kommentar aus einem Archiv. Die Option /V (nachgestellt)");
  BoxLine("        zeigt den bisherigen Kommentar an.");
  BoxLine("     /C Kopiert den Kommentar aus Archiv 1 in Archiv 2. Dabei bewirkt");
  BoxLine("        die Option /V (nachgestellt) ein Anzeigen des Kommentars.");
  BoxLine(" " SQUARE "   /W Schreibt den Kommentar des angegebenen Archivs in eine gleich-");
  BoxLine("        namige Text-Datei mit der Erweiterung .ANS. Ihr Name kann, wenn");
  BoxLine("        man keine Wildcards verwendet, auch seperat angegeben werden.");
  // From here the shadow grows by one glyph a row, up to four. BoxLine takes its length off the
  // blanks, so it stays flush against the right frame.
  BoxLine("        Ein nachgestelltes /V bewirkt die Anzeige des Kommentars.", "\xB0");
  BoxLine(" " SQUARE "      Wenn gar keine Option gew" AE "hlt ist, schreibt Margino den",
          "\xB0\xB1");
  BoxLine("        Inhalt der angegebenen Textdatei als Kommentar in das angegebene",
          "\xB0\xB1\xB2");
  BoxLine("        Archiv. Ein nachgestelltes /V zeigt den Kommentar an.", "\xB0\xB1\xB2\xDB");
  EdgeLine("\xD4", "\xBE");
}

void ShowHelp() {
  ShowHelpBox();
  // EndRun must not come back: ShowHelp is declared [[noreturn]], and returning from it would be
  // undefined behaviour.
  EndRun(1);
}

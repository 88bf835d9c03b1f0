// The banner and the help box: their exact bytes, the box geometry (79
// columns, frame, shadow) and when each of them is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/inprocess.h"
#include "support/runner.h"

namespace {

const std::string kFrame = "\xB3";  // │

// The help box as the user sees it, line by line, in CP437 without line ends.
std::vector<std::string> HelpRun(const std::vector<std::string>& args,
                                 std::string* before = nullptr) {
  TempDir dir;
  InProcessResult r = RunInProcess(args, dir.path());
  EXPECT_EQ(r.code, 1);
  size_t start = r.out.find("\xD5");  // ╒ opens the box
  EXPECT_NE(start, std::string::npos);
  if (before) *before = r.out.substr(0, start);
  std::vector<std::string> lines;
  std::string box = r.out.substr(start);
  size_t at = 0;
  while (at < box.size()) {
    size_t end = box.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "last line has no CR LF";
    if (end == std::string::npos) break;
    lines.push_back(box.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string Repeated(const std::string& glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

// A framed line: "│", the text, blanks up to the column before the shadow, the shadow, "│".
std::string Framed(const std::string& utf8Text, const std::string& shadow = "") {
  std::string text = Cp437(utf8Text);
  std::string s = Cp437(shadow);
  return kFrame + text + std::string(77 - text.size() - s.size(), ' ') + s + kFrame;
}

}  // namespace

TEST(HelpBox, EveryLineByteForByte) {
  const std::vector<std::string> expected = {
      "\xD5" + Repeated("\xCD", 77) + "\xB8",
      Framed(std::string(16, ' ') + "M ∙ a ∙ r ∙ g ∙ i ∙ n ∙ o"),
      "\xC3" + Repeated("\xC4", 28) + "Version: 0.61" + Repeated("\xC4", 36) + "\xB4",
      Framed(""),
      Framed(" Syntax:"),
      Framed("   MARGINO [/Option] [Archiv_1[.ZIP]] [TextDatei] [Archiv_2[.ZIP]] [/Option]"),
      Framed(""),
      Framed(" Optionen (Ein ■ bedeutet: Wildcards möglich!"),
      Framed(" ■   /V Zeigt den Kommentar des angegebenen Archiv."),
      Framed(" ■   /R Löscht den Kommentar aus einem Archiv. Die Option /V (nachgestellt)"),
      Framed("        zeigt den bisherigen Kommentar an."),
      Framed("     /C Kopiert den Kommentar aus Archiv 1 in Archiv 2. Dabei bewirkt"),
      Framed("        die Option /V (nachgestellt) ein Anzeigen des Kommentars."),
      Framed(" ■   /W Schreibt den Kommentar des angegebenen Archivs in eine gleich-"),
      Framed("        namige Text-Datei mit der Erweiterung .ANS. Ihr Name kann, wenn"),
      Framed("        man keine Wildcards verwendet, auch seperat angegeben werden."),
      Framed("        Ein nachgestelltes /V bewirkt die Anzeige des Kommentars.", "░"),
      Framed(" ■      Wenn gar keine Option gewählt ist, schreibt Margino den", "░▒"),
      Framed("        Inhalt der angegebenen Textdatei als Kommentar in das angegebene", "░▒▓"),
      Framed("        Archiv. Ein nachgestelltes /V zeigt den Kommentar an.", "░▒▓█"),
      "\xD4" + Repeated("\xCD", 77) + "\xBE",
  };
  std::vector<std::string> lines = HelpRun({});
  ASSERT_EQ(lines.size(), 21u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  // A few lines spelled out whole, independent of the helpers above.
  EXPECT_EQ(lines[4], "\xB3 Syntax:" + std::string(69, ' ') + "\xB3");
  EXPECT_EQ(lines[6], "\xB3" + std::string(77, ' ') + "\xB3");
  EXPECT_EQ(
      lines[5],
      "\xB3   MARGINO [/Option] [Archiv_1[.ZIP]] [TextDatei] [Archiv_2[.ZIP]] [/Option] \xB3");
  EXPECT_EQ(lines[19], "\xB3        Archiv. Ein nachgestelltes /V zeigt den Kommentar an." +
                           std::string(74 - 62, ' ') + "\xB0\xB1\xB2\xDB\xB3");
}

TEST(HelpBox, GeometryOfFrameAndShadow) {
  std::vector<std::string> lines = HelpRun({});
  ASSERT_EQ(lines.size(), 21u);
  const std::string shadowGlyphs = "\xB0\xB1\xB2\xDB";
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    int n = static_cast<int>(i) + 1;
    EXPECT_EQ(l.size(), 79u) << "line " << n;  // one CP437 byte per column
    if (n == 2 || (n >= 4 && n <= 20)) {
      EXPECT_EQ(l[0], '\xB3') << "line " << n;
      EXPECT_EQ(l[78], '\xB3') << "line " << n;
    }
    // Shadow in columns 78 (line 17), 77-78 (18), 76-78 (19), 75-78 (20), nowhere else.
    int shadowFrom = n >= 17 && n <= 20 ? 78 - (n - 17) : 79;
    for (int col = 2; col <= 78; ++col) {
      bool isShadow = shadowGlyphs.find(l[col - 1]) != std::string::npos;
      EXPECT_EQ(isShadow, col >= shadowFrom) << "line " << n << " column " << col;
    }
    if (n >= 17 && n <= 20) {
      EXPECT_EQ(l.substr(shadowFrom - 1, 78 - shadowFrom + 1), shadowGlyphs.substr(0, n - 16))
          << "line " << n;
    }
  }
  // The option list in fixed columns: "■" in column 3, option names in 7-8.
  EXPECT_EQ(lines[8].substr(2, 1), "\xFE");
  EXPECT_EQ(lines[8].substr(6, 2), "/V");
  EXPECT_EQ(lines[9].substr(6, 2), "/R");
  EXPECT_EQ(lines[11].substr(6, 2), "/C");
  EXPECT_EQ(lines[11].substr(2, 1), " ");  // copy takes no wildcards
  EXPECT_EQ(lines[13].substr(6, 2), "/W");
  EXPECT_EQ(lines[1].substr(17, 25), "M \xF9 a \xF9 r \xF9 g \xF9 i \xF9 n \xF9 o");
}

TEST(HelpBox, NoParameterShowsOnlyTheBox) {
  std::string before;
  std::vector<std::string> lines = HelpRun({}, &before);
  EXPECT_EQ(before, "");  // no banner; on a pipe the clear writes nothing
  EXPECT_EQ(lines.size(), 21u);
}

TEST(HelpBox, QuestionMarkShowsBannerThenBoxWhateverFollows) {
  std::vector<std::string> plain = HelpRun({});
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"/?"},
                                             {"/?", "a"},
                                             {"/?", "a", "b", "/V"},
                                             {"/?", "1", "2", "3", "4", "5", "6", "7", "8", "9"}}) {
    std::string before;
    EXPECT_EQ(HelpRun(args, &before), plain) << args.size();
    EXPECT_EQ(before, Banner()) << args.size();
  }
}

TEST(Banner, SixLines) {
  const std::string rule(63, '\xC4');
  EXPECT_EQ(Banner(), "\r\n" + rule + "\r\nMargino Release 0.61\r\n" + rule +
                          "\r\n...f\x81r weitere Informationen bitte MARGINO.DOC lesen!\r\n\r\n");
  TempDir dir;
  RunResult r = RunMargino({"/X"}, dir.path());
  EXPECT_EQ(r.out.substr(0, Banner().size()), Banner());
  RunResult u = RunMargino({"/X"}, dir.path(), {.utf8 = true});
  const std::string ruleUtf8 = Repeated("─", 63);
  EXPECT_EQ(u.out, "\r\n" + ruleUtf8 + "\r\nMargino Release 0.61\r\n" + ruleUtf8 +
                       "\r\n...für weitere Informationen bitte MARGINO.DOC lesen!\r\n\r\n"
                       "Fehler: Angegebene Option ungültig!\r\n");
}

TEST(HelpBox, Utf8TerminalGetsTheGlyphs) {
  TempDir dir;
  RunResult r = RunMargino({}, dir.path(), {.utf8 = true});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.substr(0, 3 * 79 + 2), "╒" + Repeated("═", 77) + "╕\r\n");
  EXPECT_NE(r.out.find("│ Optionen (Ein ■ bedeutet: Wildcards möglich!"), std::string::npos);
  EXPECT_NE(r.out.find(" zeigt den Kommentar an.            ░▒▓█│\r\n╘"), std::string::npos);
}

// --version and the long options spelled otherwise are cases/longoptions.test.
TEST(LongOptions, HelpAloneEndsWithSuccess) {
  TempDir dir;
  // --help: the same box as without parameters, no banner, status 0.
  InProcessResult none = RunInProcess({}, dir.path());
  InProcessResult help = RunInProcess({"--help"}, dir.path());
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, none.out);
}

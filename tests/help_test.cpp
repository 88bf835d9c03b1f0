// The banner's exact bytes, the help box's geometry (79 columns, frame,
// shadow, the option list in fixed columns). The box byte for byte, and when
// it is shown, is cases/help.test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/inprocess.h"
#include "support/runner.h"

namespace {

// The help box as the user sees it, line by line, in CP437 without line ends.
std::vector<std::string> HelpRun(const std::vector<std::string>& args) {
  TempDir dir;
  InProcessResult r = RunInProcess(args, dir.path());
  EXPECT_EQ(r.code, 1);
  size_t start = r.out.find("\xD5");  // ╒ opens the box
  EXPECT_NE(start, std::string::npos);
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

}  // namespace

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

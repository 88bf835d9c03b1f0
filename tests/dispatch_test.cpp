// The frame of a run: the dispatch on the first parameter, the option syntax
// (codes 20, 21, 25), the parameter count beyond eight, and the parameter
// rules of /V (22, 23).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

struct DispatchCase {
  std::vector<std::string> args;
  int code;
  std::string message;  // the CP437 text after the banner
};

const std::string kBadOption = Lines({"Fehler: Angegebene Option ungültig!"});
const std::string kTooMany = Lines({"Fehler: Zu viele Parameter angegeben!"});

std::vector<std::string> Nine(const std::string& first) {
  return {first, "a", "b", "c", "d", "e", "f", "g", "h"};
}

}  // namespace

TEST(Dispatch, OptionSyntaxAndLetters) {
  const DispatchCase cases[] = {
      {{"/"}, 21, Lines({"Fehler: Folgebuchstabe für Option nicht angegeben!"})},
      {{"/", "a.zip"}, 21, Lines({"Fehler: Folgebuchstabe für Option nicht angegeben!"})},
      {{"/VV"}, 20, "Fehler: Optionsangabe /VV zu lang (2 Zeichen!).\r\n"},
      {{"/vv", "a"}, 20, "Fehler: Optionsangabe /vv zu lang (2 Zeichen!).\r\n"},  // quoted as typed
      {{"/view"}, 20, "Fehler: Optionsangabe /view zu lang (2 Zeichen!).\r\n"},
      {{"/X"}, 25, kBadOption},
      {{"/x", "a"}, 25, kBadOption},
      {{"/1"}, 25, kBadOption},
      {{"/\x84"}, 25, kBadOption},  // CP437 ä is no letter to upper-case
      {{"/V"}, 23, Lines({"Fehler: ZIP-File nicht angegeben!"})},
      {{"/v"}, 23, Lines({"Fehler: ZIP-File nicht angegeben!"})},
      {{"/V", "a", "b"}, 22, kTooMany},
      {{"/V", "a.zip", "/V"}, 22, kTooMany},
      {{"/V", "a", "/X"}, 22, kTooMany},  // /V judges no trailing parameter at all
      {{"/V", "a", "/VV"}, 22, kTooMany},
      // Nine or more parameters: every operation counts them, whatever it is.
      {Nine("/V"), 22, kTooMany},
      {Nine("/v"), 22, kTooMany},
      {Nine("/R"), 22, kTooMany},
      {Nine("/C"), 22, kTooMany},
      {Nine("/W"), 22, kTooMany},
      {Nine("archiv"), 22, kTooMany},
      {Nine("/X"), 25, kBadOption},  // the letter is judged before any count
      {Nine("/"), 21, Lines({"Fehler: Folgebuchstabe für Option nicht angegeben!"})},
  };
  TempDir dir;
  for (const auto& c : cases) {
    InProcessResult r = RunInProcess(c.args, dir.path());
    EXPECT_EQ(r.code, c.code) << c.args[0] << " with " << c.args.size() << " parameters";
    EXPECT_EQ(r.out, Banner() + c.message)
        << c.args[0] << " with " << c.args.size() << " parameters";
  }
}

// The binary itself, not only the in-process run, ends with the same codes.
TEST(Dispatch, ExitCodesOfTheBinary) {
  TempDir dir;
  EXPECT_EQ(RunMargino({}, dir.path()).code, 1);
  EXPECT_EQ(RunMargino({"/?"}, dir.path()).code, 1);
  EXPECT_EQ(RunMargino({"/"}, dir.path()).code, 21);
  EXPECT_EQ(RunMargino({"/VV"}, dir.path()).code, 20);
  EXPECT_EQ(RunMargino({"/X"}, dir.path()).code, 25);
  EXPECT_EQ(RunMargino({"/V"}, dir.path()).code, 23);
  EXPECT_EQ(RunMargino(Nine("/V"), dir.path()).code, 22);
  EXPECT_EQ(RunMargino(Nine("/?"), dir.path()).code, 1);
}

TEST(Dispatch, LowerCaseLetterIsTheSameOption) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Kommentar\r\n"}));
  WriteFile(dir / "B.ZIP", BuildZip({}));
  for (const auto& name : {"a", "A.ZIP", "b", "*", "missing"}) {
    InProcessResult upper = RunInProcess({"/V", name}, dir.path(), "xy");
    InProcessResult lower = RunInProcess({"/v", name}, dir.path(), "xy");
    EXPECT_EQ(lower.code, upper.code) << name;
    EXPECT_EQ(lower.out, upper.out) << name;
  }
  EXPECT_EQ(RunInProcess({"/v", "a"}, dir.path(), "xy").code, 0);
}

// A first parameter that is no option selects writing from a text file,
// however it looks; it never meets the option checks.
TEST(Dispatch, NoOptionSelectsWritingFromText) {
  TempDir dir;
  // A "/" with a further "/" is a path: //X is the file X under the root.
  for (const std::string first :
       {"-V", "V", "archiv", "", "\\V", "//", "//X", "/a/", "/srv/a.zip"}) {
    InProcessResult r = RunInProcess({first}, dir.path());
    EXPECT_EQ(r.code, 27) << "[" << first << "]";
    EXPECT_EQ(r.out, Banner() + Lines({"Fehler: Textfile nicht angegeben!"}))
        << "[" << first << "]";
  }
}

// Absolute paths work in every position where a name stands; in a trailing
// position, where only an option may stand, a path is a parameter that is no
// option. Each of these once ended with code 20.
TEST(Dispatch, AbsolutePathsAreNeverOptions) {
  TempDir dir;
  const std::string d = dir.path();  // absolute: it begins with "/"
  ASSERT_EQ(d[0], '/');
  const std::string kOld = "old comment", kNew = "new comment";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string aComment;  // A.ZIP's comment afterwards
    std::string bComment;  // B.ZIP's comment afterwards (before: none for /C, else kOld)
    std::string export_;   // a file the run must have written with kOld, if any
  };
  const Case cases[] = {
      {{d + "/A.ZIP", d + "/K.TXT"}, 0, kNew, kOld, ""},
      {{d + "/a", d + "/K.TXT", "/V"}, 0, kNew, kOld, ""},
      {{d + "/*.zip", d + "/K.TXT"}, 0, kNew, kNew, ""},  // as the manual page shows
      {{"/V", d + "/A.ZIP"}, 0, kOld, kOld, ""},
      {{"/V", d + "/*"}, 0, kOld, kOld, ""},
      {{"/R", d + "/A.ZIP"}, 0, "", kOld, ""},
      {{"/R", d + "/A", "/V"}, 0, "", kOld, ""},
      {{"/R", d + "/*.ZIP"}, 0, "", "", ""},
      {{"/C", d + "/A.ZIP", d + "/B"}, 0, kOld, kOld, ""},
      {{"/W", d + "/A.ZIP"}, 0, kOld, kOld, "A.ANS"},
      {{"/W", d + "/A", d + "/X.ANS"}, 0, kOld, kOld, "X.ANS"},
      {{"/W", d + "/A", d + "/Y.ANS", "/V"}, 0, kOld, kOld, "Y.ANS"},
      {{"/W", d + "/*.ZIP", d + "/X.ANS"}, 19, kOld, kOld, ""},
      // Trailing positions take only options.
      {{"/R", d + "/A", d + "/V"}, 24, kOld, kOld, ""},
      {{d + "/A", d + "/K.TXT", d + "/V"}, 24, kOld, kOld, ""},
      {{"/W", d + "/A", "/V", d + "/V"}, 24, kOld, kOld, ""},
      {{"/C", d + "/A", d + "/B", d + "/V"}, 24, kOld, "", ""},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "A.ZIP", BuildZip({.comment = kOld}));
    WriteFile(dir / "B.ZIP", BuildZip({.comment = c.args[0] == "/C" ? "" : kOld}));
    WriteFile(dir / "K.TXT", kNew);
    for (const char* ans : {"A.ANS", "X.ANS", "Y.ANS"}) unlink((dir / ans).c_str());
    std::string label =
        c.args[0] + " " + c.args[1] + " ... (" + std::to_string(c.args.size()) + ")";
    // Run elsewhere, so that only the absolute names can reach the files.
    TempDir elsewhere;
    RunResult r = RunMargino(c.args, elsewhere.path(), {.input = "abcdef"});
    EXPECT_EQ(r.code, c.code) << label << r.out;
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), BuildZip({.comment = c.aComment})) << label;
    EXPECT_EQ(ReadFile(dir / "B.ZIP"), BuildZip({.comment = c.bComment})) << label;
    // The default export name goes to the working directory.
    std::string exported = c.export_ == "A.ANS" ? elsewhere / "A.ANS" : dir / c.export_;
    if (!c.export_.empty()) {
      EXPECT_EQ(ReadFile(exported), kOld) << label;
    }
  }
}

// Each argument is one parameter, whole however long; /VV... quotes it whole.
TEST(Dispatch, LongOptionIsQuotedWhole) {
  TempDir dir;
  for (size_t n : {400, 5000}) {
    std::string longOption = "/V" + std::string(n, 'v');
    InProcessResult r = RunInProcess({longOption}, dir.path());
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.out,
              Banner() + "Fehler: Optionsangabe " + longOption + " zu lang (2 Zeichen!).\r\n");
  }
}

// A quoted option reaches the console without its control bytes.
TEST(Dispatch, QuotedOptionShowsNoControlBytes) {
  TempDir dir;
  InProcessResult c = RunInProcess({"/\x1b[2J\x07\x7f"}, dir.path());
  EXPECT_EQ(c.code, 20);
  EXPECT_EQ(c.out, Banner() + "Fehler: Optionsangabe /?[2J?? zu lang (2 Zeichen!).\r\n");
  InProcessResult u = RunInProcess({"/\x1b[2J\x07\x7f"}, dir.path(), "", true);
  EXPECT_EQ(u.code, 20);
  EXPECT_NE(u.out.find("Fehler: Optionsangabe /←[2J•⌂ zu lang (2 Zeichen!).\r\n"),
            std::string::npos)
      << u.out;
}

// An option is "/" and one character as typed: in a UTF-8 locale "ä" is one
// character of two bytes, and a byte that is no valid UTF-8 counts alone; in
// the C locale every byte counts.
TEST(Dispatch, OptionLengthCountsTypedCharacters) {
  const struct {
    std::vector<std::string> args;
    bool utf8;
    int code;
    std::string last;  // the run's last line, in the locale's output
  } cases[] = {
      {{"/ä"}, true, 25, "Fehler: Angegebene Option ungültig!\r\n"},
      {{"/€"}, true, 25, "Fehler: Angegebene Option ungültig!\r\n"},
      {{"/😀"}, true, 25, "Fehler: Angegebene Option ungültig!\r\n"},
      {{"/R", "A", "/ü"}, true, 25, "Fehler: Nachgestellte Option ungültig!\r\n"},
      {{"/W", "A", "/ü"}, true, 25, "Fehler: Nachgestellte Option ungültig!\r\n"},
      {{"/äx"}, true, 20, "Fehler: Optionsangabe /äx zu lang (2 Zeichen!).\r\n"},
      {{"/R", "A", "/üü"}, true, 20, "Fehler: Optionsangabe /üü zu lang (2 Zeichen!).\r\n"},
      {{"/\xc3"}, true, 25, "Fehler: Angegebene Option ungültig!\r\n"},  // a lone lead byte
      {{"/\xc3\xa4\xa4"}, true, 20, "zu lang (2 Zeichen!).\r\n"},        // a stray continuation
      {{"/\xc0\xa4"}, true, 20, "zu lang (2 Zeichen!).\r\n"},            // overlong: two bytes
      {{"/\xed\xa0\x80"}, true, 20, "zu lang (2 Zeichen!).\r\n"},        // a surrogate: three
      {{"/ä"}, false, 20, "Fehler: Optionsangabe /\xc3\xa4 zu lang (2 Zeichen!).\r\n"},
      {{"/R", "A", "/ü"}, false, 20, "Fehler: Optionsangabe /\xc3\xbc zu lang (2 Zeichen!).\r\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    InProcessResult r = RunInProcess(c.args, dir.path(), "", c.utf8);
    const std::string& what = c.args.back();
    EXPECT_EQ(r.code, c.code) << what << (c.utf8 ? " in UTF-8" : " in C");
    ASSERT_GE(r.out.size(), c.last.size()) << what;
    EXPECT_EQ(r.out.substr(r.out.size() - c.last.size()), c.last)
        << what << (c.utf8 ? " in UTF-8" : " in C");
  }
}

TEST(Dispatch, NoParameterAndQuestionMarkEndWithTheHelpBox) {
  TempDir dir;
  InProcessResult none = RunInProcess({}, dir.path());
  InProcessResult help = RunInProcess({"/?", "x", "y"}, dir.path());
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(help.code, 1);
  EXPECT_EQ(help.out, Banner() + none.out);
  EXPECT_EQ(none.out.substr(0, 1), "\xD5");
  EXPECT_EQ(none.out.substr(none.out.size() - 3), "\xBE\r\n");
}

// The frame of a run where it needs code: a small letter runs the same as a
// capital, absolute paths are never options, and the help box. The option
// syntax, the parameter counts and the rules of /V are cases/dispatch.test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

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

// The binary too, not only the in-process run, ends with the help box's code.
TEST(Dispatch, NoParameterAndQuestionMarkEndWithTheHelpBox) {
  TempDir dir;
  EXPECT_EQ(RunMargino({}, dir.path()).code, 1);
  EXPECT_EQ(RunMargino({"/?"}, dir.path()).code, 1);
  EXPECT_EQ(RunMargino({"/?", "a", "b", "c", "d", "e", "f", "g", "h"}, dir.path()).code, 1);
  InProcessResult none = RunInProcess({}, dir.path());
  InProcessResult help = RunInProcess({"/?", "x", "y"}, dir.path());
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(help.code, 1);
  EXPECT_EQ(help.out, Banner() + none.out);
  EXPECT_EQ(none.out.substr(0, 1), "\xD5");
  EXPECT_EQ(none.out.substr(none.out.size() - 3), "\xBE\r\n");
}

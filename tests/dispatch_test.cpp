// The frame of a run where it needs code: a small letter runs the same as a
// capital, and the help box. The option syntax, the parameter counts and the
// rules of /V are cases/dispatch.test, absolute paths cases/dispatch-paths.test.
#include <gtest/gtest.h>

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

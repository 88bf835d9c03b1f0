// The frame of a run where it needs code: a small letter runs the same as a
// capital. The option syntax, the parameter counts and the rules of /V are
// cases/dispatch.test, absolute paths cases/dispatch-paths.test, the help box
// cases/help.test.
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

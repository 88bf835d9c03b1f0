// First end-to-end check: the sample archive shows its comment.
#include <gtest/gtest.h>

#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

TEST(Smoke, ViewsTheComment) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\r\n"}));
  RunResult r = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() +
                       Lines({"Ich lese die Datei, einen Moment.",
                              "Bitte eine Taste zum Anzeigen des Comment-Screens drücken..."}) +
                       "Hallo\r\n\r\n" + Lines({"...Tastendruck beendet das Programm!"}));
}

TEST(Smoke, InProcessRunMatchesTheBinary) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\r\n"}));
  RunResult binary = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
  InProcessResult inside = RunInProcess({"/V", "a"}, dir.path(), "xy");
  EXPECT_EQ(inside.code, binary.code);
  EXPECT_EQ(inside.out, binary.out);
}

// First end-to-end check: the sample archive shows its comment.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

TEST(Smoke, ViewsTheComment) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\r\n"}));
  RunResult r = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Lines({Text::kReadingFile, Text::kShowPrompt}) + "Hallo\r\n\r\n" +
                       Lines({Text::kEndPrompt}));
}

TEST(Smoke, InProcessRunMatchesTheBinary) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\r\n"}));
  RunResult binary = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
  InProcessResult inside = RunInProcess({"/V", "a"}, dir.path(), "xy");
  EXPECT_EQ(inside.code, binary.code);
  EXPECT_EQ(inside.out, binary.out);
}

// A run that ends early in-process leaves Zip.ZipFile (and the search's own
// handle) open; the runner must close them, or a long sweep or fuzzing run
// runs out of descriptors.
TEST(Smoke, InProcessRunsLeaveNoFileOpen) {
  TempDir dir;
  WriteFile(dir / "SHORT.ZIP", "PK");
  WriteFile(dir / "LIE.ZIP", BuildZip({.comment = "x", .fieldLen = 500}));
  // Read in the process itself (a shell started for it would add its own
  // pipe), each descriptor with what it points at, so a failure names the file.
  auto openFiles = [] {
    std::set<std::string> fds;
    DIR* d = opendir("/proc/self/fd");
    int own = dirfd(d);
    while (struct dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || atoi(e->d_name) == own) continue;
      char target[4096] = "";
      std::string link = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      fds.insert(std::string(e->d_name) + " -> " + (n > 0 ? std::string(target, n) : "?"));
    }
    closedir(d);
    return fds;
  };
  std::set<std::string> before = openFiles();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(RunInProcess({"/V", "short"}, dir.path()).code, 100);
    EXPECT_EQ(RunInProcess({"/V", "lie"}, dir.path()).code, 100);
  }
  EXPECT_EQ(openFiles(), before);
}

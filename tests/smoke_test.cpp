// The in-process runner itself: a run that ends early leaves no file open.
// That a run in-process writes what the binary writes, every case file of
// tests/cases shows, each case run both ways.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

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

// /V end to end where the test needs code: a wildcard run whose archives are
// chosen by their place in the listing (an oversized comment between two),
// and a console that is gone. The rest of /V is cases/view.test; a wildcard
// run that fails midway is wildcardrun_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

const std::string kShowPrompt = Lines({Text::kShowPrompt});
const std::string kEndPrompt = Lines({Text::kEndPrompt});
const std::string kTooBig = Lines({Text::kCommentTooBig});

std::string Header(const std::string& pattern) {
  return Lines({"Anzeigen der Kommentare für die Files " + pattern + ".", ""});
}

std::string Reading(const std::string& name) {
  return "Lese Datei " + name + "...\xFB\r\n";
}

}  // namespace

// An oversized comment is reported and the run goes on; its screen shows
// nothing, in particular not the previous archive's comment.
TEST(ViewWildcard, OversizedCommentGoesOn) {
  TempDir dir;
  WriteFile(dir / "P.ZIP", "");
  WriteFile(dir / "Q.ZIP", "");
  WriteFile(dir / "R.ZIP", "");
  std::vector<std::string> order = ListingOrder(dir.path());
  ASSERT_EQ(order.size(), 3u);
  WriteFile(dir / order[0], BuildZip({.comment = "vorher"}));
  WriteFile(dir / order[1], BuildZip({.comment = std::string(8193, 'G')}));
  WriteFile(dir / order[2], BuildZip({.comment = "nachher"}));
  RunResult r = RunMargino({"/V", "*"}, dir.path(), {.input = "1234567", .keysFromFile = true});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Header("*.ZIP") + Reading(order[0]) + kShowPrompt + "vorher\r\n" +
                       Reading(order[1]) + kTooBig + kShowPrompt + "\r\n" + Reading(order[2]) +
                       kShowPrompt + "nachher\r\n" + kEndPrompt);
  EXPECT_EQ(r.consumed, 4);
}

// A console that is gone (a pipe without reader) turns success into the
// write's error number, 29.
TEST(ViewSingle, ClosedConsoleIsAWriteFault) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "k"}));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);  // nobody will ever read
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    ExecMargino({"/V", "a"}, dir.path());
  }
  close(out[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 29);
}

// Watched with strace: every operation opens each archive and each text file
// it works on exactly once per run, and never as stdin, stdout or stderr,
// even when those are closed; what it only reads it opens read-only.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/runner.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

struct Case {
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // the archives and text files it works on, each
                                             // with the access it is opened for
};

TEST(Openings, EachArchiveAndTextFileIsOpenedOnceAndAboveTheConsole) {
  if (!HaveTool("strace")) GTEST_SKIP() << "strace is needed to watch the openings";
  const std::string r = "O_RDONLY", rw = "O_RDWR";
  const std::vector<Case> cases = {
      {{"/V", "A"}, {{"A.ZIP", r}}},
      {{"/V", "*.ZIP"}, {{"A.ZIP", r}, {"B.ZIP", r}}},
      {{"/A", "A"}, {{"A.ZIP", r}}},
      {{"/R", "A", "/V"}, {{"A.ZIP", rw}}},
      {{"/R", "*.ZIP"}, {{"A.ZIP", rw}, {"B.ZIP", rw}}},
      {{"/C", "A", "B", "/V"}, {{"A.ZIP", r}, {"B.ZIP", rw}}},
      {{"/W", "A"}, {{"A.ZIP", r}}},
      {{"/W", "*.ZIP", "/V"}, {{"A.ZIP", r}, {"B.ZIP", r}}},
      {{"A", "NEU.TXT", "/V"}, {{"A.ZIP", rw}, {"NEU.TXT", r}}},
      {{"*.ZIP", "NEU.TXT"}, {{"A.ZIP", rw}, {"B.ZIP", rw}, {"NEU.TXT", r}}},
  };
  // pid openat(AT_FDCWD, "A.ZIP", O_RDWR|O_CLOEXEC|O_NOCTTY) = 3
  static const std::regex open(
      R"re(open(at)?\((AT_FDCWD, )?"([^"]*)", (O_RDONLY|O_WRONLY|O_RDWR)[^)]*\).* = (-?\d+))re");
  for (bool closed : {false, true}) {
    for (const Case& c : cases) {
      std::string args;
      for (const std::string& a : c.args) args += " '" + a + "'";
      SCOPED_TRACE((closed ? "stdin and stderr closed:" : "") + args);
      TempDir dir;
      WriteFile(dir / "A.ZIP", BuildZip({.comment = "Kommentar von A\r\n"}));
      WriteFile(dir / "B.ZIP", BuildZip({.comment = "Kommentar von B\r\n"}));
      WriteFile(dir / "NEU.TXT", "neu\r\n");
      std::string redirect = closed ? "<&- 2>&-" : "</dev/null";
      std::string trace;
      ASSERT_EQ(
          Shell("cd '" + dir.path() + "' && strace -f -e trace=open,openat -o trace.txt sh -c '" +
                    "exec \"$0\" \"$@\" >/dev/null " + redirect + "' '" + MARGINO_BINARY + "'" +
                    args + "; echo rc=$?; cat trace.txt",
                &trace),
          0);
      ASSERT_NE(trace.find("rc=0"), std::string::npos) << trace;
      std::map<std::string, std::string> opened;
      for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = trace.substr(at, end - at);
        std::smatch m;
        if (!std::regex_search(line, m, open)) continue;
        std::string name = m[3].str();
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        if (name != "A.ZIP" && name != "B.ZIP" && name != "NEU.TXT") continue;
        int fd = std::stoi(m[5].str());
        EXPECT_GT(fd, 2) << line;
        if (fd < 0) continue;
        std::string& access = opened[name];  // two openings show as two words
        access += (access.empty() ? "" : " ") + m[4].str();
      }
      EXPECT_EQ(opened, c.files) << trace;
    }
  }
}

}  // namespace

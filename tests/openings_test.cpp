// Watched with strace: every operation opens each archive and each text file
// it works on exactly once per run, and never as stdin, stdout or stderr,
// even when those are closed.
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
  std::vector<std::string> files;  // the archives and text files it works on
};

TEST(Openings, EachArchiveAndTextFileIsOpenedOnceAndAboveTheConsole) {
  if (!HaveTool("strace")) GTEST_SKIP() << "strace is needed to watch the openings";
  const std::vector<Case> cases = {
      {{"/V", "A"}, {"A.ZIP"}},
      {{"/V", "*.ZIP"}, {"A.ZIP", "B.ZIP"}},
      {{"/R", "A", "/V"}, {"A.ZIP"}},
      {{"/R", "*.ZIP"}, {"A.ZIP", "B.ZIP"}},
      {{"/C", "A", "B", "/V"}, {"A.ZIP", "B.ZIP"}},
      {{"/W", "A"}, {"A.ZIP"}},
      {{"/W", "*.ZIP", "/V"}, {"A.ZIP", "B.ZIP"}},
      {{"A", "NEU.TXT", "/V"}, {"A.ZIP", "NEU.TXT"}},
      {{"*.ZIP", "NEU.TXT"}, {"A.ZIP", "B.ZIP", "NEU.TXT"}},
  };
  // pid openat(AT_FDCWD, "A.ZIP", O_RDWR|O_CLOEXEC|O_NOCTTY) = 3
  static const std::regex open(R"re(open(at)?\((AT_FDCWD, )?"([^"]*)".* = (-?\d+))re");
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
      std::map<std::string, int> opened;
      for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = trace.substr(at, end - at);
        std::smatch m;
        if (!std::regex_search(line, m, open)) continue;
        std::string name = m[3].str();
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        if (name != "A.ZIP" && name != "B.ZIP" && name != "NEU.TXT") continue;
        int fd = std::stoi(m[4].str());
        EXPECT_GT(fd, 2) << line;
        if (fd >= 0) ++opened[name];
      }
      std::map<std::string, int> once;
      for (const std::string& f : c.files) once[f] = 1;
      EXPECT_EQ(opened, once) << trace;
    }
  }
}

}  // namespace

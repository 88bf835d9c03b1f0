// The limits of a file's size: a change that would take the archive past
// RLIMIT_FSIZE fails with runtime error 101 and leaves the archive byte for
// byte as it was (no SIGXFSZ ends the process halfway), and an archive whose
// end lies near the largest offset a file can have is read, while a change
// that would not fit ends with runtime error 101, without overflow.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

constexpr long kTmpfsMagic = 0x01021994;

// Runs margino with `args` in `dir` under a file-size limit of `limit` bytes.
RunResult RunLimited(const std::vector<std::string>& args, const std::string& dir, rlim_t limit) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    ExecMargino(args, dir);
  }
  close(out[1]);
  RunResult result;
  result.out = ReadToEnd(out[0]);
  close(out[0]);
  result.code = WaitExitCode(pid);
  return result;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A limit between the old size and the new one, or between the new end and
// the undo record behind it: the change fails before anything has changed.
TEST(FileSizeLimit, AChangePastItFailsWith101AndIsUndone) {
  const std::string big(8192, 'n');
  const struct {
    const char* what;
    std::vector<std::string> args;
    int64_t over;  // how far past the limit the change would reach
  } cases[] = {
      {"growing comment", {"A", "BIG.TXT"}, 4000},
      {"room for the undo record", {"A", "BIG.TXT"}, 20},
      {"copy of a long comment", {"/C", "S", "A"}, 1000},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string zip = BuildZip({.comment = "alter Kommentar"});
    WriteFile(dir / "A.ZIP", zip);
    WriteFile(dir / "S.ZIP", BuildZip({.comment = big}));
    WriteFile(dir / "BIG.TXT", big);
    const int64_t newSize = EndRecordOffset(zip) + 22 + 8192;
    RunResult r = RunLimited(c.args, dir.path(), rlim_t(newSize + 100 - c.over));
    EXPECT_EQ(r.code, 101) << c.what << "\n" << r.out;
    EXPECT_TRUE(EndsWith(r.out, "Runtime error 101 at 0002:0040.\r\n")) << c.what << "\n" << r.out;
    EXPECT_TRUE(ReadFile(dir / "A.ZIP") == zip) << c.what;
  }
}

// An archive that ends in an undo record whose numbers all agree (the
// fixtures of tests/fixtures/undo-fixtures.py) gets its old end back as the
// first write of a change. A limit that the put-back's write fits under but
// the change does not (a write or copy of 8000 bytes, or, for /R, a limit one
// byte into the put-back's own write) fails the change at its reserve, as
// for any archive, before that first write: the file stays byte for byte.
TEST(FileSizeLimit, AChangeOverAnUndoRecordFailsBeforeTheOldEndGoesBack) {
  const struct {
    const char* fixture;
    std::vector<std::string> args;
    rlim_t limit;
    const char* place;
  } cases[] = {
      {"GENUINE.ZIP", {"A", "BIG.TXT"}, 5120, "0002:0040"},
      {"GENUINE.ZIP", {"/C", "S", "A"}, 5120, "0002:0040"},
      {"GENUINE.ZIP", {"/R", "A"}, 2206 + 1, "0002:0053"},
      {"HIDDEN4K.ZIP", {"A", "BIG.TXT"}, 4355, "0002:0040"},
      {"HIDDEN4K.ZIP", {"/C", "S", "A"}, 4355, "0002:0040"},
      {"HIDDEN4K.ZIP", {"/R", "A"}, 4080 + 1, "0002:0053"},
      {"OLDBIG.ZIP", {"A", "BIG.TXT"}, 10284, "0002:0040"},
      {"OLDBIG.ZIP", {"/C", "S", "A"}, 10284, "0002:0040"},
      {"OLDBIG.ZIP", {"/R", "A"}, 600 + 1, "0002:0053"},
      {"OLDBIG.ZIP", {"/R", "A"}, 1024, "0002:0053"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.args[0] + " under " + std::to_string(c.limit));
    const std::string bytes =
        ReadFile(std::string(MARGINO_SOURCE_DIR) + "/tests/fixtures/" + c.fixture);
    TempDir dir;
    WriteFile(dir / "A.ZIP", bytes);
    WriteFile(dir / "S.ZIP", BuildZip({.comment = std::string(8000, 's')}));
    WriteFile(dir / "BIG.TXT", std::string(8000, 'n'));
    RunResult r = RunLimited(c.args, dir.path(), c.limit);
    EXPECT_EQ(r.code, 101) << r.out;
    EXPECT_TRUE(EndsWith(r.out, std::string("Runtime error 101 at ") + c.place + ".\r\n")) << r.out;
    EXPECT_TRUE(ReadFile(dir / "A.ZIP") == bytes) << "the old end went back";
  }
}

// An export larger than the limit: runtime error 101, not a sudden end.
TEST(FileSizeLimit, AnExportPastItFailsWith101) {
  TempDir dir;
  const std::string zip = BuildZip({.comment = std::string(8000, 'k')});
  WriteFile(dir / "A.ZIP", zip);
  RunResult r = RunLimited({"/W", "A", "OUT.ANS"}, dir.path(), 4096);
  EXPECT_EQ(r.code, 101) << r.out;
  EXPECT_TRUE(ReadFile(dir / "A.ZIP") == zip);
  if (FileExists(dir / "OUT.ANS")) {
    std::string got = ReadFile(dir / "OUT.ANS");
    EXPECT_EQ(got, std::string(got.size(), 'k'));
  }
}

// A sparse archive on tmpfs whose end record stands right below 2^63: its
// comment is read, a shorter one written; a write whose end would pass the
// largest offset ends with runtime error 101 (the sanitizer build would stop
// at an overflow).
TEST(LargestOffsets, AChangeThatDoesNotFitEndsWith101) {
  struct statfs fs;
  if (statfs("/dev/shm", &fs) != 0 || fs.f_type != kTmpfsMagic)
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  char tmpl[] = "/dev/shm/margino-test-XXXXXX";
  if (!mkdtemp(tmpl)) GTEST_SKIP() << "cannot make a directory in /dev/shm";
  const std::string dir = tmpl;
  const std::string path = dir + "/A.ZIP";
  const std::string comment = "am Ende";
  const std::string tail =
      "PK\x05\x06" + std::string(16, '\0') + Le16(uint16_t(comment.size())) + comment;
  const int64_t size = INT64_MAX - 1;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  bool made =
      ftruncate(fd, size) == 0 && pwrite(fd, "PK\x03\x04", 4, 0) == 4 &&
      pwrite(fd, tail.data(), tail.size(), size - int64_t(tail.size())) == ssize_t(tail.size());
  close(fd);
  if (!made) {
    Shell("rm -rf '" + dir + "'");
    GTEST_SKIP() << "tmpfs takes no file of 2^63 - 2 bytes";
  }
  WriteFile(dir + "/BIG.TXT", std::string(8192, 'n'));
  WriteFile(dir + "/SMALL.TXT", "x");
  RunResult view = RunMargino({"/W", "A", "OUT.ANS"}, dir);
  EXPECT_EQ(view.code, 0) << view.out;
  EXPECT_EQ(ReadFile(dir + "/OUT.ANS"), comment);
  RunResult r = RunMargino({"A", "BIG.TXT"}, dir);
  EXPECT_EQ(r.code, 101) << r.out;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  fd = open(path.c_str(), O_RDONLY);
  std::string end(tail.size(), '\0');
  EXPECT_EQ(pread(fd, &end[0], end.size(), size - int64_t(end.size())), ssize_t(end.size()));
  close(fd);
  EXPECT_EQ(end, tail);
  // A shorter comment fits, and is written.
  EXPECT_EQ(RunMargino({"A", "SMALL.TXT"}, dir).code, 0);
  EXPECT_EQ(RunMargino({"/W", "A", "OUT.ANS"}, dir).code, 0);
  EXPECT_EQ(ReadFile(dir + "/OUT.ANS"), "x");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size - int64_t(comment.size()) + 1);
  Shell("rm -rf '" + dir + "'");
}

}  // namespace

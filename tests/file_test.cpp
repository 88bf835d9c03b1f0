// The file layer's positioned reads: an exact read delivers all n bytes or
// says why not (the failed call's error number, or a short read when the
// file ends first), whatever the system hands back in pieces meanwhile; and
// a call that a signal interrupts is made again, not reported.
#include "platform/file.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/errors.h"
#include "support/faultsys.h"
#include "support/runner.h"

namespace {

TEST(FileReadExactly, AllBytesOrShortReadOrTheError) {
  TempDir dir;
  const std::string bytes = "0123456789";
  WriteFile(dir / "T.BIN", bytes);
  FileHandle fd = kNoFile;
  ASSERT_EQ(FileOpenRW((dir / "T.BIN").c_str(), &fd), 0);
  struct Case {
    const char* what;
    int64_t at;
    size_t n;
    FaultPlan plan;
    int rc;
  };
  const Case cases[] = {
      {"whole file", 0, 10, {}, 0},
      {"the last bytes", 6, 4, {}, 0},
      {"nothing at the end", 10, 0, {}, 0},
      {"one byte past the end", 5, 6, {}, kErrShortRead},
      {"from the end", 10, 1, {}, kErrShortRead},
      {"delivered in halves", 0, 10, {.at = 1, .shortIo = true}, 0},
      {"half, then the device dies",
       0,
       10,
       {.at = 1, .shortIo = true, .thenErr = EIO},
       kErrGeneral},
      {"refused", 0, 10, {.at = 1, .err = EACCES}, kErrAccess},
  };
  for (const Case& c : cases) {
    char buf[16] = {};
    int rc;
    {
      FaultScope faults(c.plan);
      rc = FileReadExactly(fd, c.at, buf, c.n);
    }
    EXPECT_EQ(rc, c.rc) << c.what;
    if (rc == 0) {
      EXPECT_EQ(std::string(buf, c.n), bytes.substr(size_t(c.at), c.n)) << c.what;
    }
  }
  EXPECT_EQ(FileClose(&fd), 0);
}

// A signal that interrupts a call (EINTR, as the stop and terminal signals do
// while a lock is awaited) is no failure: the call is made again and does
// what it would have done. Only a close is not made again, for the
// descriptor is gone by then: it counts as done.
TEST(FileCalls, AnInterruptedCallIsMadeAgain) {
  TempDir dir;
  const std::string path = dir / "T.BIN";
  WriteFile(path, "0123456789");
  FileHandle fd = kNoFile;
  FileHandle other = kNoFile;
  char buf[10] = {};
  size_t put = 0;
  int64_t size = 0;
  struct Case {
    const char* call;
    std::function<int()> run;
    size_t calls;  // of that entry
  };
  const Case cases[] = {
      {"open", [&] { return FileOpenRW(path.c_str(), &fd); }, 2},
      {"pread", [&] { return FileReadExactly(fd, 0, buf, sizeof buf); }, 2},
      {"fstat", [&] { return FileSize(fd, &size); }, 2},
      {"pwrite", [&] { return FileWriteAt(fd, 10, "ab", 2, &put); }, 2},
      {"flock", [&] { return FileLock(fd, true); }, 2},
      {"fallocate", [&] { return FileReserve(fd, 8192); }, 2},
      {"ftruncate", [&] { return FileTruncate(fd, 12); }, 2},
      {"fallocatemode", [&] { return FileReserveKeepingSize(fd, 8192); }, 2},
      {"fsync", [&] { return FileSync(fd); }, 2},
      {"open", [&] { return FileOpenRW(path.c_str(), &other); }, 2},
      {"close", [&] { return FileClose(&other); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    FaultScope faults({.at = 1, .err = EINTR, .call = c.call});
    EXPECT_EQ(c.run(), 0);
    size_t made = 0;
    for (const FaultCall& call : faults.Calls()) made += call.name == c.call;
    EXPECT_EQ(made, c.calls);
  }
  EXPECT_EQ(std::string(buf, sizeof buf), "0123456789");
  EXPECT_EQ(size, 10);
  EXPECT_EQ(put, 2u);
  EXPECT_EQ(other, kNoFile);
  EXPECT_EQ(FileClose(&fd), 0);
  EXPECT_EQ(ReadFile(path), "0123456789ab");
}

}  // namespace

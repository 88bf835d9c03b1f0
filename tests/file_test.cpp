// The file layer's positioned reads: an exact read delivers all n bytes or
// says why not (the failed call's error number, or a short read when the
// file ends first), whatever the system hands back in pieces meanwhile.
#include "platform/file.h"

#include <gtest/gtest.h>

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

}  // namespace

// Loading the drawing module when a call on the way fails: every open,
// fstat and close of the checks fails in turn, and wherever a check could
// not be made the module's code is not reached, and no descriptor is left
// open. (Where the module comes from and whose it may be:
// tests/moduleplace.test.sh, on the real program.)
#include "platform/module.h"

#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/faultsys.h"
#include "transfer/pngdraw.h"

namespace {

// How many descriptors the process holds.
int OpenDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++n;
  closedir(dir);
  return n;
}

TEST(ModuleSymbol, AFailedCheckLoadsNothing) {
  std::vector<FaultCall> calls;
  {
    FaultScope scope;
    if (ModuleSymbol(kPngModule, kPngDrawSymbol) == nullptr)
      GTEST_SKIP() << "no drawing module in the build tree (built without libansilove)";
    calls = scope.Calls();
  }
  // The root, each directory down to the module's, and the module itself.
  ASSERT_GT(calls.size(), 6u);
  int held = OpenDescriptors();
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    const FaultCall& call = calls[n - 1];
    for (int err : {EACCES, EIO, ENOENT}) {
      SCOPED_TRACE("call " + std::to_string(n) + " (" + call.name + " " + call.target +
                   ") fails with " + std::to_string(err));
      FaultScope scope({.at = n, .err = err});
      void* symbol = ModuleSymbol(kPngModule, kPngDrawSymbol);
      // A failed close comes after the check it ends: the module may load.
      if (call.name != "close") {
        EXPECT_EQ(symbol, nullptr);
        EXPECT_EQ(OpenDescriptors(), held);
      }
    }
  }
}

}  // namespace

// The claim of the standard descriptors; see standardfds.h.
#include "platform/standardfds.h"

#include <errno.h>
#include <fcntl.h>

#include "platform/errors.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

int ClaimStandardDescriptors() {
  // One poll that waits for nothing looks at all three at once: a closed one
  // comes back POLLNVAL.
  struct pollfd std[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (PollRetry(std, 3, 0) <= 0) return 0;  // none closed, or no way to tell: taken as open
  int err = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (!(std[fd].revents & POLLNVAL)) continue;
    if (fd == 1 && err == 0) err = ErrorNumberOf(EBADF);
    // The lowest free number, so this fd: the ones below are open.
    if (OpenAsIsRetry("/dev/null", O_RDWR | O_NOCTTY) < 0)
      return err != 0 ? err : ErrorNumberOf(errno);
  }
  return err;
}

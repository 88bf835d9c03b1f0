// errno to error-number mapping; see errors.h.
#include "platform/errors.h"

#include <errno.h>

int ErrorNumberOf(int err) {
  switch (err) {
    case ENOENT:
      return kErrNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kErrAccess;
    case EBADF:
      return 6;
    case EPIPE:
      return 29;  // the DOS "write fault"
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrShortWrite;
    case EROFS:
      return 150;  // write-protected medium
    case ENXIO:
    case ENODEV:
      return 152;  // drive not ready
    case ENOMEM:
      return kErrNoMemory;
    default:
      return kErrGeneral;  // EIO and whatever else a device may say
  }
}

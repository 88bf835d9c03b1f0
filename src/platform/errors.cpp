// errno to error-number mapping; see errors.h.
#include "platform/errors.h"

#include <errno.h>

// Expands errors.def into a table with one row per entry, whose size follows that list, and
// separately folds errno values into the same numbers through a stateless switch.
const ErrorNumberEntry kErrorNumbers[] = {
#define ERROR_NUMBER(name, number, meaning) {#name, number, meaning},
#include "platform/errors.def"
#undef ERROR_NUMBER
};
const int kErrorNumberCount = sizeof kErrorNumbers / sizeof kErrorNumbers[0];

int ErrorNumberOf(int err) {
  switch (err) {
    // DirFirst tests for ENOENT before calling here, because a missing directory has to give
    // kErrPathNotFound instead.
    case ENOENT:
      return kErrNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpen;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kErrAccess;
    case EBADF:
      return kErrBadHandle;
    case EPIPE:
      return kErrWriteFault;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrShortWrite;
    case EROFS:
      return kErrReadOnly;
    case ENXIO:
    case ENODEV:
      return kErrNotReady;
    case ENOMEM:
      return kErrNoMemory;
    // An err of 0 also lands here, so calling this after a success would report a failure.
    default:
      return kErrGeneral;  // EIO and whatever else a device may say
  }
}

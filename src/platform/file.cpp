// The file service over the system-call table; see file.h.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/errors.h"
#include "platform/pathcase.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) != 0;
}

// Closes a handle that is given up after a failed test; its own result is moot.
int Abandon(int fd, int err) {
  Sys.close(fd);
  return ErrorNumberOf(err);
}

// Opens `name` with `flags`, trying the exact spelling first and the
// case-resolved one when the exact path does not exist. A dangling symlink
// at the exact name also fails with ENOENT; the lookup keeps such a name as
// it is, so its open fails again rather than finding another spelling.
int OpenByName(const char* name, int flags, int* fd) {
  if (!FitsPath(name)) return ENAMETOOLONG;
  int err = OpenRetry(name, flags & ~O_CREAT, fd);
  if (err != ENOENT && err != ENOTDIR) return err;
  char real[kPathMax + 1];
  ResolveCase(name, real);
  return OpenRetry(real, flags, fd);
}

// Opens `name` with `flags` and keeps it only when it is a regular file
// (with a write bit, where `writeBit` asks for one); else EACCES.
int OpenRegular(const char* name, int flags, bool writeBit, FileHandle* fd) {
  if (int err = OpenByName(name, flags, fd)) return ErrorNumberOf(err);
  struct stat st;
  if (int err = FstatRetry(*fd, &st)) return Abandon(*fd, err);
  if (!S_ISREG(st.st_mode) || (writeBit && !HasWriteBit(st))) return Abandon(*fd, EACCES);
  return 0;
}

// Reserves the blocks from the file's size now up to `size` with `reserve`
// (one of the fallocate retries). A file system that cannot reserve at all
// still gets the bytes written; then a full disk shows as a failed write,
// which is undone the same way.
int ReserveUpTo(FileHandle fd, int64_t size, int (*reserve)(int fd, int64_t at, int64_t len)) {
  int64_t now = 0;
  if (int err = FileSize(fd, &now)) return err;
  if (size <= now) return 0;
  int err = reserve(fd, now, size - now);
  if (err == EOPNOTSUPP || err == EINVAL) return 0;
  return err ? ErrorNumberOf(err) : 0;
}

}  // namespace

int FileOpenRW(const char* name, FileHandle* fd) {
  return OpenRegular(name, O_RDWR, true, fd);
}

int FileOpenRead(const char* name, FileHandle* fd) {
  // Without O_NONBLOCK, opening a FIFO for reading waits for its writer; on
  // a regular file the flag changes nothing.
  return OpenRegular(name, O_RDONLY | O_NONBLOCK, false, fd);
}

int FileLock(FileHandle fd, bool exclusive) {
  int err = FlockRetry(fd, exclusive ? LOCK_EX : LOCK_SH);
  if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) return 0;
  return err ? ErrorNumberOf(err) : 0;
}

int FileReadAt(FileHandle fd, int64_t at, void* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    size_t r = 0;
    if (int err = PreadRetry(fd, static_cast<char*>(buf) + *got, n - *got,
                             at + static_cast<int64_t>(*got), &r))
      return ErrorNumberOf(err);
    if (r == 0) break;
    *got += r;
  }
  return 0;
}

int FileReadExactly(FileHandle fd, int64_t at, void* buf, size_t n) {
  size_t got = 0;
  if (int err = FileReadAt(fd, at, buf, n, &got)) return err;
  return got < n ? kErrShortRead : 0;
}

int FileWriteAt(FileHandle fd, int64_t at, const void* buf, size_t n, size_t* put) {
  *put = 0;
  while (*put < n) {
    size_t r = 0;
    if (int err = PwriteRetry(fd, static_cast<const char*>(buf) + *put, n - *put,
                              at + static_cast<int64_t>(*put), &r))
      return ErrorNumberOf(err);
    if (r == 0) return kErrShortWrite;
    *put += r;
  }
  return 0;
}

int FileSize(FileHandle fd, int64_t* size) {
  struct stat st;
  if (int err = FstatRetry(fd, &st)) return ErrorNumberOf(err);
  *size = st.st_size;
  return 0;
}

int FileReserve(FileHandle fd, int64_t size) {
  return ReserveUpTo(fd, size, FallocateRetry);
}

int FileReserveKeepingSize(FileHandle fd, int64_t size) {
  struct rlimit limit;
  if (Sys.getrlimit(RLIMIT_FSIZE, &limit) != 0) return ErrorNumberOf(errno);
  // What a write or a reservation past the limit would fail with.
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<uint64_t>(size) > limit.rlim_cur)
    return ErrorNumberOf(EFBIG);
  return ReserveUpTo(fd, size, FallocateKeepSizeRetry);
}

int FileTruncate(FileHandle fd, int64_t size) {
  int err = FtruncateRetry(fd, size);
  return err ? ErrorNumberOf(err) : 0;
}

int FileSync(FileHandle fd) {
  int err = FsyncRetry(fd);
  // Pipes and devices cannot be flushed; they have nothing to lose either.
  if (err == EINVAL) return 0;
  return err ? ErrorNumberOf(err) : 0;
}

int FileClose(FileHandle* fd) {
  int rc = Sys.close(*fd);
  int err = errno;
  *fd = kNoFile;
  // After EINTR the descriptor is already gone on Linux: retrying could close
  // a file opened meanwhile, so the close counts as done.
  return (rc != 0 && err != EINTR) ? ErrorNumberOf(err) : 0;
}

// Replacing a file through a new one beside it; see newfile.h.
#include "platform/newfile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "platform/errors.h"
#include "platform/madefiles.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name the new file takes: as typed when anything of that name exists
// (a dangling symlink too), else the name looked up ignoring case. A look
// that fails otherwise is reported: the name cannot be judged.
int TargetName(const char* name, char* out) {
  struct stat st;
  int err = LstatRetry(name, &st);
  if (err == 0) memcpy(out, name, strlen(name) + 1);
  if (err == 0 || (err != ENOENT && err != ENOTDIR)) return err ? ErrorNumberOf(err) : 0;
  ResolveCase(name, out);
  return 0;
}

// Bytes of `path` up to and including its last slash (0: the current directory).
int DirLength(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? static_cast<int>(slash - path + 1) : 0;
}

// True when the regular file `target` (as lstat saw it in `st`) begins with
// the local-file-header signature, read through a handle of its own that
// neither follows a link nor blocks. A file that cannot be read counts as
// an archive: it is not replaced blind.
int LooksLikeZip(const char* target, const struct stat& st, bool* zip) {
  *zip = true;
  int fd;
  if (int err = OpenRetry(target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, &fd))
    return (err == EACCES || err == ELOOP || err == ENOENT) ? 0 : ErrorNumberOf(err);
  struct stat now;
  unsigned char sig[4];
  size_t got = 0;
  int err = FstatRetry(fd, &now);
  if (err != 0) err = ErrorNumberOf(err);
  bool same = err == 0 && SameFile(now, st);  // else it was replaced meanwhile: refused
  if (same) err = FileReadAt(fd, 0, sig, sizeof sig, &got);
  int closed = FileClose(&fd);
  if (err != 0 || !same) return err;
  if (closed != 0) return closed;
  *zip = got == sizeof sig && memcmp(sig, "PK\x03\x04", 4) == 0;
  return 0;
}

// Looks at what the name holds right now: *ok when it may be replaced
// (nothing, a symlink, or a writable regular file that is neither `keep` nor
// a ZIP archive); *seen is what lstat found (st_nlink 0: nothing).
int CheckTarget(const char* target, FileHandle keep, bool* ok, struct stat* seen) {
  *ok = false;
  *seen = {};
  int err = LstatRetry(target, seen);
  if (err == ENOENT) *seen = {};
  *ok = err == ENOENT || (err == 0 && S_ISLNK(seen->st_mode));  // a link is replaced, not followed
  if (*ok || err == ENOTDIR) return 0;
  if (err != 0) return ErrorNumberOf(err);
  if (!S_ISREG(seen->st_mode) || (seen->st_mode & 0222) == 0) return 0;
  struct stat kept;
  if (int e = FstatRetry(keep, &kept)) return ErrorNumberOf(e);
  if (SameFile(*seen, kept)) return 0;
  if (MadeThisRun(*seen)) return 0;  // an export of this very run
  bool zip;
  if (int e = LooksLikeZip(target, *seen, &zip)) return e;
  *ok = !zip;
  return 0;
}

// The permission bits a plain creation of the name would give: all reads
// and writes less the umask (which can only be read by setting it).
mode_t CreationMode() {
  mode_t mask = Sys.umask(0);
  Sys.umask(mask);
  return 0666 & ~mask;
}

int RenameRetry(const char* from, const char* to, unsigned flags) {
  int rc;
  do rc = Sys.rename(from, to, flags);
  while (rc != 0 && errno == EINTR);
  return rc != 0 ? errno : 0;
}

// The rename itself, made so that what the name holds cannot change unseen
// between the look and the rename: onto nothing only if the name is still
// free (EEXIST: look again), over an existing entry by exchanging the two,
// keeping the exchanged one only if it is the very one looked at. An entry
// removed meanwhile leaves the name free: taken as such while *mayTake
// (cleared then, so that a name emptied and filled over and over ends the
// run). A file system without these renames gets the plain one.
int PutInPlace(NewFile* nf, const struct stat& seen, bool* mayTake) {
  bool free = seen.st_nlink == 0;
  int err = RenameRetry(nf->temp, nf->target, free ? RENAME_NOREPLACE : RENAME_EXCHANGE);
  if (err == ENOENT && !free && *mayTake) {
    *mayTake = false;
    free = true;
    err = RenameRetry(nf->temp, nf->target, RENAME_NOREPLACE);
  }
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    err = RenameRetry(nf->temp, nf->target, 0);
  } else if (err == 0 && !free) {
    struct stat out;
    err = LstatRetry(nf->temp, &out);
    if (err == 0 && !SameFile(out, seen)) {
      // back: it was not what was judged. Should the name be gone by then
      // (the other process removed it again), that entry goes back under
      // its name on its own; should that fail too, the entry under the new
      // file's name is someone else's and must not be removed.
      err = RenameRetry(nf->temp, nf->target, RENAME_EXCHANGE);
      if (err == ENOENT) err = RenameRetry(nf->temp, nf->target, RENAME_NOREPLACE);
      if (err != 0) nf->temp[0] = '\0';
      return err ? ErrorNumberOf(err) : kRefused;
    }
    if (err == 0) err = UnlinkRetry(nf->temp);  // the old entry, now under the new file's name
  }
  return err == 0 || err == EEXIST ? err : ErrorNumberOf(err);
}

// Flushes the directory that holds `path`, so that the new name is on the
// medium too.
int SyncDirectory(const char* path) {
  char dir[kPathMax + 1];
  int n = DirLength(path);
  if (n > 0)
    snprintf(dir, sizeof dir, "%.*s", n, path);
  else
    snprintf(dir, sizeof dir, ".");
  int fd;
  if (int err = OpenRetry(dir, O_RDONLY | O_DIRECTORY, &fd)) return ErrorNumberOf(err);
  int err = FileSync(fd);
  int closed = FileClose(&fd);
  return err ? err : closed;
}

}  // namespace

int NewFileCreate(const char* name, NewFile* nf) {
  nf->fd = kNoFile;
  nf->temp[0] = '\0';
  if (!FitsPath(name)) return ErrorNumberOf(ENAMETOOLONG);
  if (int err = TargetName(name, nf->target)) return err;
  int dir = DirLength(nf->target);
  static unsigned serial = 0;  // tells apart the new files of one process
  for (int tries = 0; tries < 100; ++tries) {
    int n = snprintf(nf->temp, sizeof nf->temp, "%.*s.margino-%x-%x.new", dir, nf->target,
                     static_cast<unsigned>(Sys.getpid()), serial++);
    if (n < 0 || static_cast<size_t>(n) > kPathMax) return ErrorNumberOf(ENAMETOOLONG);
    // the owner's alone until it is complete: no one else opens it half
    // written, and a kill leaves nothing readable to others
    int err = OpenRetry(nf->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &nf->fd, 0600);
    if (err == 0) return 0;
    if (err != EEXIST) return ErrorNumberOf(err);
  }
  return ErrorNumberOf(EEXIST);
}

int NewFileCommit(NewFile* nf, FileHandle keep) {
  bool ok;
  struct stat seen;
  int err = CheckTarget(nf->target, keep, &ok, &seen);
  if (err == 0 && !ok) err = kRefused;
  // a replaced file's permission bits pass on, so a private file stays
  // private; anything else gets those of a file created at the name
  mode_t mode = S_ISREG(seen.st_mode) ? seen.st_mode & 0777 : CreationMode();
  if (err == 0 && Sys.fchmod(nf->fd, mode) != 0) err = ErrorNumberOf(errno);
  // the new file is remembered as the run's own, so no later export of
  // the run replaces it
  struct stat made {};
  if (err == 0 && (err = FstatRetry(nf->fd, &made)) != 0) err = ErrorNumberOf(err);
  if (err == 0 && !MadeFilesRoom()) err = ErrorNumberOf(ENOMEM);
  if (err == 0) err = FileClose(&nf->fd);
  bool mayTake = true;  // an entry that vanishes before the rename leaves the name free
  for (int looks = 1; err == 0; ++looks) {
    err = PutInPlace(nf, seen, &mayTake);
    if (err != EEXIST || looks == 8) break;
    // something took the free name meanwhile: judge it like the first
    err = CheckTarget(nf->target, keep, &ok, &seen);
    if (err == 0 && !ok) err = kRefused;
  }
  if (err == EEXIST) err = ErrorNumberOf(EEXIST);
  if (err != 0) {
    NewFileDiscard(nf);
    return err;
  }
  MadeFilesAdd(made);
  return SyncDirectory(nf->target);
}

void NewFileDiscard(NewFile* nf) {
  if (nf->fd != kNoFile) FileClose(&nf->fd);
  if (nf->temp[0] == '\0') return;
  UnlinkRetry(nf->temp);
}

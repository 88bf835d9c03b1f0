// Replacing a file through a new one beside it; see newfile.h.
#include "platform/newfile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "platform/asciicase.h"
#include "platform/errors.h"
#include "platform/madefiles.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads the directory `dir` ("" for the current one) for `name`: leaves it
// as it is when an entry is spelled so (or the directory cannot be read),
// else gives it the spelling of the first entry equal to it ignoring case.
void TakeListedSpelling(const char* dir, char* name) {
  DIR* d = Sys.opendir(dir[0] ? dir : ".");
  if (!d) return;
  char listed[256] = "";  // a name in a directory has at most 255 bytes
  while (struct dirent* e = Sys.readdir(d)) {
    if (strcmp(e->d_name, name) == 0) {
      listed[0] = '\0';
      break;
    }
    if (listed[0] == '\0' && SameIgnoringCase(e->d_name, name))
      snprintf(listed, sizeof listed, "%s", e->d_name);
  }
  Sys.closedir(d);
  if (listed[0] != '\0') memcpy(name, listed, strlen(listed) + 1);  // equal length
}

// For an existing `path`: a directory that folds case (FAT, exFAT, NTFS
// with ignore_case) finds its entry under any spelling, and a rename onto
// the spelling typed would respell the entry. So the last component takes
// the spelling the directory lists. Only a directory that finds the name
// with its letters' case flipped as well is read: one look more for a name
// that exists, where a directory that keeps case apart almost never holds
// both spellings (and when it does, the spelling typed is listed and stays).
void KeepListedSpelling(char* path) {
  char* slash = strrchr(path, '/');
  char* base = slash ? slash + 1 : path;
  if (IsDotEntry(base)) return;
  char flipped[kPathMax + 1];
  memcpy(flipped, path, strlen(path) + 1);
  bool letters = false;
  for (char* c = flipped + (base - path); *c; ++c) {
    char up = UpperAscii(*c);
    if (up < 'A' || up > 'Z') continue;
    letters = true;
    *c = *c == up ? static_cast<char>(up + 32) : up;
  }
  struct stat st;
  if (!letters || LstatRetry(flipped, &st) != 0) return;
  char dir[kPathMax + 1];
  snprintf(dir, sizeof dir, "%.*s", static_cast<int>(base - path), path);
  TakeListedSpelling(dir, base);
}

// The name the new file takes: as typed when anything of that name exists
// (a dangling symlink too), spelled as its directory lists it, else the
// name looked up ignoring case. A look that fails otherwise is reported:
// the name cannot be judged.
int TargetName(const char* name, char* out) {
  struct stat st;
  int err = LstatRetry(name, &st);
  if (err == 0) {
    memcpy(out, name, strlen(name) + 1);
    KeepListedSpelling(out);
    return 0;
  }
  if (err != ENOENT && err != ENOTDIR) return ErrorNumberOf(err);
  ResolveCase(name, out);
  return 0;
}

// Opens the directory of nf->target once, for the lookups, the creation,
// the renames and the flush, and points nf->base at the name in it.
int OpenDirectory(NewFile* nf) {
  char dir[kPathMax + 1];
  char* slash = strrchr(nf->target, '/');
  if (slash == nullptr) {
    snprintf(dir, sizeof dir, ".");
    nf->base = nf->target;
  } else {
    snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - nf->target + 1), nf->target);
    nf->base = slash + 1;
  }
  if (nf->base[0] == '\0') nf->base = ".";  // a name ending in "/": the directory itself
  int err = OpenRetry(dir, O_RDONLY | O_DIRECTORY, &nf->dir);
  return err ? ErrorNumberOf(err) : 0;
}

// Lets `judge` look at the regular file `name` (as lstat saw it in `st`),
// opened read-only through a handle of its own that neither follows a link
// nor blocks. A file that cannot be opened, or that was replaced meanwhile,
// is not let go: it is not replaced blind.
int Judge(const NewFile* nf, const struct stat& st, ReplaceJudge judge, bool* may) {
  *may = false;
  int fd;
  int err = OpenatRetry(nf->dir, nf->base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, &fd);
  if (err != 0) return (err == EACCES || err == ELOOP || err == ENOENT) ? 0 : ErrorNumberOf(err);
  struct stat now;
  err = FstatRetry(fd, &now);
  if (err != 0) err = ErrorNumberOf(err);
  if (err == 0 && SameFile(now, st)) err = judge(fd, may);
  int closed = FileClose(&fd);
  if (err != 0) *may = false;
  return err ? err : closed;
}

// Looks at what the name holds right now: *ok when it may be replaced
// (nothing, or a writable regular file that this run did not put in place
// and that `judge` lets go); *seen is what
// lstat found (st_nlink 0: nothing).
int CheckTarget(const NewFile* nf, ReplaceJudge judge, bool* ok, struct stat* seen) {
  *ok = false;
  *seen = {};
  int err = LstatatRetry(nf->dir, nf->base, seen);
  if (err == ENOENT) {
    *seen = {};
    *ok = true;
    return 0;
  }
  if (err == ENOTDIR) return 0;
  if (err != 0) return ErrorNumberOf(err);
  // a read-only file stays, for root too; and a file the process could not
  // write itself (another user's 0644) is no more its to replace than to empty
  if (!S_ISREG(seen->st_mode) || (seen->st_mode & 0222) == 0) return 0;
  if (MayWriteAt(nf->dir, nf->base) != 0) return 0;
  if (MadeThisRun(*seen)) return 0;  // an export of this very run
  return Judge(nf, *seen, judge, ok);
}

// The permission bits a plain creation of the name would give: all reads
// and writes less the umask (which can only be read by setting it).
mode_t CreationMode() {
  mode_t mask = Sys.umask(0);
  Sys.umask(mask);
  return 0666 & ~mask;
}

// The failures of a change of mode or owner that say the file system keeps
// none (FAT refuses it with EPERM, through FUSE with ENOSYS; others answer
// EOPNOTSUPP): the new file goes on without it, as a plain copy does.
static_assert(ENOTSUP == EOPNOTSUPP, "ENOTSUP is the same failure here");
bool KeepsNoMode(int err) {
  return err == EPERM || err == ENOSYS || err == EOPNOTSUPP;
}

// Gives the new file the owner and group of the replaced file `seen` as far
// as the process may set them, as editors do: both, else the group alone,
// else neither (EPERM: not root, or not in the group).
int SetOwner(const NewFile* nf, const struct stat& seen) {
  struct stat own;
  if (int err = FstatRetry(nf->fd, &own)) return err;
  if (own.st_uid == seen.st_uid && own.st_gid == seen.st_gid) return 0;
  int err = Sys.fchown(nf->fd, seen.st_uid, seen.st_gid) != 0 ? errno : 0;
  if (err == EPERM && own.st_gid != seen.st_gid)
    err = Sys.fchown(nf->fd, static_cast<uid_t>(-1), seen.st_gid) != 0 ? errno : 0;
  return KeepsNoMode(err) ? 0 : err;
}

// Gives the new file the owner, group and permission bits it keeps: those
// of the replaced file `seen`, or a plain creation's at a free name. Owner
// first: a change of owner may clear permission bits. Where the file system
// keeps no owners or modes, the file keeps what it was made with.
int SetFinalMode(const NewFile* nf, const struct stat& seen) {
  mode_t mode = CreationMode();
  if (S_ISREG(seen.st_mode)) {
    if (int err = SetOwner(nf, seen)) return err;
    mode = seen.st_mode & 0777;
  }
  int err = Sys.fchmod(nf->fd, mode) != 0 ? errno : 0;
  return KeepsNoMode(err) ? 0 : err;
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
  int err = RenameatRetry(nf->dir, nf->temp, nf->base, free ? RENAME_NOREPLACE : RENAME_EXCHANGE);
  if (err == ENOENT && !free && *mayTake) {
    *mayTake = false;
    free = true;
    err = RenameatRetry(nf->dir, nf->temp, nf->base, RENAME_NOREPLACE);
  }
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    err = RenameatRetry(nf->dir, nf->temp, nf->base, 0);
  } else if (err == 0 && !free) {
    struct stat out;
    err = LstatatRetry(nf->dir, nf->temp, &out);
    if (err == 0 && !SameFile(out, seen)) {
      // back: it was not what was judged. Should the name be gone by then
      // (the other process removed it again), that entry goes back under
      // its name on its own; should that fail too, the entry under the new
      // file's name is someone else's and must not be removed.
      err = RenameatRetry(nf->dir, nf->temp, nf->base, RENAME_EXCHANGE);
      if (err == ENOENT) err = RenameatRetry(nf->dir, nf->temp, nf->base, RENAME_NOREPLACE);
      if (err != 0) nf->temp[0] = '\0';
      return err ? ErrorNumberOf(err) : kRefused;
    }
    if (err == 0)
      err = UnlinkatRetry(nf->dir, nf->temp);  // the old entry, now under the new file's name
  }
  // a name the process may not replace (another user's file in a sticky
  // directory) is refused like any name it may not take
  if (err == EPERM || err == EACCES) return kRefused;
  return err == 0 || err == EEXIST ? err : ErrorNumberOf(err);
}

// Looks at the name, and gives the new file the final mode that what the
// name holds calls for and flushes it, unless it already has that mode on
// the medium (`flushed` for what `seen` held before).
int JudgeAndPrepare(NewFile* nf, ReplaceJudge judge, struct stat* seen, bool* flushed) {
  struct stat before = *seen;
  bool ok;
  int err = CheckTarget(nf, judge, &ok, seen);
  if (err == 0 && !ok) return kRefused;
  if (err != 0) return err;
  bool same = *flushed && before.st_uid == seen->st_uid && before.st_gid == seen->st_gid &&
              (before.st_mode & 0777) == (seen->st_mode & 0777) &&
              S_ISREG(before.st_mode) == S_ISREG(seen->st_mode);
  if (same) return 0;
  if (int e = SetFinalMode(nf, *seen)) return ErrorNumberOf(e);
  if (int e = FileSync(nf->fd)) {
    nf->flushFailed = true;
    return e;
  }
  *flushed = true;
  return 0;
}

}  // namespace

int NewFileName(const char* name, char* out) {
  if (!FitsPath(name)) return ErrorNumberOf(ENAMETOOLONG);
  return TargetName(name, out);
}

int NewFileCreate(const char* name, NewFile* nf) {
  nf->fd = kNoFile;
  nf->dir = kNoFile;
  nf->temp[0] = '\0';
  nf->base = nf->target;
  nf->flushFailed = false;
  if (!FitsPath(name)) return ErrorNumberOf(ENAMETOOLONG);
  if (int err = TargetName(name, nf->target)) return err;
  if (int err = OpenDirectory(nf)) return err;
  static unsigned serial = 0;  // tells apart the new files of one process
  int err = 0;
  for (int tries = 0; tries < 100; ++tries) {
    snprintf(nf->temp, sizeof nf->temp, ".margino-%x-%x.new", static_cast<unsigned>(Sys.getpid()),
             serial++);
    // the owner's alone until it is complete: no one else opens it half
    // written, and a kill leaves nothing readable to others
    err = OpenatRetry(nf->dir, nf->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &nf->fd, 0600);
    if (err != EEXIST) break;
  }
  if (err == 0) return 0;
  nf->temp[0] = '\0';
  FileClose(&nf->dir);
  return ErrorNumberOf(err);
}

int NewFileCommit(NewFile* nf, ReplaceJudge judge) {
  struct stat seen = {};
  bool flushed = false;
  int err = JudgeAndPrepare(nf, judge, &seen, &flushed);
  // the new file is remembered as the run's own, so no later export of
  // the run replaces it
  struct stat made {};
  if (err == 0 && (err = FstatRetry(nf->fd, &made)) != 0) err = ErrorNumberOf(err);
  if (err == 0 && !MadeFilesRoom()) err = ErrorNumberOf(ENOMEM);
  bool mayTake = true;  // an entry that vanishes before the rename leaves the name free
  for (int looks = 1; err == 0; ++looks) {
    err = PutInPlace(nf, seen, &mayTake);
    if (err != EEXIST || looks == 8) break;
    // something took the free name meanwhile: judge it like the first
    err = JudgeAndPrepare(nf, judge, &seen, &flushed);
  }
  if (err == EEXIST) err = ErrorNumberOf(EEXIST);
  if (err != 0) {
    NewFileDiscard(nf);
    return err;
  }
  MadeFilesAdd(made);
  err = FileClose(&nf->fd);
  int synced = FileSync(nf->dir);
  int closed = FileClose(&nf->dir);
  return err ? err : synced ? synced : closed;
}

void NewFileDiscard(NewFile* nf) {
  if (nf->fd != kNoFile) FileClose(&nf->fd);
  if (nf->temp[0] != '\0' && nf->dir != kNoFile) UnlinkatRetry(nf->dir, nf->temp);
  if (nf->dir != kNoFile) FileClose(&nf->dir);
}

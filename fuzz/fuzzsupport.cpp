// The fence and handle tracking of the fuzz targets; see fuzzsupport.h.
#include "fuzzsupport.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/syscalls.h"

namespace {

std::string WorkDir;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void RemoveWorkDir() {
  nftw(WorkDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// True for a path that could leave the working directory.
bool OutsideFence(const char* path) {
  if (path[0] == '/') return true;
  for (const char* p = path; *p;) {
    const char* end = strchrnul(p, '/');
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

int FencedOpen(const char* path, int flags, mode_t mode) {
  if (OutsideFence(path)) {
    errno = EACCES;
    return -1;
  }
  return open(path, flags, mode);
}

int FencedStat(const char* path, struct stat* st) {
  if (OutsideFence(path)) {
    errno = EACCES;
    return -1;
  }
  return stat(path, st);
}

DIR* FencedOpendir(const char* path) {
  if (OutsideFence(path)) {
    errno = EACCES;
    return nullptr;
  }
  return opendir(path);
}

int KeepHandlers(int, const struct sigaction*, struct sigaction* old) {
  if (old) memset(old, 0, sizeof *old);
  return 0;
}

}  // namespace

std::string MakeWorkDir(const char* name) {
  // A memory file system keeps the many small rewrites fast.
  struct stat st;
  const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/margino-fuzz-" + name + "-XXXXXX";
  if (!mkdtemp(&pattern[0])) Violated("mkdtemp");
  WorkDir = pattern;
  atexit(RemoveWorkDir);
  return pattern;
}

void InstallFence() {
  Sys.open = FencedOpen;
  Sys.stat = FencedStat;
  Sys.opendir = FencedOpendir;
  Sys.sigaction = KeepHandlers;
}

void PutFile(const std::string& path, const std::string& bytes, unsigned mode) {
  // The file of the last input may be read-only, which only root could open
  // for writing again: a new file takes its place.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) Violated("removing a work file");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      fchmod(fd, mode) != 0 || close(fd) != 0)
    Violated("writing a work file");
}

std::string GetFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Violated("opening a work file");
  std::string bytes;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  if (n < 0) Violated("reading a work file");
  return bytes;
}

void Violated(const char* what) {
  fprintf(stderr, "PROPERTY VIOLATED: %s\n", what);
  abort();
}

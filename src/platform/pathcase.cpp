// Component-wise case-insensitive path resolution; see pathcase.h.
#include "platform/pathcase.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/asciicase.h"
#include "platform/dirindex.h"
#include "platform/sysretry.h"

namespace {

// True when `path` leads to something once symlinks are followed: a symlink
// whose target is missing counts as absent.
bool Exists(const char* path) {
  struct stat st;
  return StatRetry(path, &st) == 0;
}

// True unless `path` is known to be free: an entry of that name of any kind
// (a symlink whose target is missing too) is present, and so is a name the
// look fails on for another reason. Such a name must never give way to
// another spelling of it; its own open reports what is wrong with it.
bool Present(const char* path) {
  struct stat st;
  int err = LstatRetry(path, &st);
  return err != ENOENT && err != ENOTDIR;
}

// Replaces the component at out[from..] (already appended) by the first entry
// of directory `dir` that equals it ignoring case, if there is one. The
// directory is read through the run's index, so a run reads it at most once.
void MatchInDirectory(const char* dir, char* out, size_t from) {
  DirFindIgnoringCase(dir, out + from, out + from);
}

// The one rule for a component: out[0..from) is its directory as the file
// system spells it, out[from..] the component as given. The spelling given
// stays when an entry of that name is there (a dangling symlink too: its
// open fails, it does not turn into another file); else its upper-cased
// form when that exists; else the first entry of the directory equal to it
// ignoring case; else it stays.
void LookUpComponent(char* out, size_t from) {
  if (Present(out)) return;
  char given[kPathMax + 1];
  strcpy(given, out + from);
  bool changed = false;
  for (char* c = out + from; *c; ++c) {
    changed |= *c != UpperAscii(*c);
    *c = UpperAscii(*c);
  }
  // An upper-case name (the program's own FOO.ANS, the added .ZIP) was just
  // looked up as given.
  if (changed && Exists(out)) return;
  if (changed) strcpy(out + from, given);
  char dir[kPathMax + 1];
  memcpy(dir, out, from);
  dir[from] = '\0';
  MatchInDirectory(dir, out, from);
}

}  // namespace

void ResolveCase(const char* name, char* out) {
  size_t n = strlen(name);
  size_t start = 0;
  out[0] = '\0';
  while (start < n) {
    size_t end = start;
    while (end < n && name[end] != '/') ++end;
    memcpy(out + start, name + start, end - start);
    out[end] = '\0';
    bool dotted = (end - start == 1 && name[start] == '.') ||
                  (end - start == 2 && name[start] == '.' && name[start + 1] == '.');
    if (end > start && !dotted) LookUpComponent(out, start);
    if (end < n) out[end] = '/';
    start = end + 1;
    out[start > n ? n : start] = '\0';
  }
}

bool ResolveExisting(const char* name, char* out) {
  ResolveCase(name, out);
  return Present(out);
}

// Snapshot directory search; see dirlist.h.
#include "platform/dirlist.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "platform/errors.h"
#include "platform/pathcase.h"
#include "platform/syscalls.h"

namespace {

// The names of the running search, each ended by a NUL, and the read cursor.
// A directory may hold any number of entries, so this is the one buffer of
// the program that grows; it holds only the names that matched.
std::string Listing;
size_t Cursor = 0;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool IsDotEntry(const char* n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); }

}  // namespace

bool WildMatch(const char* pattern, const char* name) {
  const char* star = nullptr;  // last "*" seen, and where its match began
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

int DirFirst(const char* pattern, const char** name) {
  Listing.clear();
  Cursor = 0;
  const char* slash = strrchr(pattern, '/');
  char dir[kNameCut + 1], real[kNameCut + 1];
  size_t dirLen = slash ? static_cast<size_t>(slash - pattern + 1) : 0;
  memcpy(dir, pattern, dirLen);
  dir[dirLen] = '\0';
  ResolveCase(dir, real);
  DIR* d = Sys.opendir(real[0] ? real : ".");
  if (!d) return errno == ENOENT ? kErrPathNotFound : ErrorNumberOf(errno);
  const char* last = pattern + dirLen;
  while (struct dirent* e = Sys.readdir(d)) {
    if (!IsDotEntry(e->d_name) && WildMatch(last, e->d_name)) Listing.append(e->d_name, strlen(e->d_name) + 1);
  }
  Sys.closedir(d);
  return DirNext(name);
}

int DirNext(const char** name) {
  if (Cursor >= Listing.size()) return kErrNoMoreFiles;
  *name = Listing.data() + Cursor;
  Cursor += strlen(*name) + 1;
  return 0;
}

// Snapshot directory search; see dirlist.h.
#include "platform/dirlist.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "platform/asciicase.h"
#include "platform/errors.h"
#include "platform/growbuffer.h"
#include "platform/pathcase.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

// The names of the running search, each ended by a NUL, and the read cursor.
// They are only the names that matched.
struct DirListState {
  GrowBuffer Listing;
  size_t Cursor = 0;               // where the next name begins
  char SearchDir[kPathMax + 1]{};  // the searched directory as the file system spells it
};
DirListState List;

}  // namespace

bool WildMatch(const char* pattern, const char* name) {
  const char* star = nullptr;  // last "*" seen, and where its match began
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && UpperAscii(*pattern) == UpperAscii(*name))) {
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
  List.Listing.Len = 0;
  List.Cursor = 0;
  const char* slash = strrchr(pattern, '/');
  char dir[kPathMax + 1];
  size_t dirLen = slash ? static_cast<size_t>(slash - pattern + 1) : 0;
  memcpy(dir, pattern, dirLen);
  dir[dirLen] = '\0';
  ResolveCase(dir, List.SearchDir);
  DIR* d = Sys.opendir(List.SearchDir[0] ? List.SearchDir : ".");
  if (!d) return errno == ENOENT ? kErrPathNotFound : ErrorNumberOf(errno);
  const char* last = pattern + dirLen;
  // As in the shell, a hidden name (a leading ".") is met only by a
  // pattern that spells that "." itself: *.* passes over .profile and over
  // an export's unfinished .margino-*.new.
  bool hiddenToo = last[0] == '.';
  while (struct dirent* e = Sys.readdir(d)) {
    if (IsDotEntry(e->d_name) || !WildMatch(last, e->d_name)) continue;
    if (e->d_name[0] == '.' && !hiddenToo) continue;
    if (!GrowAppend(&List.Listing, e->d_name, strlen(e->d_name) + 1, SIZE_MAX)) {
      Sys.closedir(d);
      List.Listing.Len = 0;
      return ErrorNumberOf(ENOMEM);
    }
  }
  Sys.closedir(d);
  return DirNext(name);
}

const char* DirSearched() {
  return List.SearchDir;
}

int DirNext(const char** name) {
  if (List.Cursor >= List.Listing.Len) return kErrNoMoreFiles;
  *name = List.Listing.Bytes + List.Cursor;
  List.Cursor += strlen(*name) + 1;
  return 0;
}

void DirListReset() {
  GrowFree(&List.Listing);
  List = DirListState{};
}

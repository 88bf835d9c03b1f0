// Name forming and splitting; see names.h.
#include "frontend/names.h"

#include <string.h>

#include "platform/asciicase.h"

namespace {

// Copies n bytes of `src`, cut to the string limit (which still leaves a
// name too long for the file system).
void CopyPart(char* dst, const char* src, size_t n) {
  if (n > kStrMax) n = kStrMax;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// True when the last component of `path` has a "." (SplitPath's extension
// part is not empty); asked without splitting, which would fill three name
// buffers of kStrMax bytes only to learn that.
bool HasExtension(const char* path) {
  const char* slash = strrchr(path, '/');
  return strchr(slash ? slash + 1 : path, '.') != nullptr;
}

}  // namespace

void UpperStr(const char* src, char* dst) {
  size_t i = 0;
  for (; src[i] && i < kStrMax; ++i) dst[i] = UpperAscii(src[i]);
  dst[i] = '\0';
}

void SplitPath(const char* path, PathParts* parts) {
  const char* slash = strrchr(path, '/');
  size_t dirLen = slash ? static_cast<size_t>(slash - path + 1) : 0;
  const char* rest = path + dirLen;
  const char* dot = strchr(rest, '.');
  size_t nameLen = dot ? static_cast<size_t>(dot - rest) : strlen(rest);
  CopyPart(parts->dir, path, dirLen);
  CopyPart(parts->name, rest, nameLen);
  CopyPart(parts->ext, rest + nameLen, strlen(rest + nameLen));
}

void NormalizeArchiveName(const char* arg, char* out) {
  CopyStr(out, arg);
  if (!HasExtension(arg)) AppendStr(out, ".ZIP");
}

void ExportNameOf(const char* archive, const char* ext, char* out) {
  const char* slash = strrchr(archive, '/');
  const char* last = slash ? slash + 1 : archive;
  const char* stem = last;
  while (*stem == '.') ++stem;  // a leading "." marks a hidden file
  const char* dot = strrchr(stem, '.');
  CopyPart(out, last, dot ? static_cast<size_t>(dot - last) : strlen(last));
  AppendStr(out, ext);
}

void ShownName(const char* given, char* out) {
  UpperStr(given, out);
}

bool HasWildcards(const char* s) {
  // A plain loop: a name is short, and the library's search is code every
  // run would load for it alone (a page fault of its own).
  for (; *s; ++s)
    if (*s == '*' || *s == '?') return true;
  return false;
}

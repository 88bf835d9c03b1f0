// Name forming and splitting; see names.h.
#include "frontend/names.h"

#include <string.h>

namespace {

void CopyCut(char* dst, const char* src, size_t n, size_t max) {
  if (n > max) n = max;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

void UpperStr(const char* src, char* dst) {
  size_t i = 0;
  for (; src[i] && i < kStrMax; ++i) {
    char c = src[i];
    dst[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  dst[i] = '\0';
}

void SplitPath(const char* path, PathParts* parts) {
  const char* slash = strrchr(path, '/');
  size_t dirLen = slash ? static_cast<size_t>(slash - path + 1) : 0;
  const char* rest = path + dirLen;
  const char* dot = strchr(rest, '.');
  size_t nameLen = dot ? static_cast<size_t>(dot - rest) : strlen(rest);
  CopyCut(parts->dir, path, dirLen, kDirPartMax);
  CopyCut(parts->name, rest, nameLen, kNamePartMax);
  CopyCut(parts->ext, rest + nameLen, strlen(rest + nameLen), kExtPartMax);
}

void NormalizeArchiveName(const char* arg, char* out) {
  PathParts p;
  SplitPath(arg, &p);
  if (p.ext[0] != '\0') {
    UpperStr(arg, out);
    return;
  }
  Str255 joined;
  CopyStr(joined, p.dir);
  AppendStr(joined, p.name);
  AppendStr(joined, ".ZIP");
  UpperStr(joined, out);
}

bool HasWildcards(const char* s) {
  return strpbrk(s, "*?") != nullptr;
}

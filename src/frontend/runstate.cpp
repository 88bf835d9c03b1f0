// Storage of the run state; see runstate.h.
#include "frontend/runstate.h"

#include <string.h>

#include "archive/archiveend.h"

CommandLine Cmd;
// Among the initialised data, not in the zeroed block: every run writes its
// flags and the archive name, and there they share a page the loader has
// filled already, which spares each run a page fault.
__attribute__((section(".data"))) Operation Op;
Enumeration Wild;
OpenZip Zip;
CommentBuffers Comments;

void ResetRunState() {
  Cmd = CommandLine{};
  Op = Operation{};
  Wild = Enumeration{};
  Zip = OpenZip{};
  Comments = CommentBuffers{};
  End = ArchiveEnd{};
}

void CopyStr(char* dst, const char* src) {
  size_t n = strnlen(src, kStrMax);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

void AppendStr(char* dst, const char* src) {
  size_t have = strlen(dst);
  size_t n = strnlen(src, kStrMax - have);
  memcpy(dst + have, src, n);
  dst[have + n] = '\0';
}

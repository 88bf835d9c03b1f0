// Storage of the run state; see runstate.h.
#include "frontend/runstate.h"

#include <string.h>

const char* Params[9] = {"", "", "", "", "", "", "", "", ""};
unsigned ParamCount = 0;
bool BatchMode = false;
bool TrailingView = false;
bool ExplicitOutName = false;
NameStr ZipName;
NameStr TextName;
NameStr OutName;
unsigned MatchStatus = 0;
NameStr MatchName;
FileHandle ZipFile = kNoFile;
int64_t EndPos = 0;
int64_t ArchiveSize = 0;
int64_t TailStart = 0;
size_t TailLen = 0;
unsigned char Tail[kTailMax];
unsigned char NewComment[kCommentMax];
unsigned NewLen = 0;
unsigned char StoredComment[kCommentMax];
unsigned StoredLen = 0;
unsigned FieldLen = 0;

void ResetRunState() {
  for (auto& p : Params) p = "";
  ParamCount = 0;
  BatchMode = TrailingView = ExplicitOutName = false;
  ZipName[0] = TextName[0] = OutName[0] = MatchName[0] = '\0';
  MatchStatus = 0;
  ZipFile = kNoFile;
  EndPos = ArchiveSize = TailStart = 0;
  TailLen = 0;
  NewLen = StoredLen = FieldLen = 0;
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

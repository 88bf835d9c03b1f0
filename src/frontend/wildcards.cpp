// Wildcard enumeration over the platform's directory search; see wildcards.h.
#include "frontend/wildcards.h"

#include "frontend/runstate.h"
#include "platform/dirlist.h"
#include "platform/errors.h"
#include "platform/pathcase.h"

namespace {

void Deliver(int status, const char* name) {
  Wild.MatchStatus = static_cast<unsigned>(status);
  // A failed search leaves `name` possibly null, so it is copied only on status 0; otherwise
  // Wild.MatchName keeps its previous text.
  if (status == 0) CopyStr(Wild.MatchName, name);
}

}  // namespace

void FindFirstMatch(const char* pattern) {
  const char* name = nullptr;
  // An overlong pattern never reaches DirFirst; its nonzero status reads as no match.
  int status = FitsPath(pattern) ? DirFirst(pattern, &name) : kErrPathNotFound;
  Deliver(status, name);
}

void FindNextMatch() {
  const char* name = nullptr;
  int status = DirNext(&name);
  Deliver(status, name);
}

void SetMatchPath() {
  CopyStr(Op.ZipName, DirSearched());
  AppendStr(Op.ZipName, Wild.MatchName);
}

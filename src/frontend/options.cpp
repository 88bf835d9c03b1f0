// Parameters and option syntax; see options.h.
#include "frontend/options.h"

#include <string.h>

#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "platform/asciicase.h"
#include "platform/charset.h"

namespace {

// How many characters the user typed in `text`: in a UTF-8 locale each valid
// UTF-8 character counts once and every other byte once; otherwise bytes.
size_t TypedLength(const char* text) {
  size_t chars = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;
       p += TypedCharacter(p))
    ++chars;
  return chars;
}

}  // namespace

void CollectParams(int argc, char** argv) {
  Cmd.ParamCount = argc > 1 ? static_cast<unsigned>(argc - 1) : 0;
  for (unsigned i = 1; i <= Cmd.ParamCount && i <= 8; ++i) Cmd.Params[i] = argv[i];
}

bool IsOption(const char* param) {
  if (param[0] != '/' || strchr(param + 1, '/')) return false;  // a path such as /srv/a.zip
  if (TypedLength(param) > 2) Fail(kFailOptionTooLong, param);
  if (param[1] == '\0') Fail(kFailNoOptionLetter);
  return true;
}

char OptionLetter(const char* param) {
  return UpperAscii(param[1]);
}

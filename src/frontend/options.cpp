// Parameters and option syntax; see options.h.
#include "frontend/options.h"

#include <string.h>

#include "frontend/endrun.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "platform/console.h"

void CollectParams(int argc, char** argv) {
  ParamCount = argc > 1 ? static_cast<unsigned>(argc - 1) : 0;
  for (unsigned i = 1; i <= ParamCount && i <= 8; ++i) Params[i] = argv[i];
}

bool IsOption(const char* param) {
  if (param[0] != '/' || strchr(param + 1, '/')) return false;  // a path such as /srv/a.zip
  if (TypedLength(param) > 2) {
    ConsoleText("Fehler: Optionsangabe ");
    ConsoleName(param);
    Fail(" zu lang (2 Zeichen!).", 20);
  }
  if (param[1] == '\0') Fail("Fehler: Folgebuchstabe f" UE "r Option nicht angegeben!", 21);
  return true;
}

char OptionLetter(const char* param) {
  char c = param[1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The failure table and its texts on the console; see failures.h.
#include "frontend/failures.h"

#include <string.h>

#include "frontend/endrun.h"
#include "frontend/texts.h"  // IWYU pragma: keep (the texts of failures.def spell umlauts with it)
#include "platform/console.h"

const FailureEntry kFailures[kFailureCount] = {
#define FAILURE(name, code, text) {#name, code, text},
#include "frontend/failures.def"
#undef FAILURE
};

int FailureCode(Failure failure) {
  return kFailures[failure].code;
}

void ShowFailure(Failure failure, const char* param) {
  const char* text = kFailures[failure].text;
  for (;;) {
    const char* lineEnd = strchr(text, '\n');
    const char* slot = strstr(text, "%s");
    const char* stop = slot && (!lineEnd || slot < lineEnd) ? slot : lineEnd;
    if (!stop) break;
    ConsoleWrite(text, static_cast<size_t>(stop - text));
    if (stop == slot) {
      ConsoleName(param ? param : "");
      text = stop + 2;
    } else {
      ConsoleLineEnd();
      text = stop + 1;
    }
  }
  ConsoleText(text);
  ConsoleLineEnd();
}

void Fail(Failure failure, const char* param) {
  ShowFailure(failure, param);
  EndRun(FailureCode(failure));
}

// EndRun and RuntimeError; see endrun.h.
#include "frontend/endrun.h"

#include <stdio.h>

#include "platform/console.h"
#include "platform/process.h"

void EndRun(int code) {
  ProcessExit(code);
}

void RuntimeError(int n, Place place) {
  // Exactly enough for the longest int: 14 + 11 + 4 + 9 + 1 characters and the NUL make 40.
  char line[40];
  snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", n,
           static_cast<unsigned>(place >> 16), static_cast<unsigned>(place & 0xFFFF));
  ConsoleText(line);
  ConsoleLineEnd();
  EndRun(n);
}

void FlushConsole(Place place) {
  // Zero means everything was written; any other value is the error number, which RuntimeError
  // also makes the exit code.
  if (int err = ConsoleFlush()) RuntimeError(err, place);
}

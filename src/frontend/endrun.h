// The ways a run ends early.
//
// Failures are reported, never returned: the procedure that meets one calls
// Fail with its name (failures.h) or RuntimeError for a file failure nobody
// tests for, and the process ends at once through the platform's one exit
// path, which gives the terminal back.
#pragma once

#include "frontend/places.h"

// Ends the process with `code` (0 to 255); nothing after the call runs.
[[noreturn]] void EndRun(int code);

// Writes "Runtime error NNN at SSSS:OOOO." and a line end, then EndRun(n).
[[noreturn]] void RuntimeError(int n, Place place);

// Writes out everything the console holds. A console that cannot be written
// (closed, a full device, a reader that went away) ends the run with that
// write's runtime error: called before a file is opened and before a byte of
// an archive or an export file changes, so nothing is done that the user was
// not told of, and nothing is changed behind a console that no longer speaks.
void FlushConsole(Place place);

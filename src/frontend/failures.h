// Every failure the program reports with a message, by name (failures.def).
//
// A failure is reported, never returned: the procedure that meets one calls
// Fail, which writes its text and ends the run with its exit code. The few
// failures that do not end the run at once (a too large comment in a wildcard
// run, a missing one that only /C and /W end on) write their text with
// ShowFailure and end later, if at all, with FailureCode.
#pragma once

enum Failure : int {
#define FAILURE(name, code, text) name,
#include "frontend/failures.def"
#undef FAILURE
  kFailureCount
};

// One entry of the table.
struct FailureEntry {
  const char* name;  // the enumerator's name, for tests and reports
  int code;          // the exit code
  const char* text;  // CP437; "\n" ends a line, "%s" stands for a parameter
};

// The whole table, in the order of failures.def.
extern const FailureEntry kFailures[kFailureCount];

// The exit code of `failure`.
int FailureCode(Failure failure);

// Writes the text of `failure`, each of its lines ended; `param` (written as
// a name) stands in for its "%s".
void ShowFailure(Failure failure, const char* param = nullptr);

// ShowFailure, then ends the run with the failure's exit code.
[[noreturn]] void Fail(Failure failure, const char* param = nullptr);

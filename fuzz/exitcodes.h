// The exit codes a run may end with, as the manual page lists them: success,
// the help box, the messages' codes and the runtime-error numbers. Written out
// by hand so that a test can hold the program's tables against it.
#pragma once

constexpr int kDocumentedExitCodes[] = {0,  1,  2,  3,  4,  5,   6,   10,  11,  12,  13,  14,
                                        15, 16, 17, 18, 19, 20,  21,  22,  23,  24,  25,  26,
                                        27, 28, 29, 30, 31, 100, 101, 123, 150, 152, 162, 203};

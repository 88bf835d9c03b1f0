// Checks that console output in a UTF-8 locale is what a terminal can take:
// well-formed UTF-8 with no C1 control character (U+0080..U+009F), which
// some terminals obey like an escape sequence.
#pragma once

#include <string>

// "" when `out` is well-formed UTF-8 without C1 controls, else what is wrong
// and at which byte.
std::string Utf8Fault(const std::string& out);

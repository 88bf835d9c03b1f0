// The UTF-8 output check; see utf8check.h.
#include "support/utf8check.h"

#include <stdint.h>

namespace {

// Length of the sequence a lead byte opens, 0 for a byte that opens none.
size_t SequenceLength(unsigned char c) {
  return c < 0x80                ? 1
         : c >= 0xC2 && c < 0xE0 ? 2
         : c >= 0xE0 && c < 0xF0 ? 3
         : c >= 0xF0 && c < 0xF5 ? 4
                                 : 0;
}

}  // namespace

std::string Utf8Fault(const std::string& out) {
  for (size_t i = 0; i < out.size();) {
    unsigned char c = out[i];
    size_t n = SequenceLength(c);
    std::string at = " at byte " + std::to_string(i);
    if (n == 0 || i + n > out.size()) return "bad UTF-8 lead" + at;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((out[i + k] & 0xC0) != 0x80) return "bad UTF-8 continuation" + at;
      cp = (cp << 6) | (out[i + k] & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
      return "ill-formed UTF-8" + at;
    if (cp >= 0x80 && cp < 0xA0) return "C1 control" + at;
    i += n;
  }
  return "";
}

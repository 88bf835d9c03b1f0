// Comment display; see showcomment.h.
#include "transfer/showcomment.h"

#include "frontend/runstate.h"
#include "platform/console.h"

unsigned UsableLength(unsigned len) {
  return len > kCommentMax ? 0 : len;
}

void ShowComment(const unsigned char* buffer, unsigned len) {
  ConsoleWrite(reinterpret_cast<const char*>(buffer), UsableLength(len));
}

// The growing buffer; see growbuffer.h.
#include "platform/growbuffer.h"

#include <string.h>

#include "platform/syscalls.h"

bool GrowAppend(GrowBuffer* b, const char* bytes, size_t n, size_t limit) {
  if (b->Len + n > b->Room) {
    size_t room = b->Room ? b->Room : 4096;
    while (room < b->Len + n) room *= 2;
    // The doubled room is what counts: with a limit of 10000, 8193 bytes fail, as they would need
    // 16384.
    if (room > limit) return false;
    // Kept apart from b->Bytes, since a failed realloc leaves the old block allocated and still
    // owned by `b`.
    char* grown = static_cast<char*>(Sys.realloc(b->Bytes, room));
    if (!grown) return false;
    b->Bytes = grown;
    b->Room = room;
  }
  memcpy(b->Bytes + b->Len, bytes, n);
  b->Len += n;
  return true;
}

void GrowFree(GrowBuffer* b) {
  Sys.free(b->Bytes);
  *b = GrowBuffer{};
}

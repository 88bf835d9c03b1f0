// The identities of the run's own files; see madefiles.h.
#include "platform/madefiles.h"

#include <stdint.h>

#include "platform/syscalls.h"

namespace {

// A file's identity; ino 0 and dev 0 together mark an empty slot (no file
// system gives a file both).
struct Identity {
  dev_t dev;
  ino_t ino;
};

// An open-addressing table, at most half full, so that a run over any
// number of archives asks it in constant time. It starts in the program's
// own memory: a single export takes nothing from the heap.
constexpr size_t kFirstSlots = 64;
Identity FirstSlots[kFirstSlots];
Identity* Slots = FirstSlots;
size_t SlotCount = kFirstSlots;  // a power of two
size_t Used = 0;

bool IsEmpty(const Identity& id) {
  return id.dev == 0 && id.ino == 0;
}

// The slot holding `id`, or the empty slot where it would go.
size_t SlotOf(dev_t dev, ino_t ino) {
  uint64_t h = (static_cast<uint64_t>(ino) * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(dev);
  size_t mask = SlotCount - 1;
  for (size_t s = static_cast<size_t>(h ^ (h >> 29)) & mask;; s = (s + 1) & mask)
    if (IsEmpty(Slots[s]) || (Slots[s].dev == dev && Slots[s].ino == ino)) return s;
}

void Put(const Identity& id) {
  Slots[SlotOf(id.dev, id.ino)] = id;
}

}  // namespace

bool MadeFilesRoom() {
  if ((Used + 1) * 2 <= SlotCount) return true;
  size_t count = SlotCount * 2;
  auto* grown = static_cast<Identity*>(Sys.calloc(count, sizeof(Identity)));
  if (!grown) return false;
  Identity* old = Slots;
  size_t oldCount = SlotCount;
  Slots = grown;
  SlotCount = count;
  for (size_t i = 0; i < oldCount; ++i)
    if (!IsEmpty(old[i])) Put(old[i]);
  if (old != FirstSlots) Sys.free(old);
  return true;
}

void MadeFilesAdd(const struct stat& st) {
  size_t s = SlotOf(st.st_dev, st.st_ino);
  if (IsEmpty(Slots[s])) ++Used;
  Slots[s] = {st.st_dev, st.st_ino};
}

bool MadeThisRun(const struct stat& st) {
  return !IsEmpty(Slots[SlotOf(st.st_dev, st.st_ino)]);
}

void MadeFilesReset() {
  if (Slots != FirstSlots) Sys.free(Slots);
  for (Identity& id : FirstSlots) id = {};
  Slots = FirstSlots;
  SlotCount = kFirstSlots;
  Used = 0;
}

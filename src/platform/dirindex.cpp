// The case-look-up index of one directory; see dirindex.h.
#include "platform/dirindex.h"

#include <stdint.h>
#include <string.h>

#include "platform/asciicase.h"
#include "platform/dirlist.h"
#include "platform/growbuffer.h"
#include "platform/pathmax.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

// The declared directory and filter, and the state of their index.
char IndexDir[kPathMax + 1];
char IndexFilter[kPathMax + 1];
bool Declared = false;  // DirIndexFor was called this run
bool Built = false;     // the directory has been read for it
bool Usable = false;    // ... and every matching entry went into the index

// The index: the matching names in the directory's order, each ended by a
// NUL, of names equal ignoring case only the first; and a hash table over
// them (open addressing, each slot 0 or an offset into Pool + 1). Offsets
// rather than pointers, so that Pool may move when it grows; they are 32 bits
// wide, so Pool is kept below 4 GiB.
GrowBuffer Pool;
uint32_t* Slots = nullptr;
size_t SlotCount = 0;  // a power of two, or 0 before the first entry
size_t Entries = 0;

// The last look-ups that read a directory, and their answers: a single run
// asks for its archive and its export or text file in turn.
struct Memo {
  bool valid;
  bool found;
  char dir[kPathMax + 1];
  char name[kPathMax + 1];
  char spelled[kPathMax + 1];
};
constexpr int kMemos = 4;
Memo Memos[kMemos];
int NextMemo = 0;  // the slot the next answer goes into, oldest first

// FNV-1a over the name with a-z folded to A-Z: names equal ignoring case
// land on the same chain.
uint32_t FoldedHash(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<unsigned char>(UpperAscii(*s))) * 16777619u;
  return h;
}

// The slot holding the name equal to `name` ignoring case, or the empty slot
// where it would go. The table is never full (at most three quarters).
size_t SlotOf(const char* name) {
  size_t mask = SlotCount - 1;
  for (size_t s = FoldedHash(name) & mask;; s = (s + 1) & mask)
    if (Slots[s] == 0 || SameIgnoringCase(Pool.Bytes + Slots[s] - 1, name)) return s;
}

bool GrowSlots() {
  size_t count = SlotCount ? SlotCount * 2 : 1024;
  uint32_t* fresh = static_cast<uint32_t*>(Sys.calloc(count, sizeof *fresh));
  if (!fresh) return false;
  uint32_t* old = Slots;
  size_t oldCount = SlotCount;
  Slots = fresh;
  SlotCount = count;
  for (size_t i = 0; i < oldCount; ++i)
    if (old[i]) Slots[SlotOf(Pool.Bytes + old[i] - 1)] = old[i];
  Sys.free(old);
  return true;
}

// Adds a directory entry; false when memory runs out.
bool Add(const char* name) {
  if ((Entries + 1) * 4 > SlotCount * 3 && !GrowSlots()) return false;
  size_t s = SlotOf(name);
  if (Slots[s] != 0) return true;  // an entry equal ignoring case came first
  size_t at = Pool.Len;
  if (!GrowAppend(&Pool, name, strlen(name) + 1, UINT32_MAX)) return false;
  Slots[s] = static_cast<uint32_t>(at + 1);
  ++Entries;
  return true;
}

void FreeIndex() {
  GrowFree(&Pool);
  Sys.free(Slots);
  Slots = nullptr;
  SlotCount = Entries = 0;
  Built = Usable = false;
}

// Reads the declared directory once. A directory that cannot be read gives
// an empty index, as a scan of it finds nothing; an index that ran out of
// memory is given up, and look-ups read the directory one by one instead.
void BuildIndex() {
  Built = Usable = true;
  DIR* d = Sys.opendir(IndexDir[0] ? IndexDir : ".");
  if (!d) return;
  while (struct dirent* e = Sys.readdir(d)) {
    if (IsDotEntry(e->d_name) || !WildMatch(IndexFilter, e->d_name)) continue;
    if (!Add(e->d_name)) {
      FreeIndex();
      Built = true;
      break;
    }
  }
  Sys.closedir(d);
}

// Reads `dir` up to the first entry equal to `name` ignoring case.
bool ScanFor(const char* dir, const char* name, char* spelled) {
  DIR* d = Sys.opendir(dir[0] ? dir : ".");
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = Sys.readdir(d)) {
    if (SameIgnoringCase(e->d_name, name)) {
      memcpy(spelled, e->d_name, strlen(e->d_name) + 1);
      found = true;
      break;
    }
  }
  Sys.closedir(d);
  return found;
}

}  // namespace

void DirIndexFor(const char* dir, const char* filter) {
  FreeIndex();
  Declared = FitsPath(dir) && FitsPath(filter);
  if (!Declared) return;
  memcpy(IndexDir, dir, strlen(dir) + 1);
  memcpy(IndexFilter, filter, strlen(filter) + 1);
}

bool DirFindIgnoringCase(const char* dir, const char* name, char* spelled) {
  if (Declared && strcmp(dir, IndexDir) == 0 && WildMatch(IndexFilter, name)) {
    if (!Built) BuildIndex();
    if (Usable) {
      if (Entries == 0) return false;
      size_t s = SlotOf(name);
      if (Slots[s] == 0) return false;
      memcpy(spelled, Pool.Bytes + Slots[s] - 1, strlen(name) + 1);
      return true;
    }
  }
  for (const Memo& m : Memos) {
    // The answer is the same for every spelling of the name.
    if (!m.valid || strcmp(dir, m.dir) != 0 || !SameIgnoringCase(name, m.name)) continue;
    if (m.found) memcpy(spelled, m.spelled, strlen(m.spelled) + 1);
    return m.found;
  }
  Memo& m = Memos[NextMemo];
  NextMemo = (NextMemo + 1) % kMemos;
  m.valid = FitsPath(dir) && FitsPath(name);
  if (m.valid) {
    memcpy(m.dir, dir, strlen(dir) + 1);
    memcpy(m.name, name, strlen(name) + 1);
  }
  m.found = ScanFor(dir, name, m.spelled);
  if (m.found) memcpy(spelled, m.spelled, strlen(m.spelled) + 1);
  return m.found;
}

void DirIndexReset() {
  FreeIndex();
  Declared = false;
  for (Memo& m : Memos) m.valid = false;
  NextMemo = 0;
}

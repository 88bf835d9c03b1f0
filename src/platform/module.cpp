// Loading the program's own modules; see module.h.
#include "platform/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "platform/file.h"
#include "platform/syscalls.h"
#include "platform/sysretry.h"

namespace {

// The program's module directory, compiled in (CMakeLists.txt).
constexpr char kModuleDir[] = MARGINO_MODULE_DIR;
static_assert(sizeof kModuleDir > 1 && kModuleDir[0] == '/', "the module directory is absolute");

// Whether the file or directory open as `fd` is of the kind `type` and only
// root or the user running the program can change it: owned by one of them
// and writable neither by its group nor by others. A directory on the way
// (`onTheWay`) may be a sticky one that others write, as /tmp is: there no
// one but its owner, root and an entry's owner may rename or remove the
// entry, and the entry that leads on is checked in its turn.
bool Trusted(int fd, mode_t type, bool onTheWay) {
  struct stat st;
  if (FstatRetry(fd, &st) != 0) return false;
  if ((st.st_mode & S_IFMT) != type) return false;
  if (st.st_uid != 0 && st.st_uid != Sys.geteuid()) return false;
  if (onTheWay && (st.st_mode & S_ISVTX) != 0) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the module directory from the root down, each directory in the one
// before it (a symlink on the way is refused), and checks each as it was
// opened; its descriptor, or kNoFile.
FileHandle OpenModuleDir() {
  char path[sizeof kModuleDir];
  memcpy(path, kModuleDir, sizeof path);
  FileHandle dir = kNoFile;
  if (OpenRetry("/", O_RDONLY | O_DIRECTORY, &dir) != 0) return kNoFile;
  char* rest = nullptr;
  for (char* name = strtok_r(path, "/", &rest); name != nullptr;
       name = strtok_r(nullptr, "/", &rest)) {
    FileHandle next = kNoFile;
    bool ok = Trusted(dir, S_IFDIR, true) &&
              OpenatRetry(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, &next) == 0;
    FileClose(&dir);
    if (!ok) return kNoFile;
    dir = next;
  }
  if (!Trusted(dir, S_IFDIR, false)) FileClose(&dir);
  return dir;
}

// Loads the module `module` from the module directory, checked; its handle,
// or null.
void* LoadChecked(const char* module) {
  FileHandle dir = OpenModuleDir();
  if (dir == kNoFile) return nullptr;
  FileHandle file = kNoFile;
  int err = OpenatRetry(dir, module, O_RDONLY | O_NOFOLLOW, &file);
  FileClose(&dir);
  if (err != 0) return nullptr;
  void* loaded = nullptr;
  if (Trusted(file, S_IFREG, false)) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    // Loaded once: a second dlopen of the same file hands back the same module.
    // Lazily bound, as the dynamic linker binds a program's own libraries:
    // of the image library's many, those not linked to bind at once would
    // otherwise resolve every function they import (a third more symbol
    // lookups) before the first picture.
    loaded = Sys.dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  }
  FileClose(&file);
  return loaded;
}

}  // namespace

void* ModuleSymbol(const char* module, const char* symbol) {
  void* loaded = LoadChecked(module);
  return loaded != nullptr ? Sys.dlsym(loaded, symbol) : nullptr;
}

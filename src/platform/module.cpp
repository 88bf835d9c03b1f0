// Loading the program's own modules; see module.h.
#include "platform/module.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "platform/pathcase.h"
#include "platform/syscalls.h"

namespace {

// The places, relative to the program's directory.
const char* const kPlaces[] = {"/../lib/margino/modules/", "/lib/margino/modules/"};

// The directory of the running program, as the kernel knows it (symlinks
// resolved), into `dir`; false when it cannot be told. The dynamic linker's
// $ORIGIN would name the directory of whoever calls dlopen, which need not be
// the program (a sanitizer's runtime intercepts the call).
bool ProgramDir(char* dir, size_t size) {
  ssize_t n = Sys.readlink("/proc/self/exe", dir, size - 1);
  if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
  dir[n] = '\0';
  char* slash = strrchr(dir, '/');
  if (slash == nullptr) return false;
  *slash = '\0';
  return true;
}

}  // namespace

void* ModuleSymbol(const char* module, const char* symbol) {
  char dir[kPathMax + 1];
  if (!ProgramDir(dir, sizeof dir)) return nullptr;
  for (const char* place : kPlaces) {
    char path[kPathMax + 64];
    snprintf(path, sizeof path, "%s%s%s", dir, place, module);
    // Loaded once: a second dlopen of the same module hands back the same one.
    // Lazily bound, as the dynamic linker binds a program's own libraries:
    // of the image library's many, those not linked to bind at once would
    // otherwise resolve every function they import (a third more symbol
    // lookups) before the first picture.
    void* loaded = Sys.dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (loaded != nullptr) return Sys.dlsym(loaded, symbol);
  }
  return nullptr;
}

// Loading the program's own modules; see module.h.
#include "platform/module.h"

#include <dlfcn.h>
#include <stdio.h>

#include "platform/syscalls.h"

namespace {

// The places, relative to the program ($ORIGIN is the program's directory).
const char* const kPlaces[] = {"$ORIGIN/../lib/margino/modules/", "$ORIGIN/lib/margino/modules/"};

}  // namespace

void* ModuleSymbol(const char* module, const char* symbol) {
  for (const char* place : kPlaces) {
    char path[256];
    snprintf(path, sizeof path, "%s%s", place, module);
    // Loaded once: a second dlopen of the same module hands back the same one.
    void* loaded = Sys.dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (loaded != nullptr) return Sys.dlsym(loaded, symbol);
  }
  return nullptr;
}

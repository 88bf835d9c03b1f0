// One step of /P on its own: loading the drawing module and the libraries it
// brings, as the program loads it, in a process that does nothing else. It
// prints the microseconds the dlopen took; bench/picture.py runs it in a new
// process each time, beside /P and ansilove.
//
//   modload MODULE now|lazy      dlopen MODULE with RTLD_NOW or RTLD_LAZY
//
// Exit 0 when the module loaded, 1 otherwise.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  int mode = strcmp(argv[2], "now") == 0 ? RTLD_NOW : RTLD_LAZY;
  double start = Now();
  void* module = dlopen(argv[1], mode | RTLD_LOCAL);
  double took = Now() - start;
  if (module == NULL) return 1;
  printf("%.1f\n", took);
  return 0;
}

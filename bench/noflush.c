// A probe for bench/picture.py, never part of the program: preloaded
// (LD_PRELOAD), it makes fsync return at once without flushing, so that a
// run of /P beside one of ansilove (which never flushes) shows what the
// durable write of the picture costs and what is left without it.
#include <unistd.h>

int fsync(int fd) {
  (void)fd;
  return 0;
}

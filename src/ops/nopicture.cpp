// /P in a build without libansilove: there is nothing to draw with, and the
// run says so with an exit code of its own, before it looks at anything.
#include "frontend/failures.h"
#include "ops/picture.h"

void RunPicture() {
  Fail(kFailNoPictures);
}

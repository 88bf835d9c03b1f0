// /P: render the comment of one archive, or of every matching archive, as a
// PNG picture named after the archive in the current directory (or into a
// file named on the command line, for a single archive). The picture is the
// art /A shows, drawn by libansilove (transfer/artpicture.h), and it is
// written as an export is: into a new file beside the name, flushed, and
// put in place whole, with every refusal of /W.
#include "ops/picture.h"

#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/names.h"
#include "frontend/options.h"
#include "frontend/places.h"
#include "frontend/runstate.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "transfer/artpicture.h"
#include "transfer/showcomment.h"
#include "transfer/textfile.h"

namespace {

// Draws the stored comment (the drawing module is loaded: the run checked
// first) and writes its picture into `name`.
void SavePictureFile(const char* name) {
  FlushConsole(kAtPictureFlush);
  ArtPicture picture;
  if (!DrawArtPicture(Comments.StoredComment, UsableLength(Comments.StoredLen), &picture))
    RuntimeError(kErrNoMemory, kAtPictureDraw);
  SaveWholeFile(name, picture.png, picture.len,
                {kAtPictureWrite, kAtPictureSync, kAtPictureReplace});
  ReleaseArtPicture();
}

void SaveAnnounced(const char* shown) {
  NamedText("Schreibe Kommentar in Bilddatei ", shown, "!");
  ConsoleLineEnd();
  SavePictureFile(Op.OutName);
}

}  // namespace

void RunPicture() {
  if (!PicturesAvailable()) Fail(PicturesBuilt() ? kFailModuleRefused : kFailNoPictures);
  if (Cmd.ParamCount > 3) Fail(kFailTooManyParams);
  if (Cmd.ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Cmd.Params[2], Op.ZipName);
  NameStr pngName;
  ExportNameOf(Op.ZipName, ".PNG", pngName);
  if (Cmd.ParamCount == 3) {
    if (IsOption(Cmd.Params[3])) Fail(kFailTrailingOption);
    Op.ExplicitOutName = true;
  }
  if (HasWildcards(Op.ZipName))
    SaveEachMatch(".PNG", " in Bilddateien.", SaveAnnounced);
  else
    SaveOne(Op.ExplicitOutName ? Cmd.Params[3] : pngName, SaveAnnounced);
}

// /V: show the comment of one archive, or of every matching archive, each on
// a cleared screen after a key press. Nothing is changed. /A is the same
// run, with each comment drawn as the ANSI art it was made to be.
#include "ops/view.h"

#include "archive/commentfield.h"
#include "archive/openarchive.h"
#include "frontend/failures.h"
#include "frontend/names.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "transfer/showcomment.h"

namespace {

const char* const kShowPrompt = "Bitte eine Taste zum Anzeigen des Comment-Screens dr" UE "cken...";
const char* const kEndPrompt = "...Tastendruck beendet das Programm!";

// How a run draws a comment: ShowComment for /V, ShowArt for /A.
struct ViewContext {
  void (*show)(const unsigned char*, unsigned);
};

void ShowStoredAfterKey(const ViewContext& run) {
  if (Comments.FieldLen > 0)
    ShowAfterKey(kShowPrompt, true, Comments.StoredComment, Comments.StoredLen, run.show);
}

void ViewOne(const ViewContext& run) {
  ConsoleText("Ich lese die Datei, einen Moment.");
  ConsoleLineEnd();
  OpenArchive(kToRead);
  LoadStoredComment(Zip.EndPos, StoredTarget());
  ShowStoredAfterKey(run);
  CloseArchive();
  if (Comments.FieldLen == 0) return;
  ConsoleLineEnd();
  ConsoleText(kEndPrompt);
  ConsoleLineEnd();
  ConsoleWaitKey();
}

// One archive of a wildcard run; `context` is the run's ViewContext.
void ViewMatch(void* context) {
  NamedText("Lese Datei ", Wild.MatchName, "...");
  OpenArchive(kToRead);
  CheckMarkLine();
  LoadStoredComment(Zip.EndPos, StoredTarget());
  ShowStoredAfterKey(*static_cast<const ViewContext*>(context));
  ConsoleLineEnd();
  CloseArchive();
}

void ViewAll(ViewContext run) {
  PathParts pattern;
  StartWildcardRun(&pattern, kFailNoMatches);
  PatternText("Anzeigen der Kommentare f" UE "r die Files ", pattern, ".");
  ConsoleLineEnd();
  ConsoleLineEnd();
  ForEachMatch(ViewMatch, &run);
  ConsoleText(kEndPrompt);
  ConsoleLineEnd();
  ConsoleWaitKey();
}

// The checks and the run of /V and /A, drawing each comment with `show`.
void ViewRun(void (*show)(const unsigned char*, unsigned)) {
  if (Cmd.ParamCount > 2) Fail(kFailTooManyParams);
  if (Cmd.ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Cmd.Params[2], Op.ZipName);
  if (HasWildcards(Op.ZipName))
    ViewAll({show});
  else
    ViewOne({show});
}

}  // namespace

void RunView() {
  ViewRun(ShowComment);
}

void RunArtView() {
  ViewRun(ShowArt);
}

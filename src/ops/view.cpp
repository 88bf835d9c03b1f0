// /V: show the comment of one archive, or of every matching archive, each on
// a cleared screen after a key press. Nothing is changed.
#include "ops/view.h"

#include "archive/openarchive.h"
#include "frontend/endrun.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "frontend/wildcards.h"
#include "ops/opsupport.h"
#include "platform/console.h"

namespace {

const char* const kShowPrompt = "Bitte eine Taste zum Anzeigen des Comment-Screens dr" UE "cken...";
const char* const kEndPrompt = "...Tastendruck beendet das Programm!";

void ShowStoredAfterKey() {
  if (FieldLen > 0) ShowAfterKey(kShowPrompt, true, StoredComment, StoredLen);
}

void ViewOne() {
  ConsoleText("Ich lese die Datei, einen Moment.");
  ConsoleLineEnd();
  OpenArchive();
  LoadStoredComment(EndPos, StoredTarget());
  ShowStoredAfterKey();
  CloseArchive();
  if (FieldLen == 0) return;
  ConsoleLineEnd();
  ConsoleText(kEndPrompt);
  ConsoleLineEnd();
  ConsoleWaitKey();
}

void ViewAll() {
  PathParts pattern;
  StartWildcardRun(&pattern, kNoMatches, 17);
  PatternText("Anzeigen der Kommentare f" UE "r die Files ", pattern, ".");
  ConsoleLineEnd();
  ConsoleLineEnd();
  while (MatchStatus == 0) {
    SetMatchPath();
    NamedText("Lese Datei ", MatchName, "...");
    OpenArchive();
    CheckMarkLine();
    LoadStoredComment(EndPos, StoredTarget());
    ShowStoredAfterKey();
    ConsoleLineEnd();
    CloseArchive();
    FindNextMatch();
  }
  ConsoleText(kEndPrompt);
  ConsoleLineEnd();
  ConsoleWaitKey();
}

}  // namespace

void RunView() {
  if (ParamCount > 2) Fail(kTooManyParams, 22);
  if (ParamCount == 1) Fail(kNoArchive, 23);
  NormalizeArchiveName(Params[2], ZipName);
  if (HasWildcards(ZipName))
    ViewAll();
  else
    ViewOne();
}

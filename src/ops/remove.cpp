// /R: remove the comment of one archive, or of every matching archive; a
// trailing /V shows each old comment first. The removal itself is
// unconditional: every archive that opens and validates loses its comment.
#include "ops/remove.h"

#include "archive/openarchive.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "frontend/wildcards.h"
#include "ops/opsupport.h"
#include "platform/console.h"

namespace {

void RemoveOne() {
  NameStr shown;
  ShownName(ZipName, shown);
  if (TrailingView) {
    NamedText("Lese Kommentar ", shown, "...");
    ConsoleLineEnd();
  } else {
    NamedText("L" OE "sche Kommentar aus ", shown, "...");
  }
  OpenArchive(kToChange);
  if (TrailingView) {
    ShowOldComment();
    ConsoleLineEnd();
    ConsoleText("L" OE "sche Kommentar!");
    ConsoleLineEnd();
  } else {
    CheckMarkLine();
  }
  RemoveComment(EndPos);
  CloseArchive();
}

void RemoveAll() {
  PathParts pattern;
  StartWildcardRun(&pattern, kFailNoRemoveMatches);
  PatternText("L" OE "schen der Kommentare der Files ", pattern, ".");
  ConsoleLineEnd();
  while (MatchStatus == 0) {
    SetMatchPath();
    NamedText(TrailingView ? "Lese die Datei " : "L" OE "sche Kommentar des Files ", MatchName,
              "...");
    OpenArchive(kToChange);
    CheckMarkLine();
    if (TrailingView) {
      ShowOldComment();
      ConsoleText("L" OE "sche den Kommentar.");
      ConsoleLineEnd();
      ConsoleLineEnd();
    }
    RemoveComment(EndPos);
    CloseArchive();
    FindNextMatch();
  }
}

}  // namespace

void RunRemove() {
  if (ParamCount > 3) Fail(kFailTooManyParams);
  if (ParamCount == 3) CheckTrailingView(Params[3]);
  if (ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Params[2], ZipName);
  if (HasWildcards(ZipName))
    RemoveAll();
  else
    RemoveOne();
}

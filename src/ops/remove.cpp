// /R: remove the comment of one archive, or of every matching archive; a
// trailing /V shows each old comment first. The removal itself is
// unconditional: every archive that opens and validates loses its comment.
#include "ops/remove.h"

#include "archive/commentfield.h"
#include "archive/openarchive.h"
#include "frontend/failures.h"
#include "frontend/names.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "ops/opsupport.h"
#include "platform/console.h"

namespace {

void RemoveOne() {
  NameStr shown;
  ShownName(Op.ZipName, shown);
  if (Op.TrailingView) {
    NamedText("Lese Kommentar ", shown, "...");
    ConsoleLineEnd();
  } else {
    NamedText("L" OE "sche Kommentar aus ", shown, "...");
  }
  OpenArchive(kToChange);
  if (Op.TrailingView) {
    ShowOldComment();
    ConsoleLineEnd();
    ConsoleText("L" OE "sche Kommentar!");
    ConsoleLineEnd();
  } else {
    CheckMarkLine();
  }
  RemoveComment(Zip.EndPos);
  CloseArchive();
}

// One archive of a wildcard run.
void RemoveMatch(void* /*context*/) {
  NamedText(Op.TrailingView ? "Lese die Datei " : "L" OE "sche Kommentar des Files ",
            Wild.MatchName, "...");
  OpenArchive(kToChange);
  CheckMarkLine();
  if (Op.TrailingView) {
    ShowOldComment();
    ConsoleText("L" OE "sche den Kommentar.");
    ConsoleLineEnd();
    ConsoleLineEnd();
  }
  RemoveComment(Zip.EndPos);
  CloseArchive();
}

void RemoveAll() {
  PathParts pattern;
  StartWildcardRun(&pattern, kFailNoRemoveMatches);
  PatternText("L" OE "schen der Kommentare der Files ", pattern, ".");
  ConsoleLineEnd();
  ForEachMatch(RemoveMatch, nullptr);
}

}  // namespace

void RunRemove() {
  if (Cmd.ParamCount > 3) Fail(kFailTooManyParams);
  if (Cmd.ParamCount == 3) CheckTrailingView(Cmd.Params[3]);
  if (Cmd.ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Cmd.Params[2], Op.ZipName);
  if (HasWildcards(Op.ZipName))
    RemoveAll();
  else
    RemoveOne();
}

// /C: copy the comment of one archive into another. The source is only
// read; the target's comment is replaced whatever it held.
#include "ops/copy.h"

#include "archive/openarchive.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "ops/opsupport.h"
#include "platform/console.h"

namespace {

void RefuseWildcards(const char* name) {
  if (HasWildcards(name)) Fail(kFailNoWildcards);
}

}  // namespace

void RunCopy() {
  if (ParamCount > 4) Fail(kFailTooManyParams);
  if (ParamCount == 4) CheckTrailingView(Params[4]);
  if (ParamCount == 2) Fail(kFailNoSecondZip);
  if (ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Params[2], ZipName);
  RefuseWildcards(ZipName);
  NameStr target;
  NormalizeArchiveName(Params[3], target);
  RefuseWildcards(target);

  ConsoleText("Lese Kommentar...");
  OpenArchive(kToRead);
  CheckMarkLine();
  LoadStoredComment(EndPos, NewTarget());
  if (FieldLen == 0) EndRun(FailureCode(kFailNoComment));
  if (TrailingView) {
    ShowAfterKey("Bitte eine Taste zum Anzeigen des Kommentars dr" UE "cken...", false, NewComment,
                 NewLen);
    ConsoleLineEnd();
  }
  CloseArchive();

  ConsoleText("Kopiere Kommentar...");
  CopyStr(ZipName, target);
  OpenArchive(kToChange);
  WriteComment(EndPos);
  CheckMarkLine();
  CloseArchive();
}

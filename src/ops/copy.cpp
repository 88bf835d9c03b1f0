// /C: copy the comment of one archive into another. The source is only
// read; the target's comment is replaced whatever it held.
#include "ops/copy.h"

#include "archive/commentfield.h"
#include "archive/openarchive.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/names.h"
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
  if (Cmd.ParamCount > 4) Fail(kFailTooManyParams);
  if (Cmd.ParamCount == 4) CheckTrailingView(Cmd.Params[4]);
  if (Cmd.ParamCount == 2) Fail(kFailNoSecondZip);
  if (Cmd.ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Cmd.Params[2], Op.ZipName);
  RefuseWildcards(Op.ZipName);
  NameStr target;
  NormalizeArchiveName(Cmd.Params[3], target);
  RefuseWildcards(target);

  ConsoleText("Lese Kommentar...");
  OpenArchive(kToRead);
  CheckMarkLine();
  LoadStoredComment(Zip.EndPos, NewTarget());
  if (Comments.FieldLen == 0) EndRun(FailureCode(kFailNoComment));
  // A source comment that holds the end record's signature reads like any
  // other, but goes into no archive: refused before it is shown and before
  // the target is opened.
  if (HoldsEndSignature(Comments.NewComment, Comments.NewLen)) Fail(kFailEndInComment);
  if (Op.TrailingView) {
    ShowAfterKey("Bitte eine Taste zum Anzeigen des Kommentars dr" UE "cken...", false,
                 Comments.NewComment, Comments.NewLen);
    ConsoleLineEnd();
  }
  CloseArchive();

  ConsoleText("Kopiere Kommentar...");
  CopyStr(Op.ZipName, target);
  OpenArchive(kToChange);
  WriteComment(Zip.EndPos);
  CheckMarkLine();
  CloseArchive();
}

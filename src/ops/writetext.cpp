// Without an option: set the comment of one archive, or of every matching
// archive, to the contents of a text file; a trailing /V shows each old
// comment first.
#include "ops/writetext.h"

#include "archive/commentfield.h"
#include "archive/openarchive.h"
#include "frontend/failures.h"
#include "frontend/names.h"
#include "frontend/runstate.h"
#include "ops/opsupport.h"
#include "platform/asciicase.h"
#include "platform/console.h"
#include "transfer/textfile.h"

namespace {

void WriteOne() {
  if (Op.TrailingView) {
    ConsoleText("Lese bestehenden Kommentar...");
    ConsoleLineEnd();
  } else {
    ConsoleText("Schreibe Kommentar...");
  }
  OpenArchive(kToChange);
  LoadTextComment();
  if (Op.TrailingView) {
    ShowOldComment();
    ConsoleLineEnd();
    ConsoleText("Schreibe neuen Kommentar.");
    ConsoleLineEnd();
  } else {
    CheckMarkLine();
  }
  WriteComment(Zip.EndPos);
  CloseArchive();
}

// One archive of a wildcard run.
void WriteMatch(void* /*context*/) {
  if (Op.TrailingView) {
    ConsoleLineEnd();
    NamedText("Lese Kommentar aus ", Wild.MatchName, ".");
    ConsoleLineEnd();
  } else {
    NamedText("Schreibe Kommentar in ", Wild.MatchName, "...");
  }
  OpenArchive(kToChange);
  if (Op.TrailingView) {
    ShowOldComment();
    ConsoleText("Schreibe neuen Kommentar...");
  }
  WriteComment(Zip.EndPos);
  CheckMarkLine();
  CloseArchive();
}

void WriteAll() {
  PathParts pattern;
  StartWildcardRun(&pattern, kFailNoMatches);
  LoadTextComment();
  PatternText("Bearbeite die Files ", pattern, ".");
  ConsoleLineEnd();
  ForEachMatch(WriteMatch, nullptr);
  ConsoleLineEnd();
  ConsoleText("Keine weiteren Dateien gefunden!");
  ConsoleLineEnd();
}

}  // namespace

void RunWriteFromText() {
  if (Cmd.ParamCount == 3) CheckTrailingView(Cmd.Params[3]);
  if (Cmd.ParamCount > 3) Fail(kFailTooManyParams);
  if (Cmd.ParamCount == 1) Fail(kFailNoText);
  NormalizeArchiveName(Cmd.Params[1], Op.ZipName);
  CopyStr(Op.TextName, Cmd.Params[2]);
  if (HasWildcards(Op.TextName)) Fail(kFailTextWildcards);
  // Names that differ only in case may well name one file.
  if (SameIgnoringCase(Op.TextName, Op.ZipName)) Fail(kFailSelfCopy);
  if (HasWildcards(Op.ZipName))
    WriteAll();
  else
    WriteOne();
}

// Without an option: set the comment of one archive, or of every matching
// archive, to the contents of a text file; a trailing /V shows each old
// comment first.
#include "ops/writetext.h"

#include "archive/openarchive.h"
#include "frontend/failures.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "frontend/wildcards.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/pathcase.h"
#include "transfer/textfile.h"

namespace {

void WriteOne() {
  if (TrailingView) {
    ConsoleText("Lese bestehenden Kommentar...");
    ConsoleLineEnd();
  } else {
    ConsoleText("Schreibe Kommentar...");
  }
  OpenArchive(kToChange);
  LoadTextComment();
  if (TrailingView) {
    ShowOldComment();
    ConsoleLineEnd();
    ConsoleText("Schreibe neuen Kommentar.");
    ConsoleLineEnd();
  } else {
    CheckMarkLine();
  }
  WriteComment(EndPos);
  CloseArchive();
}

void WriteAll() {
  PathParts pattern;
  StartWildcardRun(&pattern, kFailNoMatches);
  LoadTextComment();
  PatternText("Bearbeite die Files ", pattern, ".");
  ConsoleLineEnd();
  while (MatchStatus == 0) {
    SetMatchPath();
    if (TrailingView) {
      ConsoleLineEnd();
      NamedText("Lese Kommentar aus ", MatchName, ".");
      ConsoleLineEnd();
    } else {
      NamedText("Schreibe Kommentar in ", MatchName, "...");
    }
    OpenArchive(kToChange);
    if (TrailingView) {
      ShowOldComment();
      ConsoleText("Schreibe neuen Kommentar...");
    }
    WriteComment(EndPos);
    CheckMarkLine();
    CloseArchive();
    FindNextMatch();
  }
  ConsoleLineEnd();
  ConsoleText("Keine weiteren Dateien gefunden!");
  ConsoleLineEnd();
}

}  // namespace

void RunWriteFromText() {
  if (ParamCount == 3) CheckTrailingView(Params[3]);
  if (ParamCount > 3) Fail(kFailTooManyParams);
  if (ParamCount == 1) Fail(kFailNoText);
  NormalizeArchiveName(Params[1], ZipName);
  CopyStr(TextName, Params[2]);
  if (HasWildcards(TextName)) Fail(kFailTextWildcards);
  // Names that differ only in case may well name one file.
  if (SameIgnoringCase(TextName, ZipName)) Fail(kFailSelfCopy);
  if (HasWildcards(ZipName))
    WriteAll();
  else
    WriteOne();
}

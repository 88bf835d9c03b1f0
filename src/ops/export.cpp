// /W: write the comment of one archive, or of every matching archive, into
// a .ANS file named after the archive in the current directory (or into a
// file named on the command line, for a single archive).
#include "ops/export.h"

#include <string.h>

#include "archive/openarchive.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/options.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "frontend/wildcards.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/dirindex.h"
#include "platform/pathcase.h"
#include "transfer/textfile.h"

namespace {

const char* const kShowPrompt = "Bitte eine Taste zum Anzeigen des Kommentars dr" UE "cken...";

// Shows the comment when asked to, announces the export under `shown` and
// writes it into Op.OutName.
void ShowAndSave(const char* announce, const char* shown) {
  if (Op.TrailingView) {
    ShowAfterKey(kShowPrompt, false, Comments.StoredComment, Comments.StoredLen);
    ConsoleLineEnd();
  }
  NamedText(announce, shown, "!");
  ConsoleLineEnd();
  SaveCommentFile(Op.OutName);
}

}  // namespace

// The export name of an archive: its whole name part and `ext`, so that
// archives whose names differ only late still export into files of their own.
void ExportNameOf(const char* archive, const char* ext, char* out) {
  PathParts parts;
  SplitPath(archive, &parts);
  CopyStr(out, parts.name);
  AppendStr(out, ext);
}

namespace {

// The archive and export names of the current match.
void SetEntryNames() {
  SetMatchPath();
  ExportNameOf(Op.ZipName, ".ANS", Op.OutName);
}

void ExportAll() {
  if (Op.ExplicitOutName) {
    Fail(kFailOneExportFile);
  }
  // Every export goes into the current directory: its .ANS names are looked
  // up in one reading of it, not in one per archive.
  DirIndexFor("", "*.ANS");
  PathParts pattern;
  StartWildcardRun(&pattern, kFailNoExportMatches);
  PatternText("Schreibe die Kommentare der Files ", pattern, " in Textdateien.");
  ConsoleLineEnd();
  while (Wild.MatchStatus == 0) {
    SetEntryNames();
    ConsoleLineEnd();
    NamedText("Lese Datei ", Wild.MatchName, "...");
    OpenArchive(kToRead);
    CheckMarkLine();
    LoadStoredComment(Zip.EndPos, StoredTarget());
    if (Comments.FieldLen > 0) ShowAndSave("Schreibe Kommentar in Textdatei ", Op.OutName);
    CloseArchive();
    FindNextMatch();
  }
  ConsoleText("Keine weiteren Dateien gefunden!");
  ConsoleLineEnd();
}

}  // namespace

// Sets Op.OutName for a name of the command line (or a single archive's name
// part with .ANS): an existing file that the name finds by the case rule
// keeps its spelling and is replaced; a new file gets its last component
// upper-cased, as the program's own names are (foo gives FOO.ANS).
void SetNewFileName(const char* name) {
  if (!FitsPath(name)) {
    CopyStr(Op.OutName, name);  // too long: creating it fails, as it must
    return;
  }
  if (ResolveExisting(name, Op.OutName)) return;
  char* last = strrchr(Op.OutName, '/');
  last = last ? last + 1 : Op.OutName;
  UpperStr(last, last);
}

namespace {

// A single archive's export into the file `given` (the third parameter, or
// the archive's name part with .ANS), announced under the name as shown.
void ExportOne(const char* given) {
  SetNewFileName(given);
  NameStr shown;
  ShownName(given, shown);
  ConsoleText("Lese Kommentar...");
  OpenArchive(kToRead);
  CheckMarkLine();
  LoadStoredComment(Zip.EndPos, StoredTarget());
  if (Comments.FieldLen == 0) EndRun(FailureCode(kFailNoComment));
  ShowAndSave("Schreibe Kommentar in Textfile ", shown);
  CloseArchive();
}

// The third parameter: a trailing /V, or the name of the export file.
void TakeThirdParam() {
  if (!IsOption(Cmd.Params[3])) {
    Op.ExplicitOutName = true;
  } else if (OptionLetter(Cmd.Params[3]) != 'V') {
    Fail(kFailTrailingOption);
  } else {
    Op.TrailingView = true;
  }
}

}  // namespace

void RunExport() {
  if (Cmd.ParamCount > 4) Fail(kFailTooManyParams);
  if (Cmd.ParamCount == 4) CheckTrailingView(Cmd.Params[4]);
  if (Cmd.ParamCount == 1) Fail(kFailNoArchive);
  NormalizeArchiveName(Cmd.Params[2], Op.ZipName);
  NameStr ansName;
  ExportNameOf(Op.ZipName, ".ANS", ansName);
  if (Cmd.ParamCount >= 3) TakeThirdParam();
  // A wildcard run names each export after its archive; a pattern names no file.
  if (HasWildcards(Op.ZipName))
    ExportAll();
  else
    ExportOne(Op.ExplicitOutName ? Cmd.Params[3] : ansName);
}

// /W: write the comment of one archive, or of every matching archive, into
// a .ANS file named after the archive in the current directory (or into a
// file named on the command line, for a single archive).
#include "ops/export.h"

#include "frontend/failures.h"
#include "frontend/names.h"
#include "frontend/options.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "ops/opsupport.h"
#include "platform/console.h"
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

// The announcements of a single export and of one in a wildcard run.
void SaveNamed(const char* shown) {
  ShowAndSave("Schreibe Kommentar in Textfile ", shown);
}

void SaveMatchNamed(const char* shown) {
  ShowAndSave("Schreibe Kommentar in Textdatei ", shown);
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
    SaveEachMatch(".ANS", " in Textdateien.", SaveMatchNamed);
  else
    SaveOne(Op.ExplicitOutName ? Cmd.Params[3] : ansName, SaveNamed);
}

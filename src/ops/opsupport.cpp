// Shared pieces of the operations; see opsupport.h.
#include "ops/opsupport.h"

#include "archive/openarchive.h"
#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/options.h"
#include "frontend/places.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "frontend/wildcards.h"
#include "platform/console.h"
#include "platform/dirindex.h"
#include "platform/errors.h"
#include "transfer/textfile.h"

CommentTarget StoredTarget() {
  return {Comments.StoredComment, &Comments.StoredLen};
}

// /C loads its source through this target, so the comment already lies in the buffer meant for
// writing when the second archive is opened.
CommentTarget NewTarget() {
  return {Comments.NewComment, &Comments.NewLen};
}

void CheckTrailingView(const char* param) {
  // IsOption has to run first: it establishes that there is exactly one character after the "/",
  // which OptionLetter reads unchecked. "/v" passes as V, while a path such as "/srv/a.zip" ends
  // here as a trailing parameter.
  if (!IsOption(param)) Fail(kFailTrailingParam);
  if (OptionLetter(param) != 'V') Fail(kFailTrailingOption);
  Op.TrailingView = true;
}

void CheckMarkLine() {
  ConsoleText(CHECK_MARK);
  ConsoleLineEnd();
}

void NamedText(const char* before, const char* name, const char* after) {
  ConsoleText(before);
  ConsoleName(name);
  ConsoleText(after);
}

void ShowAfterKey(const char* prompt, bool endLine, const unsigned char* buffer, unsigned len,
                  void (*show)(const unsigned char*, unsigned)) {
  ConsoleText(prompt);
  if (endLine) ConsoleLineEnd();
  // The wait comes before the clearing, so that the prompt and the lines above it stay readable
  // until a key is pressed.
  ConsoleWaitKey();
  ConsoleClear();
  show(buffer, len);
}

void ShowOldComment() {
  LoadStoredComment(Zip.EndPos, StoredTarget());
  // The test is on the length field, not on StoredLen, which may exceed kCommentMax to say that
  // the buffer holds no valid bytes; such a value is handed to the show function as it is.
  if (Comments.FieldLen > 0)
    ShowAfterKey("Bitte eine Taste zum Anzeigen des alten Kommentars dr" UE "cken...", false,
                 Comments.StoredComment, Comments.StoredLen);
}

void StartWildcardRun(PathParts* parts, Failure noMatch) {
  Op.BatchMode = true;
  // The pattern is split now because ForEachMatch overwrites Op.ZipName with the path of each
  // match; headers written later rely on `parts`.
  SplitPath(Op.ZipName, parts);
  FindFirstMatch(Op.ZipName);
  // A listing cut short by a full memory is no proof that nothing matched.
  if (Wild.MatchStatus == kErrNoMemory) RuntimeError(kErrNoMemory, kAtWildcardList);
  if (Wild.MatchStatus != 0) Fail(noMatch);
}

void ForEachMatch(void (*step)(void* context), void* context) {
  while (Wild.MatchStatus == 0) {
    SetMatchPath();
    step(context);
    // There is only one running search, kept in Wild. A step must not start another one, since
    // FindFirstMatch would abandon this walk.
    FindNextMatch();
  }
}

void SaveOne(const char* given, void (*save)(const char* shown)) {
  // `save` receives only the name to announce; the name to write to reaches it through Op.OutName,
  // which therefore has to be set before the call.
  CopyStr(Op.OutName, given);
  ConsoleText("Lese Kommentar...");
  OpenArchive(kToRead);
  CheckMarkLine();
  LoadStoredComment(Zip.EndPos, StoredTarget());
  if (Comments.FieldLen == 0) EndRun(FailureCode(kFailNoComment));
  NameStr shown;
  SavedName(given, shown);
  save(shown);
  CloseArchive();
}

namespace {

// What SaveEachMatch hands each step of its walk: the extension and the writer.
struct SaveContext {
  const char* ext;
  void (*save)(const char* shown);
};

// One archive of SaveEachMatch's run, saved under its own name.
void SaveMatch(void* context) {
  const SaveContext& run = *static_cast<const SaveContext*>(context);
  // Op.ZipName already holds this match's path, set by ForEachMatch just before the step.
  ExportNameOf(Op.ZipName, run.ext, Op.OutName);
  ConsoleLineEnd();
  NamedText("Lese Datei ", Wild.MatchName, "...");
  OpenArchive(kToRead);
  CheckMarkLine();
  LoadStoredComment(Zip.EndPos, StoredTarget());
  // An archive without a comment is closed and passed over and the walk goes on, whereas SaveOne
  // ends the run in that case.
  if (Comments.FieldLen > 0) {
    NameStr shown;
    SavedName(Op.OutName, shown);
    run.save(shown);
  }
  CloseArchive();
}

}  // namespace

void SaveEachMatch(const char* ext, const char* kind, void (*save)(const char* shown)) {
  // A single given name cannot serve several archives, so this is refused before any search
  // starts.
  if (Op.ExplicitOutName) Fail(kFailOneExportFile);
  // Every file goes into the current directory: its names are looked up in
  // one reading of it, not in one per archive.
  NameStr filter = "*";
  // For ".ANS" the filter becomes "*.ANS".
  AppendStr(filter, ext);
  DirIndexFor("", filter);
  PathParts pattern;
  // This fills `pattern` and ends the run when nothing matches, so the header below appears only
  // if there is work to do.
  StartWildcardRun(&pattern, kFailNoExportMatches);
  PatternText("Schreibe die Kommentare der Files ", pattern, kind);
  ConsoleLineEnd();
  // The context may live on the stack, because ForEachMatch uses it only until it returns.
  SaveContext run{ext, save};
  ForEachMatch(SaveMatch, &run);
  ConsoleText("Keine weiteren Dateien gefunden!");
  ConsoleLineEnd();
}

void PatternText(const char* before, const PathParts& parts, const char* after) {
  ConsoleText(before);
  // One buffer serves both parts, so the name must be written out before the extension replaces
  // it. The directory part of the pattern is not shown.
  NameStr upper;
  UpperStr(parts.name, upper);
  ConsoleName(upper);
  UpperStr(parts.ext, upper);
  ConsoleName(upper);
  ConsoleText(after);
}

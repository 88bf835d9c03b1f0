// Shared pieces of the operations; see opsupport.h.
#include "ops/opsupport.h"

#include "frontend/endrun.h"
#include "frontend/options.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "frontend/wildcards.h"
#include "platform/console.h"
#include "transfer/showcomment.h"

const char* const kTooManyParams = "Fehler: Zu viele Parameter angegeben!";
const char* const kNoArchive = "Fehler: ZIP-File nicht angegeben!";
const char* const kNoMatches = "Fehler: Keine entsprechenden Dateien gefunden!";

CommentTarget StoredTarget() {
  return {StoredComment, &StoredLen};
}

CommentTarget NewTarget() {
  return {NewComment, &NewLen};
}

void CheckTrailingView(const char* param) {
  if (!IsOption(param)) Fail("Fehler: Nachgestellter Parameter ung" UE "ltig!", 24);
  if (OptionLetter(param) != 'V') Fail("Fehler: Nachgestellte Option ung" UE "ltig!", 25);
  TrailingView = true;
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
  ConsoleWaitKey();
  ConsoleClear();
  show(buffer, len);
}

void ShowOldComment() {
  LoadStoredComment(EndPos, StoredTarget());
  if (FieldLen > 0)
    ShowAfterKey("Bitte eine Taste zum Anzeigen des alten Kommentars dr" UE "cken...", false,
                 StoredComment, StoredLen);
}

void StartWildcardRun(PathParts* parts, const char* noMatch, int noMatchCode) {
  BatchMode = true;
  SplitPath(ZipName, parts);
  FindFirstMatch(ZipName);
  if (MatchStatus != 0) Fail(noMatch, noMatchCode);
}

void PatternText(const char* before, const PathParts& parts, const char* after) {
  ConsoleText(before);
  NameStr upper;
  UpperStr(parts.name, upper);
  ConsoleName(upper);
  UpperStr(parts.ext, upper);
  ConsoleName(upper);
  ConsoleText(after);
}

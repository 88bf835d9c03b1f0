// What the five operations share: their common messages, the trailing /V,
// the check-mark line, the comment screen and the header of a wildcard run.
#pragma once

#include "archive/commentfield.h"
#include "frontend/names.h"
#include "transfer/showcomment.h"

extern const char* const kTooManyParams;  // "Fehler: Zu viele Parameter angegeben!" (22)
extern const char* const kNoArchive;      // "Fehler: ZIP-File nicht angegeben!" (23)
extern const char* const kNoMatches;      // "Fehler: Keine entsprechenden Dateien gefunden!"

// The two comment buffers as targets of LoadStoredComment.
CommentTarget StoredTarget();
CommentTarget NewTarget();

// Judges a trailing parameter: not an option ends the run with code 24, a
// letter other than V with 25 (IsOption itself may end it with 20 or 21);
// /V sets TrailingView.
void CheckTrailingView(const char* param);

// Writes the CP437 check mark and ends the line.
void CheckMarkLine();

// Writes `before`, the name and `after`.
void NamedText(const char* before, const char* name, const char* after);

// Writes `prompt` (ending the line when `endLine`), waits for a key, clears
// the screen and shows the comment of `buffer` from its top left corner
// through `show` (byte for byte, or as ANSI art).
void ShowAfterKey(const char* prompt, bool endLine, const unsigned char* buffer, unsigned len,
                  void (*show)(const unsigned char*, unsigned) = ShowComment);

// Reads the old comment into StoredComment and, when there is one, shows it
// after the key prompt for the old comment (left open on its line).
void ShowOldComment();

// Starts the wildcard run over the pattern ZipName: sets BatchMode, splits
// the pattern into `parts` and finds the first match; ends the run with
// `noMatch` and `noMatchCode` when nothing matches.
void StartWildcardRun(PathParts* parts, const char* noMatch, int noMatchCode);

// Writes `before`, the pattern's name and extension parts upper-cased (the
// case of a pattern never matters), and `after`.
void PatternText(const char* before, const PathParts& parts, const char* after);

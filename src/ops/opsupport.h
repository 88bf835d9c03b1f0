// What the operations share: the trailing /V, the check-mark line, the
// comment screen, the start, header and walk of a wildcard run, and the runs
// of the operations that write each comment into a file.
#pragma once

#include "archive/commentfield.h"
#include "frontend/failures.h"
#include "frontend/names.h"
#include "transfer/showcomment.h"

// The two comment buffers as targets of LoadStoredComment.
CommentTarget StoredTarget();
CommentTarget NewTarget();

// Judges a trailing parameter: not an option ends the run with
// kFailTrailingParam, a letter other than V with kFailTrailingOption
// (IsOption itself may end it with kFailOptionTooLong or kFailNoOptionLetter);
// /V sets Op.TrailingView.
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

// Reads the old comment into Comments.StoredComment and, when there is one, shows it
// after the key prompt for the old comment (left open on its line).
void ShowOldComment();

// Starts the wildcard run over the pattern Op.ZipName: sets Op.BatchMode, splits
// the pattern into `parts` and finds the first match; ends the run with
// the failure `noMatch` when nothing matches.
void StartWildcardRun(PathParts* parts, Failure noMatch);

// The walk over the matches of the wildcard run StartWildcardRun started:
// for each match, in the listing's order, sets Op.ZipName to its path
// (SetMatchPath) and calls `step` with `context` (the caller's own data for
// the step, or null), then takes the next match, until none is left. The step does all the checks
// and output of its one archive, in its operation's own order. A step that ends the run (Fail,
// RuntimeError, EndRun) ends the walk with it: the matches after it are never touched. One that
// only reports a failure (ShowFailure) and returns lets the walk go on.
void ForEachMatch(void (*step)(void* context), void* context);

// The single-archive run of an operation that writes the comment into a file
// (/W, /P): reads the comment of Op.ZipName and hands it to `save`, which
// writes it into Op.OutName (set to `given`, the name as typed: a new file
// gets that spelling, an existing one found by the case rule keeps its own)
// and announces it under `shown`, the name the file takes (SavedName). No comment ends the
// run with the code of kFailNoComment.
void SaveOne(const char* given, void (*save)(const char* shown));

// The wildcard run of such an operation: each file goes into the current
// directory, named after its archive with `ext` (".ANS"). Refuses a file
// named on the command line (kFailOneExportFile), writes the header (its end
// `kind`: " in Textdateien."), and for each match reads its comment and, when
// it has one, sets Op.OutName and calls `save` with the name the file takes
// (SavedName); then ends with
// the line that no more files were found.
void SaveEachMatch(const char* ext, const char* kind, void (*save)(const char* shown));

// Writes `before`, the pattern's name and extension parts upper-cased (the
// case of a pattern never matters), and `after`.
void PatternText(const char* before, const PathParts& parts, const char* after);

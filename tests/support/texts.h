// The console texts the C++ tests expect, spelled once on the test side, in
// UTF-8 as the tests write them (Cp437 and Lines in runner.h give the bytes a
// run writes). The program spells them in its own table; the tests keep this
// copy so that a changed text fails them. The case files in tests/cases
// spell the texts they expect as data of their own.
#pragma once

#include <string>

namespace Text {

// A single /V run: the line before the search, the prompt before the
// comment, the prompt at the end.
inline const std::string kReadingFile = "Ich lese die Datei, einen Moment.";
inline const std::string kShowPrompt =
    "Bitte eine Taste zum Anzeigen des Comment-Screens drücken...";
inline const std::string kEndPrompt = "...Tastendruck beendet das Programm!";
// The prompt before an old comment shown by a trailing /V.
inline const std::string kOldPrompt =
    "Bitte eine Taste zum Anzeigen des alten Kommentars drücken...";

// Failures of the archive and of the text and export files.
inline const std::string kNoArchive = "Fehler: Die Zip-Datei wurde nicht gefunden!";
inline const std::string kNotAnArchive =
    "Fehler: Datei ist kein ZIP-File bzw. die Datenstruktur wurde zerstört!";
inline const std::string kBadStructure = "Fehler: Falsche Datenstruktur. Bitte DIZARI benutzen!";
inline const std::string kCommentTooBig = "Fehler: Gespeicherter Kommentar zu groß!";
inline const std::string kNoTextFile = "Fehler: Die Textdatei konnte nicht gefunden werden!";
inline const std::string kNotCreated = "Fehler: Datei konnte nicht korrekt angelegt werden!";

}  // namespace Text

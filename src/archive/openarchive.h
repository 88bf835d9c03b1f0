// Opening an archive: the handle, the signature test and the end record.
#pragma once

// True when Zip.ZipFile begins with the local-file-header signature 50 4B 03 04.
// A file shorter than four bytes ends the run with runtime error 100.
bool IsZipArchive();

// What an operation does with the archive it opens.
enum ArchiveUse { kToRead, kToChange };

// Opens Op.ZipName as Zip.ZipFile, checks that it is an archive (IsArchive:
// its signature, or an end record whose central directory is there, as for
// a self-extracting or an empty archive) and sets Zip.EndPos: read-only for
// kToRead, for reading and writing for kToChange. Every failure ends the run
// with its failure (kFailNoZip, kFailNotZip, kFailNoEndRecord); kToChange
// also refuses with kFailNoEndRecord an end that is unsure (EndIsUnsure)
// and a file that does not begin with the local-header signature and has
// bytes behind the comment (BytesBehindComment), before anything is written.
// A change that a kill or a power cut interrupted is undone: the archive is
// read as it was before that change, and nothing is written (kToChange
// writes that old end back with its own change: WriteComment,
// RemoveComment). The archive is locked from here until
// CloseArchive (or the end of the run): shared kToRead, exclusive kToChange;
// a run that finds it locked against it waits for the other run to close it,
// and then reads what that run left.
void OpenArchive(ArchiveUse use);

// Closes Zip.ZipFile; a failing close ends the run with a runtime error.
void CloseArchive();

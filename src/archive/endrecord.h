// Finding the end-of-central-directory record (the end record).
#pragma once

#include <stdint.h>

#include "platform/file.h"

// Reads the last 22 + 65535 bytes of the archive open as Zip.ZipFile into End.Tail
// (its size into End.ArchiveSize, both from that handle, never by name again),
// and returns the offset of the chosen end-record signature + 4, or 0 when
// there is none (also when the size cannot be had). A failing read ends the
// run with the internal failure's two "***" lines and runtime error 10.
//
// The end record is searched backward from the end of the file: the record
// nearest the end whose central directory ends exactly where the record
// begins (or, for ZIP64, that has its locator right before it) is taken,
// unless another archive was appended behind its comment (cat a.zip b.zip),
// whose record is then taken; failing that, the nearest whose central
// directory ends at or before it. So neither member data nor a comment that
// holds the signature bytes, nor a signature across a 64 KiB boundary,
// misleads the search, and only this window is read whatever the archive's
// size. A record that the end of the file cuts off is taken like any other
// (RecordCutBeforeField tells it apart). Archives joined behind the exact
// record count also with a ZIP64 end record and locator between their
// central directory and their record (as zip writes to a pipe), and an
// empty archive's record right behind the exact record's comment.
int64_t FindEndRecord();

// True when the end of the file open now cuts off the record found at
// `endPos` before the end of its length field: a read cannot read that
// field, a change writes it (and the fields before it) anew.
bool RecordCutBeforeField(int64_t endPos);

// Whether the file open as `fd` (any file, read from its start and its end
// only, positioned reads, nothing written) is a ZIP archive: it begins with
// the local-file-header signature, or the search above finds an end record
// in it (an empty 22-byte archive and a self-extracting one included) that
// the end of the file does not cut off before its central directory's
// fields: a text that merely ends in the signature's four bytes is none.
// Returns 0 with *archive set, or the error number of a failed read (with
// *archive true: a file that cannot be read is taken for an archive).
int FileHoldsArchive(FileHandle fd, bool* archive);

// The judge of an existing file that a new file of the program (an export)
// is to replace (newfile.h): every file but a ZIP archive by the rule of
// FileHoldsArchive, the archive the comment came from included. Returns 0
// with *may set, or the error number of a failed read (*may false).
int MayReplaceWithNewFile(FileHandle fd, bool* may);

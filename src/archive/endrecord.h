// Finding the end-of-central-directory record (the end record).
#pragma once

#include <stdint.h>

#include "platform/file.h"

// What the end-record search makes of a file's end.
enum EndFound {
  kEndReal,        // the last record whose central directory is there
  kEndRealUnsure,  // that, but a record stands behind its comment (a change is refused)
  kEndGuessed,     // none such: the one record that may be the end, as below
  kEndUnsure,      // none such, and more than one that may be (a change is refused)
  kEndNone,        // no record at all
};

// Reads the last 65536 + 22 bytes of the archive open as Zip.ZipFile into End.Tail
// (its size into End.ArchiveSize, both from that handle, never by name again),
// and returns the offset of the chosen end-record signature + 4 with *found
// telling how sure the choice is, or 0 with kEndNone when there is none
// (also when the size cannot be had). A failing read ends the run with the
// internal failure's two "***" lines and runtime error 10.
//
// The record taken is the one unzip and zipfile take: the last one in the
// window whose central directory is there. That directory ends right where
// the record begins (or, for ZIP64, where its 56-byte ZIP64 end record stands
// before the locator right before the record), whatever its offset field
// says (the readers take it from there and only count the bytes in front of
// the archive by that field); and its entries, walked one by one, each begin with
// the central-directory signature and fill it exactly. A directory that
// begins before the window has the signature at its start read (one
// positioned read of four bytes from the same handle), its entries are not
// walked. A record of an empty directory (no entries) counts only where it
// does not stand inside the comment of the last record before it that
// counts: zeros in a comment or in member data are no archive, an empty
// archive joined behind another is. So neither member data nor a comment
// holding the signature or a copy of a record misleads the search, while an
// archive joined inside another's comment (its length set past it) is found.
// The readers take the last signature of all, though: where a whole record
// (22 bytes) stands at or behind the end of the comment of the one taken, a
// record whose central directory is not there (a last archive with a
// signature block or padding before its end record, or a wrong length in
// one of its entries), they take that one, so the end is unsure
// (kEndRealUnsure). Inside the comment they take the last one too: where
// they find a directory for it (right before it, or where its offset field
// says) or an empty archive in it, the end is unsure as well; other
// signatures inside the comment are passed over.
// Failing such a record (kEndGuessed, kEndUnsure): the nearest the end whose
// central directory ends at or before it, failing that one that the end of
// the file cuts off before it says where its central directory ends; where
// a signature stands behind the record so chosen, the file's end is unsure.
// A record that the end of the file cuts off is taken like any other
// (RecordCutBeforeField tells it apart).
int64_t FindEndRecord(EndFound* found);

// The one rule of what is a ZIP archive: a file that begins with the local-
// file-header signature (`beginsLikeArchive`), or one whose end the search
// finds as a record whose central directory is there (an empty archive, a
// self-extracting one).
bool IsArchive(bool beginsLikeArchive, EndFound found);

// True when the search could not tell which end the file has (kEndUnsure,
// kEndRealUnsure): a change is refused, a read shows the record taken.
bool EndIsUnsure(EndFound found);

// True when the file open now (End, as the search read it or as an
// interrupted change is undone) has bytes behind the comment of the record
// found at `endPos`. A change cuts them; in a file that does not begin like
// an archive they may be the rest of some other kind of file.
bool BytesBehindComment(int64_t endPos);

// True when the end of the file open now cuts off the record found at
// `endPos` before the end of its length field: a read cannot read that
// field, a change writes it (and the fields before it) anew.
bool RecordCutBeforeField(int64_t endPos);

// True when the first four bytes of a file, `first`, are the local-file-
// header signature every archive begins with.
bool BeginsLikeArchive(const unsigned char* first);

// Whether the file open as `fd` (any file, read from its start and its end
// only, positioned reads, nothing written) is a ZIP archive by IsArchive.
// Returns 0 with *archive set, or the error number of a failed read (with
// *archive true: a file that cannot be read is taken for an archive).
int FileHoldsArchive(FileHandle fd, bool* archive);

// The judge of an existing file that a new file of the program (an export)
// is to replace (newfile.h): every file but a ZIP archive by the rule of
// FileHoldsArchive, the archive the comment came from included. Returns 0
// with *may set, or the error number of a failed read (*may false).
int MayReplaceWithNewFile(FileHandle fd, bool* may);

// The comment field of the end record: its 16-bit length and its bytes.
//
// All four operations work on the archive open as Zip.ZipFile at the end record
// `endPos` (the signature's offset + 4): the length field is at endPos + 16,
// the comment at endPos + 18, and the comment is the last thing in the file.
// What a new comment may not hold is told here too (HoldsEndSignature).
#pragma once

#include <stdint.h>

// One of the two comment buffers with its length.
struct CommentTarget {
  unsigned char* bytes;
  unsigned* len;
};

// The comment length field, low byte first, as the end-record search read
// it into End.Tail; the field must lie within the file (RecordCutBeforeField).
unsigned ReadFieldLen(int64_t endPos);

// Sets Comments.FieldLen and *target.len to the length field and copies the comment
// into target.bytes from End.Tail, which the end-record search filled; a
// length field or a comment that runs past the end of the file ends the run
// with runtime error 100. An empty comment writes the
// text of kFailNoComment and returns; one above 8192 bytes ends the run with
// kFailStoredTooBig, or, in a wildcard run, writes its text and returns with
// nothing read.
void LoadStoredComment(int64_t endPos, CommentTarget target);

// Makes the Comments.NewLen bytes of Comments.NewComment the archive's comment and cuts the
// file behind them. The archive holds the old comment or the new one at
// every instant; a failure puts the old one back and ends the run with a
// runtime error (101 for a full disk). Returns only once the new comment is
// on the medium. The console is written out first; one that fails ends the
// run before anything changes. The old end of an interrupted change that
// OpenArchive found is put back next (PutBackInterruptedChange), once the
// file-size limit and the disk have been found to take the whole change, so
// every check a change makes before this call leaves the file untouched,
// and so does a change that fails on the limit or a full disk. A
// record that the end of the file cuts off before the end of its length
// field is completed first (its missing bytes zero), since the field is
// written, never read.
void WriteComment(int64_t endPos);

// Removes the comment (and anything behind it): length 0, file cut behind
// the length field, flushed to the medium, with the same guarantees (a cut
// record completed first, as for WriteComment).
void RemoveComment(int64_t endPos);

// True when the `len` bytes at `comment` hold the end record's signature
// PK 05 06. ZIP readers look for the last one in an archive's end, so such
// a comment, once written, would make them take the bytes behind the
// signature for the archive's end: another archive's members, a fragment's
// numbers. (The length field in front of a comment of at most 8192 bytes
// cannot begin a signature that runs into the comment.)
bool HoldsEndSignature(const unsigned char* comment, unsigned len);

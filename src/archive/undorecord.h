// The undo record: how a change of the archive's end survives a kill or a
// power cut without a second file.
//
// The length field and the comment go to the file in one write. Linux copies
// a write page by page and may stop between two pages when the process is
// killed, and a power cut keeps or loses each sector of the disk on its own
// (many drives write 512 bytes at a time), so a write that crosses a 512-byte
// sector boundary can tear. Before such a write, the bytes it will cover
// are recorded behind everything either comment can occupy, at the very end
// of the file: a marker, the end-record position, the old size, the new
// comment's length, the old bytes, a checksum, and the marker again as the
// file's last bytes. The cut behind the new comment removes the record. A run
// that finds a complete record at the end of an archive it opens takes the
// archive as it was before the change: a reading run only reads it so, a
// changing run puts the old bytes and the old size back as the first step of
// its own write.
//
// The record is text apart from the old bytes, so it holds no ZIP signature
// of its own; it is honoured only when it is complete, its checksum holds and
// every number in it agrees with the archive (RecoverInterruptedChange).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Largest record: its fixed fields (80 bytes), the old length field and a
// full comment's worth of old bytes, and two bytes of padding.
constexpr size_t kUndoMax = 80 + 2 + 8192 + 2;

// True when a write of n bytes at `at` crosses a 512-byte sector boundary
// (and so every 4 KiB page boundary), so that a kill or a power cut can
// leave part of it on the file.
bool WriteCanTear(int64_t at, size_t n);

// The steps of putting an archive's old end back, in the order that keeps
// the undo record until the old bytes are on the medium.
enum PutBackStep { kPutOld, kSyncOld, kCutToOld, kSyncCut };

// Writes the n old bytes at `at`, flushes, cuts the file to `oldSize` and
// flushes again, stopping at the first failure: returns 0, or its error
// number with the step that failed in *failed.
int PutBackEnd(int64_t at, const unsigned char* old, size_t n, int64_t oldSize,
               PutBackStep* failed);

// Builds into `record` the record for changing the end of the archive open
// as Zip.ZipFile (end record at endPos, old end in End.Tail up to End.ArchiveSize) to the
// 2 + newLen bytes `field` (length field and comment). Sets *at to where the
// record goes: behind the old end and behind the new comment. Returns its
// length, or 0 when the record would push the end record out of the last
// 64 KiB that ZIP readers search (an old end of more than about 56 KiB).
// The caller makes sure that the offsets up to the record's end fit.
size_t BuildUndoRecord(int64_t endPos, const unsigned char* field, unsigned newLen,
                       unsigned char* record, int64_t* at);

// Called by OpenArchive right after the end-record search. If the archive
// open as Zip.ZipFile ends with a record that counts, End.Tail and
// End.ArchiveSize become the archive's end as it was before the interrupted
// change (the old end: the record's old bytes, the bytes the change did not
// cover, the old size), the end record stays the one found, and
// End.PutBackLen says how many of the old bytes the file still lacks. Nothing
// is written here: a read only reads the old end, and a change writes it
// back as the first step of its own write (PutBackInterruptedChange), once
// every check of the change has passed, so a change that fails leaves the
// file as it found it. Otherwise End.PutBackLen is 0.
//
// A record counts only where every number in it agrees with the archive: it
// names the end record found; the old comment fits inside the old size; its
// change is one that takes a record (WriteCanTear), and it stands where that
// change would have put it, holding the bytes its one write covers; the length field is the old
// one, the new one or a mix of their bytes; and no end-record signature stands behind the end
// record, neither in the archive as it is nor in the old end, so that every ZIP reader takes that
// end record in both, and putting the old end back never makes an archive they accept one they
// refuse.
void RecoverInterruptedChange();

// Writes the old end that RecoverInterruptedChange found back to the file:
// the old bytes, flushed, then the old size, flushed, with every signal that
// would end the process held meanwhile. A changing run calls it right before
// its own write, under its exclusive lock; a failing call ends the run with a
// runtime error, and the record stays for the next run. Does nothing when
// End.PutBackLen is 0.
void PutBackInterruptedChange();

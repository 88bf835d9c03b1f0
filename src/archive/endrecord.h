// Finding the end-of-central-directory record (the end record).
#pragma once

#include <stdint.h>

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
// size. A record that the end of the file cuts off before its length field
// ends the run with runtime error 100: that field cannot be read.
int64_t FindEndRecord();

// Showing a comment buffer on the console.
#pragma once

// How many bytes of a buffer whose length is `len` may be shown or written:
// `len` itself, or none when `len` is above the buffer's 8192 bytes (an
// oversized comment met in a wildcard run, of which nothing was read).
unsigned UsableLength(unsigned len);

// Writes bytes 0 to len - 1 of `buffer` at the cursor, byte for byte: BEL,
// BS, LF and CR act, every other byte is drawn as its CP437 glyph. The line
// is not ended behind the last byte.
void ShowComment(const unsigned char* buffer, unsigned len);

// Draws bytes 0 to len - 1 of `buffer` as ANSI art from the cursor on: the
// picture's rows, trailing blanks dropped, in the art's colours where the
// console writes colours, then the title, author and group of its SAUCE
// record, if set, in one line below. The last line is not ended.
void ShowArt(const unsigned char* buffer, unsigned len);

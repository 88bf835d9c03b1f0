// ANSI art: the coloured CP437 pictures of mailbox comments, drawn with
// escape sequences in 80-column editors, turned into a screen of cells as an
// art viewer draws them. Nothing here writes anywhere: the console draws the
// cells, in its own colour sequences, so no byte of a comment ever reaches
// the terminal as a control sequence.
#pragma once

#include "platform/console.h"

constexpr int kArtColumns = 80;          // the art editors' screen width
constexpr int kArtRowsMax = 1000;        // rows drawn at most; the art is cut below them
constexpr unsigned kArtBytesMax = 8192;  // bytes interpreted at most (the comment buffer)

// The picture of one comment, and what its SAUCE record says about it.
struct ArtScreen {
  ScreenCell cells[kArtRowsMax][kArtColumns];
  int rows;         // rows from the top that hold something drawn
  int blanked;      // rows from the top that belong to this picture (at least one)
  char title[36];   // SAUCE title, author and group: trailing blanks and NULs
  char author[21];  // dropped, empty when not set or when there is no record
  char group[21];
  bool ice;       // the record asks for iCE colours: SGR 5 is a bright background, not a blink
  int columns;    // the width a record of character art says it was drawn in; 0: not said
  char font[23];  // the font a record of character art names; empty when not said
};

// Draws `len` bytes of ANSI art (at most kArtBytesMax of them) on `screen`,
// which starts blank (light grey on black): its first `rows` rows, and the
// first row always, are the picture's; the rows below them may still hold an
// earlier picture's cells. A SAUCE record at the end and its
// comment block are not drawn; their fields go to title, author and group,
// and, for character art, to columns, ice and font.
// SGR 5 is the blink of the cells it draws, their colours kept, unless the
// record is one of character art with the iCE flag (TFlags bit 0): then it
// is a bright background, as iCE colours show it.
void RenderArt(const unsigned char* bytes, unsigned len, ArtScreen* screen);

// How many cells of `row` to write: up to the last one that shows something
// (a blank on a black background shows nothing).
int ArtRowLength(const ScreenCell* row);

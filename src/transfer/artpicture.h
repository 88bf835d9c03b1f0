// A comment as a PNG picture: the art that /A shows, drawn in the VGA font
// and colours by libansilove, in memory.
//
// The comment is read by the art interpreter (ansiart.h), so that the
// picture shows exactly the cells /A shows, with the same wrap, limits and
// SAUCE handling; libansilove only draws those cells, as the binary screen
// dump its loaders know (a glyph and a colour byte a cell), in the drawing
// module (pngdraw.h) that only /P loads. Of the SAUCE record it honours what
// libansilove knows: a narrower width and a font by its SAUCE name; iCE
// colours are the interpreter's, so a blinking cell is drawn in the colours
// /A gives it, as it shows while it is on. The PNG stays in the module's memory until the next
// picture or ReleaseArtPicture; nothing here writes a file.
#pragma once

#include <stddef.h>

// The PNG of the last DrawArtPicture.
struct ArtPicture {
  const unsigned char* png;
  size_t len;
  int columns;  // cells across (8 pixels each)
  int rows;     // cells down
};

// True when the drawing module loads (a build with libansilove, and the
// library installed).
bool PicturesAvailable();

// True when the program was built with a drawing module: a /P that cannot
// load it then lacks the module or may not trust it (platform/module.h).
bool PicturesBuilt();

// Draws the first 8192 bytes of `len` bytes of comment into a PNG in
// memory. Returns false, with nothing held, when libansilove has no memory
// for it (or the drawing module cannot be loaded: see PicturesAvailable).
bool DrawArtPicture(const unsigned char* comment, unsigned len, ArtPicture* picture);

// Frees the PNG of the last DrawArtPicture (nothing when none is held).
void ReleaseArtPicture();

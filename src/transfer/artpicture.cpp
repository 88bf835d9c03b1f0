// The comment's picture through libansilove; see artpicture.h.
#include "transfer/artpicture.h"

#include "platform/console.h"
#include "platform/module.h"
#include "transfer/ansiart.h"
#include "transfer/pngdraw.h"

namespace {

// The cells' colours are the art's (0 black, 1 red, ... 4 blue); a colour
// byte counts as the VGA does (1 blue, ... 4 red): bits 0 and 2 change place.
const unsigned char kVgaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ArtScreen Art;  // the art as /A reads it; too large for the stack
// The cells as libansilove reads a screen dump: glyph, then the colour byte
// (foreground low, background high), row after row.
unsigned char Dump[kArtRowsMax * kArtColumns * 2];
PngDrawFn DrawPng = nullptr;  // the drawing module's entry points, once loaded
PngFreeFn FreePng = nullptr;
bool Held = false;  // the module holds a PNG to free

bool LoadModule() {
  if (DrawPng == nullptr) {
    DrawPng = reinterpret_cast<PngDrawFn>(ModuleSymbol(kPngModule, kPngDrawSymbol));
    FreePng = reinterpret_cast<PngFreeFn>(ModuleSymbol(kPngModule, kPngFreeSymbol));
  }
  return DrawPng != nullptr && FreePng != nullptr;
}

// The rows that show something, as /A draws them (at least one), and the
// columns: the SAUCE width where the art fits in it, else the screen's.
void MeasureArt(ArtPicture* picture) {
  int rows = Art.rows;
  while (rows > 0 && ArtRowLength(Art.cells[rows - 1]) == 0) --rows;
  int widest = 0;
  for (int r = 0; r < rows; ++r) {
    int n = ArtRowLength(Art.cells[r]);
    if (n > widest) widest = n;
  }
  bool narrower = Art.columns > 0 && Art.columns < kArtColumns && widest <= Art.columns;
  picture->columns = narrower ? Art.columns : kArtColumns;
  picture->rows = rows > 0 ? rows : 1;
}

unsigned char ColourByte(const ScreenCell& c) {
  unsigned fg = kVgaColour[c.fg & 7] | (c.fg & 8);
  unsigned bg = kVgaColour[c.bg & 7] | (c.bg & 8);
  return static_cast<unsigned char>(fg | bg << 4);
}

// Fills Dump with the measured cells; returns its length.
size_t DumpCells(const ArtPicture& picture) {
  size_t n = 0;
  for (int r = 0; r < picture.rows; ++r) {
    for (int c = 0; c < picture.columns; ++c) {
      Dump[n++] = Art.cells[r][c].glyph;
      Dump[n++] = ColourByte(Art.cells[r][c]);
    }
  }
  return n;
}

}  // namespace

bool PicturesAvailable() {
  return LoadModule();
}

bool PicturesBuilt() {
#ifdef MARGINO_PICTURES
  return true;
#else
  return false;
#endif
}

bool DrawArtPicture(const unsigned char* comment, unsigned len, ArtPicture* picture) {
  ReleaseArtPicture();
  if (!LoadModule()) return false;
  RenderArt(comment, len, &Art);
  MeasureArt(picture);
  PngJob job = {Dump, DumpCells(*picture), picture->columns, Art.font};
  PngOut out;
  if (DrawPng(&job, &out) != 0) return false;
  Held = true;
  picture->png = out.png;
  picture->len = out.len;
  return true;
}

void ReleaseArtPicture() {
  if (!Held) return;
  FreePng();
  Held = false;
}

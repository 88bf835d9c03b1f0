// The comment's picture through libansilove; see artpicture.h.
#include "transfer/artpicture.h"

#include <ansilove.h>
#include <stdint.h>
#include <string.h>

#include "transfer/ansiart.h"

namespace {

// What the SAUCE record says about drawing the art, as far as the picture
// honours it.
struct SauceLook {
  int columns;   // the width it was drawn in; 0 when not said
  bool ice;      // a bright background is meant (iCE colours), not a blink
  uint8_t font;  // libansilove's font
};

// The SAUCE font names libansilove has a font for (the 8x16 VGA font for
// any other name).
struct FontName {
  const char* name;
  uint8_t font;
};
const FontName kFonts[] = {
    {"IBM VGA", ANSILOVE_FONT_CP437},
    {"IBM VGA 437", ANSILOVE_FONT_CP437},
    {"IBM VGA50", ANSILOVE_FONT_CP437_80x50},
    {"IBM VGA50 437", ANSILOVE_FONT_CP437_80x50},
    {"IBM VGA 737", ANSILOVE_FONT_CP737},
    {"IBM VGA 775", ANSILOVE_FONT_CP775},
    {"IBM VGA 850", ANSILOVE_FONT_CP850},
    {"IBM VGA 852", ANSILOVE_FONT_CP852},
    {"IBM VGA 855", ANSILOVE_FONT_CP855},
    {"IBM VGA 857", ANSILOVE_FONT_CP857},
    {"IBM VGA 860", ANSILOVE_FONT_CP860},
    {"IBM VGA 861", ANSILOVE_FONT_CP861},
    {"IBM VGA 862", ANSILOVE_FONT_CP862},
    {"IBM VGA 863", ANSILOVE_FONT_CP863},
    {"IBM VGA 865", ANSILOVE_FONT_CP865},
    {"IBM VGA 866", ANSILOVE_FONT_CP866},
    {"IBM VGA 869", ANSILOVE_FONT_CP869},
    {"Amiga Topaz 1", ANSILOVE_FONT_TOPAZ500},
    {"Amiga Topaz 1+", ANSILOVE_FONT_TOPAZ500_PLUS},
    {"Amiga Topaz 2", ANSILOVE_FONT_TOPAZ},
    {"Amiga Topaz 2+", ANSILOVE_FONT_TOPAZ_PLUS},
    {"Amiga P0T-NOoDLE", ANSILOVE_FONT_POT_NOODLE},
    {"Amiga MicroKnight", ANSILOVE_FONT_MICROKNIGHT},
    {"Amiga MicroKnight+", ANSILOVE_FONT_MICROKNIGHT_PLUS},
    {"Amiga mOsOul", ANSILOVE_FONT_MOSOUL},
};

// The cells' colours are the art's (0 black, 1 red, ... 4 blue); a colour
// byte counts as the VGA does (1 blue, ... 4 red): bits 0 and 2 change place.
const unsigned char kVgaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ArtScreen Art;  // the art as /A reads it; too large for the stack
// The cells as libansilove reads a screen dump: glyph, then the colour byte
// (foreground low, background high), row after row.
unsigned char Dump[kArtRowsMax * kArtColumns * 2];
ansilove_ctx Ctx;   // the library's context; holds the PNG while `Held`
bool Held = false;  // Ctx holds a PNG to free

uint8_t FontNamed(const unsigned char* field) {
  char name[23];
  memcpy(name, field, 22);
  name[22] = '\0';
  for (const FontName& f : kFonts)
    if (strcmp(name, f.name) == 0) return f.font;
  return ANSILOVE_FONT_CP437;
}

// The record at the end of the art, read as the art interpreter finds it (in
// the first 8192 bytes). Its width, flags and font count for character art.
SauceLook LookOf(const unsigned char* b, unsigned len) {
  SauceLook look = {0, true, ANSILOVE_FONT_CP437};
  if (len > kArtBytesMax) len = kArtBytesMax;
  if (len < 128 || memcmp(b + len - 128, "SAUCE00", 7) != 0) return look;
  const unsigned char* rec = b + len - 128;
  if (rec[94] != 1) return look;  // not character art
  look.columns = rec[96] | rec[97] << 8;
  look.ice = (rec[105] & 1) != 0;
  look.font = FontNamed(rec + 106);
  return look;
}

// The rows that show something, as /A draws them (at least one), and the
// columns: the SAUCE width where the art fits in it, else the screen's.
void MeasureArt(const SauceLook& look, ArtPicture* picture) {
  int rows = Art.rows;
  while (rows > 0 && ArtRowLength(Art.cells[rows - 1]) == 0) --rows;
  int widest = 0;
  for (int r = 0; r < rows; ++r) {
    int n = ArtRowLength(Art.cells[r]);
    if (n > widest) widest = n;
  }
  bool narrower = look.columns > 0 && look.columns < kArtColumns && widest <= look.columns;
  picture->columns = narrower ? look.columns : kArtColumns;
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

bool DrawArtPicture(const unsigned char* comment, unsigned len, ArtPicture* picture) {
  ReleaseArtPicture();
  RenderArt(comment, len, &Art);
  SauceLook look = LookOf(comment, len);
  MeasureArt(look, picture);
  ansilove_options options;
  ansilove_init(&Ctx, &options);
  options.columns = static_cast<int16_t>(picture->columns);
  options.icecolors = look.ice;
  options.font = look.font;
  options.bits = 8;
  // The library takes the bytes of a file it mapped itself; it is lent the
  // dump and, before anything else, given back the "nothing mapped" that
  // ansilove_init left, so that ansilove_clean only frees the PNG.
  uint8_t* unmapped = Ctx.buffer;
  Ctx.buffer = Dump;
  Ctx.length = Ctx.maplen = DumpCells(*picture);
  int failed = ansilove_binary(&Ctx, &options);
  Ctx.buffer = unmapped;
  Held = true;
  if (failed || Ctx.png.buffer == nullptr || Ctx.png.length <= 0) {
    ReleaseArtPicture();
    return false;
  }
  picture->png = Ctx.png.buffer;
  picture->len = static_cast<size_t>(Ctx.png.length);
  return true;
}

void ReleaseArtPicture() {
  if (!Held) return;
  ansilove_clean(&Ctx);
  Held = false;
}

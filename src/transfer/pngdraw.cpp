// The drawing module; see pngdraw.h. Built only where the build finds
// libansilove, into lib/margino/modules/picture.so.
#include "transfer/pngdraw.h"

#include <ansilove.h>
#include <stdint.h>
#include <string.h>

namespace {

// The SAUCE font names libansilove has a font for.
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

ansilove_ctx Ctx;   // the library's context; holds the PNG while `Held`
bool Held = false;  // Ctx holds a PNG to free

uint8_t FontNamed(const char* name) {
  for (const FontName& f : kFonts)
    if (strcmp(name, f.name) == 0) return f.font;
  return ANSILOVE_FONT_CP437;
}

}  // namespace

extern "C" {

int MarginoPngDraw(const PngJob* job, PngOut* out);
void MarginoPngFree();

int MarginoPngDraw(const PngJob* job, PngOut* out) {
  MarginoPngFree();
  ansilove_options options;
  ansilove_init(&Ctx, &options);
  options.columns = static_cast<int16_t>(job->columns);
  options.icecolors = true;  // the cells hold the backgrounds to draw; no blink in a picture
  options.font = FontNamed(job->font);
  options.bits = 8;
  // The library takes the bytes of a file it mapped itself: it is lent the
  // cells and given back the "nothing mapped" that ansilove_init left before
  // anything else, so that ansilove_clean only frees the PNG.
  uint8_t* unmapped = Ctx.buffer;
  Ctx.buffer = const_cast<uint8_t*>(job->cells);
  Ctx.length = Ctx.maplen = job->len;
  int failed = ansilove_binary(&Ctx, &options);
  Ctx.buffer = unmapped;
  Held = true;
  if (failed || Ctx.png.buffer == nullptr || Ctx.png.length <= 0) {
    int error = Ctx.error != 0 ? Ctx.error : ANSILOVE_MEMORY_ERROR;
    MarginoPngFree();
    return error;
  }
  out->png = Ctx.png.buffer;
  out->len = static_cast<size_t>(Ctx.png.length);
  return 0;
}

void MarginoPngFree() {
  if (!Held) return;
  ansilove_clean(&Ctx);
  Held = false;
}
}

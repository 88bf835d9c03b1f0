// The drawing module: libansilove behind a door of the program's own.
//
// lib/margino/modules/picture.so is built from pngdraw.cpp alone and is the only
// part of the program linked against libansilove; the program loads it
// (platform/module.h) when /P draws, so that no other run pays for loading
// libansilove and its image library. Its two entry points are C functions,
// looked up by name.
#pragma once

#include <stddef.h>

// The module's file and the names of its entry points.
constexpr const char* kPngModule = "picture.so";
constexpr const char* kPngDrawSymbol = "MarginoPngDraw";
constexpr const char* kPngFreeSymbol = "MarginoPngFree";

extern "C" {

// What to draw: `len` bytes of cells, each its glyph and its colour byte
// (VGA order: foreground in the low, background in the high four bits),
// `columns` of them a row; bit 7 of a colour byte is a bright background.
struct PngJob {
  const unsigned char* cells;
  size_t len;
  int columns;
  const char* font;  // the SAUCE font name; the 8x16 VGA font for a name not known
};

// The PNG drawn, in the module's memory until the next draw or free.
struct PngOut {
  const unsigned char* png;
  size_t len;
};

// Draws the job into a PNG; returns 0, or libansilove's error number (the
// library found no memory) with nothing held.
using PngDrawFn = int (*)(const PngJob* job, PngOut* out);
// Frees the PNG of the last draw, if any.
using PngFreeFn = void (*)();
}

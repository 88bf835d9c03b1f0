// Code page 437 as UTF-8, for terminals that speak UTF-8.
#pragma once

// The UTF-8 spelling of the glyph that code page 437 draws for `byte`; byte 0
// is a blank and bytes 1 to 31 and 127 are the pictures of the DOS screen.
const char* Cp437Glyph(unsigned char byte);

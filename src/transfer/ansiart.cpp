// The ANSI art interpreter; see ansiart.h.
//
// An 80-column screen that grows downward. Bytes are glyphs but for CR, LF,
// BS, TAB, Ctrl-Z (the end of the art) and ESC [ sequences: colours (SGR),
// cursor moves, save and restore, erase display and erase line. A glyph in
// the last column moves the cursor to the start of the next row at once, as
// the PC's console driver and the art editors do: whatever follows (a cursor
// move, CR LF, save and restore) starts there, so CR LF behind a full row
// leaves an empty row.
#include "transfer/ansiart.h"

#include <string.h>

namespace {

constexpr int kMaxParams = 16;

// The interpreter's state for one picture.
struct Pen {
  ArtScreen* screen;
  int row, col;  // always on the screen: 0 to kArtColumns - 1
  int savedRow, savedCol;
  unsigned char fg, bg;  // 0 to 7
  bool bold, blink, reverse;
  bool ended;  // Ctrl-Z, or the art ran past its last row
};

// A parsed ESC [ sequence.
struct Sequence {
  int params[kMaxParams];
  int count;
  bool privateForm;  // a marker or an intermediate byte: not one of ours
  unsigned char final;
};

const ScreenCell kBlank = {' ', 7, 0, false};  // light grey on black, as the art starts

// Row `row` of the screen, blanked first, with every row above it, where
// the picture has not reached it yet: a piece of 20 rows touches 20 rows of
// the thousand, not all 320 KiB of them.
ScreenCell* RowOf(ArtScreen* s, int row) {
  for (; s->blanked <= row; ++s->blanked)
    for (ScreenCell& cell : s->cells[s->blanked]) cell = kBlank;
  return s->cells[row];
}

void Clear(ArtScreen* s) {
  s->blanked = 0;
  RowOf(s, 0);
  s->rows = 0;
  s->title[0] = s->author[0] = s->group[0] = s->font[0] = '\0';
  s->ice = false;
  s->columns = 0;
}

// Copies a SAUCE field of `n` bytes, dropping trailing blanks and NULs.
void TakeField(char* to, const unsigned char* from, size_t n) {
  while (n > 0 && (from[n - 1] == ' ' || from[n - 1] == '\0')) --n;
  memcpy(to, from, n);
  to[n] = '\0';
}

// Takes the SAUCE record (and its comment block) off the end of the art;
// returns the length of what is left to draw.
unsigned TakeSauce(const unsigned char* b, unsigned len, ArtScreen* s) {
  if (len < 128 || memcmp(b + len - 128, "SAUCE00", 7) != 0) return len;
  const unsigned char* rec = b + len - 128;
  TakeField(s->title, rec + 7, 35);
  TakeField(s->author, rec + 42, 20);
  TakeField(s->group, rec + 62, 20);
  if (rec[94] == 1) {  // character art: its width, iCE colours and font
    s->columns = rec[96] | rec[97] << 8;
    s->ice = (rec[105] & 1) != 0;
    memcpy(s->font, rec + 106, 22);
    s->font[22] = '\0';
  }
  unsigned rest = len - 128;
  unsigned block = 5 + 64u * rec[104];
  if (rec[104] > 0 && rest >= block && memcmp(b + rest - block, "COMNT", 5) == 0) rest -= block;
  return rest;
}

// Moves to the start of the next row; past the last row the art ends.
void NextRow(Pen* p) {
  p->col = 0;
  if (p->row + 1 >= kArtRowsMax)
    p->ended = true;
  else
    ++p->row;
}

// Reverse swaps the two colours but not their brightness: bold brightens
// the foreground and, with iCE colours, blink the background, whichever
// colour each is. Without iCE colours the blink stays with the cell.
void Draw(Pen* p, unsigned char glyph) {
  unsigned char fg = p->reverse ? p->bg : p->fg, bg = p->reverse ? p->fg : p->bg;
  bool ice = p->screen->ice;
  fg = static_cast<unsigned char>(fg | (p->bold ? 8 : 0));
  bg = static_cast<unsigned char>(bg | (p->blink && ice ? 8 : 0));
  RowOf(p->screen, p->row)[p->col] = {glyph, fg, bg, p->blink && !ice};
  if (p->row >= p->screen->rows) p->screen->rows = p->row + 1;
  if (++p->col >= kArtColumns) NextRow(p);
}

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

void Graphics(Pen* p, const Sequence& q) {
  int n = q.count == 0 ? 1 : q.count;
  for (int i = 0; i < n; ++i) {
    int v = q.count == 0 ? 0 : q.params[i];
    if (v == 0) {
      p->fg = 7;
      p->bg = 0;
      p->bold = p->blink = p->reverse = false;
    } else if (v == 1 || v == 22) {
      p->bold = v == 1;
    } else if (v == 5 || v == 25) {
      p->blink = v == 5;  // a blink, or iCE colours' bright background
    } else if (v == 7 || v == 27) {
      p->reverse = v == 7;
    } else if (v >= 30 && v <= 37) {
      p->fg = static_cast<unsigned char>(v - 30);
    } else if (v == 39) {
      p->fg = 7;
    } else if (v >= 40 && v <= 47) {
      p->bg = static_cast<unsigned char>(v - 40);
    } else if (v == 49) {
      p->bg = 0;
    } else if ((v == 38 || v == 48) && i + 1 < n) {
      i += q.params[i + 1] == 5 ? 2 : q.params[i + 1] == 2 ? 4 : 0;  // 256 or true colours
    }
  }
}

void EraseCells(ArtScreen* s, int row, int from, int to) {
  ScreenCell* cells = RowOf(s, row);
  for (int c = from; c < to; ++c) cells[c] = kBlank;
}

void EraseDisplay(Pen* p, int how) {
  ArtScreen* s = p->screen;
  if (how == 2) {
    for (int r = 0; r < s->rows; ++r) EraseCells(s, r, 0, kArtColumns);
    s->rows = 0;
    p->row = p->col = 0;
  } else if (how == 1) {
    for (int r = 0; r < p->row; ++r) EraseCells(s, r, 0, kArtColumns);
    EraseCells(s, p->row, 0, p->col + 1);
  } else if (how == 0) {
    EraseCells(s, p->row, p->col, kArtColumns);
    for (int r = p->row + 1; r < s->rows; ++r) EraseCells(s, r, 0, kArtColumns);
  }
}

void EraseLine(Pen* p, int how) {
  if (how == 0) EraseCells(p->screen, p->row, p->col, kArtColumns);
  if (how == 1) EraseCells(p->screen, p->row, 0, p->col + 1);
  if (how == 2) EraseCells(p->screen, p->row, 0, kArtColumns);
}

void Perform(Pen* p, const Sequence& q) {
  if (q.privateForm) return;
  int first = q.count > 0 ? q.params[0] : 0;
  int steps = first > 0 ? first : 1;
  switch (q.final) {
    case 'm':
      Graphics(p, q);
      break;
    case 'A':
      p->row = Clamp(p->row - steps, 0, kArtRowsMax - 1);
      break;
    case 'B':
      p->row = Clamp(p->row + steps, 0, kArtRowsMax - 1);
      break;
    case 'C':
      p->col = Clamp(p->col + steps, 0, kArtColumns - 1);
      break;
    case 'D':
      p->col = Clamp(p->col - steps, 0, kArtColumns - 1);
      break;
    case 'H':
    case 'f':
      p->row = Clamp(first - 1, 0, kArtRowsMax - 1);
      p->col = Clamp((q.count > 1 ? q.params[1] : 0) - 1, 0, kArtColumns - 1);
      break;
    case 's':
      p->savedRow = p->row;
      p->savedCol = p->col;
      break;
    case 'u':
      p->row = p->savedRow;
      p->col = p->savedCol;
      break;
    case 'J':
      EraseDisplay(p, first);
      break;
    case 'K':
      EraseLine(p, first);
      break;
    default:
      break;  // any other sequence is ignored
  }
}

// Reads the ESC [ sequence whose parameters start at b[i]; returns the index
// behind it. A byte that cannot belong to a sequence ends it unperformed and
// is left to be read as a byte of its own.
unsigned ReadSequence(const unsigned char* b, unsigned i, unsigned len, Sequence* q) {
  q->count = 0;
  q->privateForm = false;
  q->final = 0;
  int* number = nullptr;  // the parameter being read; null between them or past the last slot
  bool between = true;    // at the start of a parameter
  for (; i < len; ++i) {
    unsigned char c = b[i];
    if (between && (c == ';' || (c >= '0' && c <= '9'))) {
      number = q->count < kMaxParams ? &q->params[q->count++] : nullptr;
      if (number) *number = 0;
      between = false;
    }
    if (c >= '0' && c <= '9') {
      if (number && *number < 10000) *number = *number * 10 + (c - '0');
    } else if (c == ';') {
      between = true;
    } else if (c >= 0x20 && c <= 0x3F) {
      q->privateForm = true;  // ":", "<", "=", ">", "?" or an intermediate byte
    } else if (c >= 0x40 && c <= 0x7E) {
      q->final = c;
      return i + 1;
    } else {
      q->privateForm = true;
      return i;
    }
  }
  q->privateForm = true;  // cut off by the end of the art
  return i;
}

void Byte(Pen* p, unsigned char c) {
  if (c == 13) {
    p->col = 0;
  } else if (c == 10) {
    NextRow(p);
  } else if (c == 8) {
    p->col = p->col > 0 ? p->col - 1 : 0;
  } else if (c == 9) {
    p->col = Clamp((p->col / 8 + 1) * 8, 0, kArtColumns - 1);
  } else if (c == 26) {
    p->ended = true;
  } else {
    Draw(p, c);
  }
}

}  // namespace

void RenderArt(const unsigned char* bytes, unsigned len, ArtScreen* screen) {
  Clear(screen);
  if (len > kArtBytesMax) len = kArtBytesMax;
  len = TakeSauce(bytes, len, screen);
  Pen p = {screen, 0, 0, 0, 0, 7, 0, false, false, false, false};
  for (unsigned i = 0; i < len && !p.ended;) {
    if (bytes[i] == 27 && i + 1 < len && bytes[i + 1] == '[') {
      Sequence q;
      i = ReadSequence(bytes, i + 2, len, &q);
      Perform(&p, q);
    } else {
      Byte(&p, bytes[i++]);
    }
  }
}

int ArtRowLength(const ScreenCell* row) {
  int n = kArtColumns;
  while (n > 0) {
    const ScreenCell& c = row[n - 1];
    bool blank = c.glyph == ' ' || c.glyph == 0 || c.glyph == 255;
    if (!blank || c.bg != 0) break;
    --n;
  }
  return n;
}

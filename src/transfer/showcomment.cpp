// Comment display; see showcomment.h.
#include "transfer/showcomment.h"

#include <stddef.h>

#include "frontend/runstate.h"
#include "platform/console.h"
#include "transfer/ansiart.h"

namespace {

ArtScreen Art;  // the picture being shown; too large for the stack

// Adds `text` to the line of `n` cells at `line`, as far as the row holds.
void AddText(ScreenCell* line, int* n, const char* text) {
  for (; *text && *n < kArtColumns; ++text)
    line[(*n)++] = {static_cast<unsigned char>(*text), 7, 0, false};
}

// The SAUCE line: "title von author / group", of the fields that are set.
int SauceLine(ScreenCell* line) {
  int n = 0;
  AddText(line, &n, Art.title);
  if (Art.author[0]) {
    AddText(line, &n, n > 0 ? " von " : "von ");
    AddText(line, &n, Art.author);
  }
  if (Art.group[0]) {
    AddText(line, &n, n > 0 ? " / " : "");
    AddText(line, &n, Art.group);
  }
  return n;
}

}  // namespace

unsigned UsableLength(unsigned len) {
  return len > kCommentMax ? 0 : len;
}

void ShowComment(const unsigned char* buffer, unsigned len) {
  ConsoleWrite(reinterpret_cast<const char*>(buffer), UsableLength(len));
}

void ShowArt(const unsigned char* buffer, unsigned len) {
  RenderArt(buffer, UsableLength(len), &Art);
  ScreenCell sauce[kArtColumns];
  int sauceLen = SauceLine(sauce);
  int rows = Art.rows;
  while (rows > 0 && ArtRowLength(Art.cells[rows - 1]) == 0) --rows;
  for (int r = 0; r < rows; ++r) {
    bool last = r + 1 == rows && sauceLen == 0;
    ConsoleCells(Art.cells[r], static_cast<size_t>(ArtRowLength(Art.cells[r])), !last);
  }
  if (sauceLen > 0) ConsoleCells(sauce, static_cast<size_t>(sauceLen), false);
}

#!/usr/bin/env python3
"""Draws docs/art.svg: the screen that `margino /A samples/ART.ZIP` shows, made
from the cells in tests/golden/art.cells (which the golden test holds equal to
the cells Margino draws) and the lines below the art.

    python3 docs/art-svg.py      (from the repository's root)

Block and shade glyphs are drawn as rectangles, so that the picture has no
seams whatever font the viewer has; every other glyph is text.
"""
import os
from xml.sax.saxutils import escape

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
W, CW, CH = 80, 9, 18  # columns, cell width and height in pixels
# The 16 colours of the VGA text screen, in the cells' order (black, red,
# green, yellow, blue, magenta, cyan, light grey, then the bright forms).
PALETTE = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
SHADES = {0xB0: 0.25, 0xB1: 0.5, 0xB2: 0.75}
BLOCKS = {0xDB: (0, 0, 1, 1), 0xDF: (0, 0, 1, 0.5), 0xDC: (0, 0.5, 1, 0.5), 0xDD: (0, 0, 0.5, 1),
          0xDE: (0.5, 0, 0.5, 1)}
BELOW = ["Abend über der Mailbox von kai / Margino-Entwickler", "...Tastendruck beendet das Programm!"]


def main():
    data = open(os.path.join(root, "tests", "golden", "art.cells"), "rb").read()
    rows = [data[i:i + 3 * W] for i in range(0, len(data), 3 * W)]
    height = (len(rows) + len(BELOW)) * CH
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d" font-family="DejaVu Sans Mono, monospace" font-size="15" '
           'shape-rendering="crispEdges">'
           % (W * CW, height, W * CW, height),
           '<rect width="100%" height="100%" fill="#000000"/>']
    for r, row in enumerate(rows):
        c = 0
        while c < W:  # the background, one rectangle a run of one colour
            bg, end = row[3 * c + 2], c + 1
            while end < W and row[3 * end + 2] == bg:
                end += 1
            if bg:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (c * CW, r * CH, (end - c) * CW, CH, PALETTE[bg]))
            c = end
        for c in range(W):
            glyph, fg, bg = row[3 * c:3 * c + 3]
            x, y = c * CW, r * CH
            if glyph in SHADES:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s" fill-opacity="%s"/>'
                           % (x, y, CW, CH, PALETTE[fg], SHADES[glyph]))
            elif glyph in BLOCKS:
                bx, by, bw, bh = BLOCKS[glyph]
                out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                           % (x + bx * CW, y + by * CH, bw * CW, bh * CH, PALETTE[fg]))
            elif glyph not in (0, 0x20, 0xFF):
                text = bytes([glyph]).decode("cp437")
                out.append('<text x="%d" y="%d" fill="%s">%s</text>'
                           % (x, y + CH - 5, PALETTE[fg], escape(text)))
    for i, line in enumerate(BELOW):
        out.append('<text x="0" y="%d" fill="%s" xml:space="preserve">%s</text>'
                   % ((len(rows) + i + 1) * CH - 5, PALETTE[7], escape(line)))
    out.append("</svg>")
    with open(os.path.join(root, "docs", "art.svg"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

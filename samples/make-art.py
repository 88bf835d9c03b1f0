#!/usr/bin/env python3
"""Makes samples/ART.ZIP, an archive whose comment is an 80-column piece of
ANSI art with a SAUCE record, and tests/golden/art.cells, the cells the piece
must give on the screen (80 cells a row, each as glyph, foreground and
background byte; colours 0 to 15: black, red, green, yellow, blue, magenta,
cyan, light grey, then their bright forms).

The picture is drawn here as cells first and then spelled as an art editor
would spell it: colour sequences only where the colours change, bold for a
bright foreground, blink for a bright background (iCE colours), cursor
forward over blank stretches, full rows without CR LF behind them (the wrap
behind the 80th glyph starts the next row; CR LF would add an empty one),
and a signature put in place afterwards with a cursor position. The two
outputs are made independently of Margino, so the golden test checks the
interpreter against what the art means.

    python3 samples/make-art.py [ROOT]

ROOT is where samples/ and tests/golden/ are written, the repository's root
unless given (tests/sample-art.test.sh makes both anew elsewhere and compares).
"""
import math
import os
import sys
import zipfile

W, H = 80, 20
BLANK = (0x20, 7, 0)
root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cp437(text):
    return text.encode("cp437")


def draw():
    g = [[BLANK] * W for _ in range(H)]
    # The night sky over the sun: stars in three rows of dark blue.
    for r in range(0, 3):
        for c in range(W):
            star = (c * 7 + r * 13) % 23 == 0
            g[r][c] = (0xFA if star else 0x20, 15 if (c + r) % 2 else 7, 4)
    # Dusk: magenta and red bands, shaded into each other.
    bands = [(3, 4, 5, 0xB0), (4, 5, 5, 0x20), (5, 5, 1, 0xB1), (6, 1, 1, 0x20), (7, 1, 3, 0xB2),
             (8, 3, 3, 0x20)]
    for r, fg, bg, glyph in bands:
        for c in range(W):
            g[r][c] = (glyph, fg, bg)
    # The sun: a disc of bright yellow, half blocks on its rim.
    for r in range(3, 9):
        for c in range(W):
            dy = (r - 8.5) * 2.0
            dx = (c - 39.5) / 1.1
            d = math.hypot(dx, dy)
            if d < 9.5:
                g[r][c] = (0xDB, 11, g[r][c][2])
            elif d < 11:
                g[r][c] = (0xDC, 11, g[r][c][2] | 8)
    # The sea with the sun's road on it.
    for r in range(9, 15):
        for c in range(W):
            road = abs(c - 39.5) < 3 + (r - 9) * 2
            wave = (c + 3 * r) % 6 == 0
            if road and (c + r) % 2 == 0:
                g[r][c] = (0xC4, 11, 4)
            elif wave:
                g[r][c] = (0xF7, 14 if r % 2 else 6, 4)
            else:
                g[r][c] = (0x20, 7, 4 if r < 12 else 12 if r == 12 else 4)
    # The name, with shading on both sides.
    title = "M  A  R  G  I  N  O"
    start = (W - len(title)) // 2
    for i, ch in enumerate(cp437(title)):
        g[16][start + i] = (ch, 15, 0)
    ramp = [0xB0, 0xB1, 0xB2, 0xDB]
    for i, glyph in enumerate(ramp):
        g[16][start - 6 + i] = (glyph, 9, 0)
        g[16][start + len(title) + 5 - i] = (glyph, 9, 0)
    line = cp437("Grüße aus der Mailbox ■ Kommentare in Farbe")
    start = (W - len(line)) // 2
    for i, ch in enumerate(line):
        g[17][start + i] = (ch, 14 if ch != 0xFE else 13, 0)
    # A full row of half blocks in the sea's colours, and one of shades.
    for c in range(W):
        g[18][c] = (0xDF, 4 + 8 * (c % 2), 0)
        g[19][c] = ([0xB0, 0xB1, 0xB2][c % 3], 6, 4 + 8 * (c // 40))
    return g


SIGNATURE = (15, 73, cp437("-kai-"), (10, 0))  # row, column, text, colours


def sgr(cur, fg, bg):
    """The sequence that changes the pen from `cur` (fg, bg) to (fg, bg)."""
    bold, blink = fg >= 8, bg >= 8
    parts = []
    if (cur[0] >= 8 and not bold) or (cur[1] >= 8 and not blink):
        parts.append("0")
        cur = (7, 0)
    if bold and cur[0] < 8:
        parts.append("1")
    if blink and cur[1] < 8:
        parts.append("5")
    if fg % 8 != cur[0] % 8:
        parts.append(str(30 + fg % 8))
    if bg % 8 != cur[1] % 8:
        parts.append(str(40 + bg % 8))
    return ("\x1b[" + ";".join(parts) + "m").encode()


def spell(g):
    out = bytearray(b"\x1b[0m\x1b[2J")
    cur = (7, 0)
    for r, row in enumerate(g):
        end = W
        while end > 0 and row[end - 1] == BLANK:
            end -= 1
        c = 0
        while c < end:
            run = 0
            while c + run < end and row[c + run] == BLANK:
                run += 1
            if run >= 3:
                out += b"\x1b[%dC" % run
                c += run
                continue
            glyph, fg, bg = row[c]
            if (fg, bg) != cur:
                out += sgr(cur, fg, bg)
                cur = (fg, bg)
            out.append(glyph)
            c += 1
        if end == W:
            continue  # the wrap at 80 starts the next row: CR LF would leave an empty one
        if (7, 0) != cur:
            out += b"\x1b[0m"
            cur = (7, 0)
        if r + 1 < len(g):
            out += b"\r\n"
    if (7, 0) != cur:
        out += b"\x1b[0m"
    r, c, text, (fg, bg) = SIGNATURE
    out += b"\x1b[s\x1b[%d;%dH" % (r + 1, c + 1) + sgr((7, 0), fg, bg) + text + b"\x1b[0m\x1b[u"
    return bytes(out)


def sauce(size):
    def field(text, n):
        return cp437(text).ljust(n, b" ")

    rec = b"SAUCE00" + field("Abend über der Mailbox", 35) + field("kai", 20)
    rec += field("Margino-Entwickler", 20) + b"20261222" + size.to_bytes(4, "little")
    rec += bytes([1, 1]) + (80).to_bytes(2, "little") + (H).to_bytes(2, "little") + bytes(4)
    rec += bytes([1, 1]) + field("IBM VGA", 22).replace(b" ", b"\0")
    assert len(rec) == 128
    comment = b"COMNT" + field("Gezeichnet fuer die Beispiele von Margino.", 64)
    return comment + rec


def main():
    g = draw()
    art = spell(g)  # the signature is put in place by the sequences at its end
    r, c, text, colours = SIGNATURE
    for i, ch in enumerate(text):
        g[r][c + i] = (ch,) + colours
    comment = art + b"\x1a" + sauce(len(art))
    assert len(comment) <= 8192
    info = zipfile.ZipInfo("LIESMICH.TXT", date_time=(2026, 12, 22, 12, 0, 0))
    os.makedirs(os.path.join(root, "samples"), exist_ok=True)
    with zipfile.ZipFile(os.path.join(root, "samples", "ART.ZIP"), "w") as z:
        z.writestr(info, "Dieses Archiv traegt ein Bild als Kommentar: margino /A ART\r\n")
        z.comment = comment
    os.makedirs(os.path.join(root, "tests", "golden"), exist_ok=True)
    with open(os.path.join(root, "tests", "golden", "art.cells"), "wb") as f:
        for row in g:
            for cell in row:
                f.write(bytes(cell))


if __name__ == "__main__":
    main()

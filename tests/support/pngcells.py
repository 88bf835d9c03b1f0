#!/usr/bin/env python3
"""Reads a PNG with nothing but zlib and struct, and answers what the picture
tests ask about it, cell by cell of a text screen (8 pixels across, `height`
down).

    pngcells.py size FILE                  prints "WIDTH HEIGHT"
    pngcells.py cell FILE ROW COL HEIGHT   prints the cell's colours, sorted (rrggbb ...)
    pngcells.py golden FILE CELLS          every cell of CELLS (glyph, fg, bg a cell,
                                           80 a row) against the picture
    pngcells.py same FILE OTHER            the two pictures show the same pixels

A cell of the picture may show only its two colours; a blank only its
background, a full block only its foreground, and any other cell whose glyph
has pixels of both, both of them. The colours are the 16 VGA colours, in the
order of the cells (black, red, green, yellow, blue, magenta, cyan, grey, then
the bright forms).
"""
import struct
import sys
import zlib

PALETTE = ["000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa", "00aaaa", "aaaaaa",
           "555555", "ff5555", "55ff55", "ffff55", "5555ff", "ff55ff", "55ffff", "ffffff"]
BLANKS = (0x00, 0x20, 0xFF)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("no PNG signature")
    at = 8
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        crc, = struct.unpack(">I", data[at + 8 + n:at + 12 + n])
        if zlib.crc32(kind + body) != crc:
            raise SystemExit("bad CRC in chunk %r" % kind)
        yield kind, body
        at += 12 + n


def unfilter(raw, width, height, bpp, stride):
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise SystemExit("bad filter %d" % kind)
        rows.append(line)
        prev = line
    return rows


def decode(path):
    """Width, height and the rows of rrggbb strings of a palette or RGB PNG."""
    data = open(path, "rb").read()
    idat, plte = b"", b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            idat += body
    if interlace or colour not in (2, 3) or (colour == 2 and depth != 8):
        raise SystemExit("unexpected PNG form: colour type %d, depth %d" % (colour, depth))
    bits = depth * (3 if colour == 2 else 1)
    stride = (width * bits + 7) // 8
    raw = zlib.decompress(idat)
    rows = unfilter(raw, width, height, max(1, bits // 8), stride)
    pixels = []
    for line in rows:
        if colour == 2:
            pixels.append([line[3 * x:3 * x + 3].hex() for x in range(width)])
            continue
        out = []
        for x in range(width):
            bit = x * depth
            index = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            out.append(plte[3 * index:3 * index + 3].hex())
        pixels.append(out)
    return width, height, pixels


def cell_colours(pixels, row, col, height):
    return {pixels[y][x] for y in range(row * height, (row + 1) * height)
            for x in range(col * 8, col * 8 + 8)}


def golden(path, cells_path):
    width, height, pixels = decode(path)
    cells = open(cells_path, "rb").read()
    rows = len(cells) // 240
    if (width, height) != (640, 16 * rows):
        return ["picture is %dx%d, not 640x%d" % (width, height, 16 * rows)]
    wrong = []
    for r in range(rows):
        for c in range(80):
            glyph, fg, bg = cells[240 * r + 3 * c:240 * r + 3 * c + 3]
            seen = cell_colours(pixels, r, c, 16)
            want = {PALETTE[fg], PALETTE[bg]}
            if glyph in BLANKS:
                want = {PALETTE[bg]}
            elif glyph == 0xDB or fg == bg:
                want = {PALETTE[fg]}
            if seen != want:
                wrong.append("cell %d,%d (glyph %02x): %s, not %s"
                             % (r, c, glyph, sorted(seen), sorted(want)))
    return wrong


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == "size":
        width, height, _ = decode(path)
        print(width, height)
    elif what == "cell":
        row, col, height = (int(a) for a in sys.argv[3:6])
        print(" ".join(sorted(cell_colours(decode(path)[2], row, col, height))))
    elif what == "same":
        sys.exit(0 if decode(path) == decode(sys.argv[3]) else 1)
    elif what == "golden":
        wrong = golden(path, sys.argv[3])
        for line in wrong[:10]:
            print(line)
        sys.exit(1 if wrong else 0)
    else:
        raise SystemExit("unknown question " + what)


if __name__ == "__main__":
    main()

"""Archives for the benchmark, written byte by byte so that their layout is known.

Each archive holds one stored entry, DATA.BIN, and no comment. The large one is a
ZIP64 archive whose data is a hole in a sparse file: over 4 GiB long, next to no
blocks on disk. Standard library only.
"""
import os
import struct
import zlib

NAME = b"DATA.BIN"
BLOCK = 1 << 20


def _pattern():
    # Incompressible, repeatable data, so no file system or tool can take a short cut.
    out, seed = bytearray(), b"margino-bench"
    while len(out) < BLOCK:
        seed = zlib.crc32(seed).to_bytes(4, "little") * 8
        out += seed
    return bytes(out[:BLOCK])


def _crc_of_zeros(n):
    zeros, crc = bytes(16 << 20), 0
    while n > 0:
        step = min(n, len(zeros))
        crc = zlib.crc32(zeros[:step] if step < len(zeros) else zeros, crc)
        n -= step
    return crc


def _local(crc, size, zip64):
    extra = struct.pack("<HHQQ", 1, 16, size, size) if zip64 else b""
    small = 0xFFFFFFFF if zip64 else size
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if zip64 else 10, 0, 0, 0, 0x21,
                       crc, small, small, len(NAME), len(extra)) + NAME + extra


def _central(crc, size, zip64):
    extra = struct.pack("<HHQQ", 1, 16, size, size) if zip64 else b""
    small = 0xFFFFFFFF if zip64 else size
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45 if zip64 else 10, 0, 0,
                       0, 0x21, crc, small, small, len(NAME), len(extra), 0, 0, 0,
                       0o100644 << 16, 0) + NAME + extra


def _end(cd_offset, cd_size, zip64):
    if not zip64:
        return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, cd_size, cd_offset, 0)
    z64_at = cd_offset + cd_size
    rec = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, cd_size, cd_offset)
    loc = struct.pack("<IIQI", 0x07064B50, 0, z64_at, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, cd_size, 0xFFFFFFFF, 0)
    return rec + loc + end


def write_stored(path, total):
    """A plain archive of about `total` bytes, data written for real."""
    size = total - 2 * len(NAME) - 30 - 46 - 22
    block = _pattern()
    crc = 0
    with open(path, "wb") as f:
        f.write(_local(0, size, False))
        left = size
        while left > 0:
            piece = block[:min(left, BLOCK)]
            crc = zlib.crc32(piece, crc)
            f.write(piece)
            left -= len(piece)
        f.seek(0)
        f.write(_local(crc, size, False))
        f.seek(0, os.SEEK_END)
        cd = _central(crc, size, False)
        at = f.tell()
        f.write(cd + _end(at, len(cd), False))


def write_sparse_zip64(path, size):
    """A ZIP64 archive whose `size` bytes of zeros are a hole: no blocks on disk."""
    crc = _crc_of_zeros(size)
    local = _local(crc, size, True)
    with open(path, "wb") as f:
        f.write(local)
        f.seek(len(local) + size)
        cd = _central(crc, size, True)
        at = f.tell()
        f.write(cd + _end(at, len(cd), True))


def write_small(path):
    """A tiny archive (one 16-byte entry) for the wildcard runs."""
    data = b"Margino bench.\r\n"
    crc = zlib.crc32(data)
    local = _local(crc, len(data), False)
    cd = _central(crc, len(data), False)
    with open(path, "wb") as f:
        f.write(local + data + cd + _end(len(local) + len(data), len(cd), False))


def comment_text(size=4096):
    """A CP437 text of exactly `size` bytes in CR LF lines, like a mailbox banner."""
    line = "\xb3 Margino Benchmark \xb0\xb1\xb2\xdb Kommentar mit Umlauten: \x84\x94\x81\xe1 \xb3"
    out = bytearray()
    n = 0
    while len(out) < size:
        out += ("%s %04d\r\n" % (line, n)).encode("latin-1")
        n += 1
    return bytes(out[:size - 2]) + b"\r\n"

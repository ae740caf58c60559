#!/usr/bin/python3
"""Writes the small PNG files the bitmap tests load (run from this folder)."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, colour_type, rows, extra=b"", idat=None):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    data = zlib.compress(raw) if idat is None else idat
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# 2 x 2 RGB: top row red, green; bottom row blue, white.
write("rgb_2x2.png", png(2, 2, 8, 2, [[255, 0, 0, 0, 255, 0], [0, 0, 255, 255, 255, 255]]))
# 3 x 1 RGBA: half-transparent orange, fully transparent, opaque grey.
write("rgba_3x1.png", png(3, 1, 8, 6, [[200, 100, 50, 128, 10, 20, 30, 0, 90, 90, 90, 255]]))
write("palette.png", png(1, 1, 8, 3, [[0]], extra=chunk(b"PLTE", bytes([1, 2, 3]))))
write("rgb16.png", png(1, 1, 16, 2, [[0, 1, 0, 2, 0, 3]]))
write("grey.png", png(1, 1, 8, 0, [[7]]))
# Valid header, then a compressed stream cut in the middle.
good = png(4, 4, 8, 2, [[1] * 12] * 4)
write("truncated.png", good[: len(good) - 30])
# Valid structure, garbage image data.
write("bad_data.png", png(4, 4, 8, 2, [], idat=b"not a zlib stream at all"))
# Headers whose pixel counts overflow 32 bits or exceed what a bitmap may hold.
write("huge_70000.png", png(70000, 70000, 8, 6, [], idat=zlib.compress(b"")))
write("huge_32767.png", png(32767, 32767, 8, 6, [], idat=zlib.compress(b"")))
write("not_png.png", b"GIF89a this is not a png")

#!/usr/bin/python3
"""Writes the small PNG files the bitmap tests load (run from this folder)."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


# Adam7: each pass's first column, first row and steps.
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def adam7(rows, channels):
    """The rows of the seven passes, each with its filter byte; empty passes have none."""
    raw = b""
    for x0, y0, dx, dy in PASSES:
        for y in range(y0, len(rows), dy):
            pixels = [rows[y][x * channels:(x + 1) * channels] for x in range(x0, len(rows[y]) // channels, dx)]
            if pixels:
                raw += b"\0" + bytes(sum(pixels, []))
    return raw


def png(width, height, depth, colour_type, rows, extra=b"", idat=None, interlaced=False):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    channels = {2: 3, 6: 4}.get(colour_type, 1)
    raw = adam7(rows, channels) if interlaced else b"".join(b"\0" + bytes(r) for r in rows)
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
# 5 x 3, every pixel its own, plain and interlaced: the same pixels either way.
opaque_rows = [[(x * 50 + y * 7 + c * 31) % 256 for x in range(5) for c in range(3)] for y in range(3)]
alpha_rows = [[(x * 50 + y * 7 + c * 31) % 256 if c < 3 else [255, 0, 128, 1, 254][(x + y) % 5]
               for x in range(5) for c in range(4)] for y in range(3)]
write("rgb_5x3.png", png(5, 3, 8, 2, opaque_rows))
write("rgb_5x3_interlaced.png", png(5, 3, 8, 2, opaque_rows, interlaced=True))
write("rgba_5x3.png", png(5, 3, 8, 6, alpha_rows))
write("rgba_5x3_interlaced.png", png(5, 3, 8, 6, alpha_rows, interlaced=True))
write("palette.png", png(1, 1, 8, 3, [[0]], extra=chunk(b"PLTE", bytes([1, 2, 3]))))
write("rgb16.png", png(1, 1, 16, 2, [[0, 1, 0, 2, 0, 3]]))
write("grey.png", png(1, 1, 8, 0, [[7]]))
# Valid header, then a compressed stream cut in the middle.
good = png(4, 4, 8, 2, [[1] * 12] * 4)
write("truncated.png", good[: len(good) - 30])
# Valid structure, garbage image data.
write("bad_data.png", png(4, 4, 8, 2, [], idat=b"not a zlib stream at all"))
# One byte of the image data changed after its chunk's check was written.
flipped = bytearray(png(4, 4, 8, 2, [[1] * 12] * 4))
flipped[flipped.index(b"IDAT") + 8] ^= 0x10
write("flipped.png", bytes(flipped))
# The header's width changed after its check was written.
bad_header = bytearray(png(4, 4, 8, 2, [[1] * 12] * 4))
bad_header[19] ^= 0x01
write("bad_header.png", bytes(bad_header))
# Headers whose pixel counts overflow 32 bits or exceed what a bitmap may hold.
write("huge_70000.png", png(70000, 70000, 8, 6, [], idat=zlib.compress(b"")))
write("huge_32767.png", png(32767, 32767, 8, 6, [], idat=zlib.compress(b"")))
write("not_png.png", b"GIF89a this is not a png")

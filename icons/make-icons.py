#!/usr/bin/env python3
"""Draws the program's icons (a gold "M" on a dark rounded square) with the standard library only.

Run from anywhere; writes the PNG sizes and the Windows icon group next to this script. The page's
logo is drawn by page/scripts/make-logo.mjs.
"""
import struct
import zlib
from pathlib import Path

BACKGROUND = (31, 36, 48)
BORDER = (201, 162, 39)
LETTER = (233, 196, 84)
SUPERSAMPLE = 4


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def inside_rounded_square(x, y, margin, radius):
    lo, hi = margin, 1.0 - margin
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


LETTER_STROKES = [
    (0.30, 0.72, 0.30, 0.30),
    (0.30, 0.30, 0.50, 0.55),
    (0.50, 0.55, 0.70, 0.30),
    (0.70, 0.30, 0.70, 0.72),
]


def sample(x, y):
    """Colour and alpha (0..1) of one point in the unit square."""
    if not inside_rounded_square(x, y, 0.04, 0.16):
        return BACKGROUND, 0.0
    if any(distance_to_segment(x, y, *s) <= 0.055 for s in LETTER_STROKES):
        return LETTER, 1.0
    if not inside_rounded_square(x, y, 0.08, 0.12):
        return BORDER, 1.0
    return BACKGROUND, 1.0


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    colour, alpha = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An icon group whose images are stored as PNG, which Windows reads since Vista."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory, data = b"", b""
    for size, encoded in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(encoded), offset + len(data))
        data += encoded
    return header + directory + data


def main():
    here = Path(__file__).resolve().parent
    encoded = {size: png(render(size), size) for size in (16, 24, 32, 48, 64, 128, 256)}
    (here / "32x32.png").write_bytes(encoded[32])
    (here / "128x128.png").write_bytes(encoded[128])
    (here / "128x128@2x.png").write_bytes(encoded[256])
    (here / "icon.ico").write_bytes(ico([(s, encoded[s]) for s in (16, 24, 32, 48, 64, 256)]))


if __name__ == "__main__":
    main()

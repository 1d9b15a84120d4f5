#!/usr/bin/env python3
"""Draws the application icon and writes res/app.ico.

Thirteen images: 16, 24, 32 and 48 pixels at 4, 8 and 32 bits per pixel, and
256 pixels at 32 bits (stored as PNG). The picture is a sheet of paper with a
folded corner and a red band, drawn from shapes so that every size is crisp.
Standard library only; the output is the same on every run.
"""
import struct
import sys
import zlib

PAPER = (250, 250, 247)
EDGE = (96, 104, 120)
FOLD = (214, 218, 226)
BAND = (200, 38, 44)
TEXT = (150, 156, 168)


def inside_page(x, y):
    # Page spans 0.18..0.82 wide, 0.06..0.94 tall, top-right corner cut by the fold.
    return 0.18 <= x <= 0.82 and 0.06 <= y <= 0.94 and (x - 0.60) <= (y - 0.06)


def shade(x, y, px):
    """Colour of the unit-square point (x, y), or None where transparent."""
    if not inside_page(x, y):
        return None
    edge = 1.2 * px
    in_flap = x >= 0.60 and y <= 0.28
    if in_flap:
        return EDGE if x <= 0.60 + edge or y >= 0.28 - edge else FOLD
    on_cut = (x - 0.60) > (y - 0.06) - edge * 1.4
    if x < 0.18 + edge or x > 0.82 - edge or y < 0.06 + edge or y > 0.94 - edge or on_cut:
        return EDGE
    if 0.56 <= y <= 0.80:
        return BAND
    for top in (0.24, 0.36, 0.46):
        if top <= y <= top + 0.045 and 0.28 <= x <= (0.54 if top < 0.3 else 0.72):
            return TEXT
    return PAPER


def render(size):
    """RGBA rows, 4x4 supersampled."""
    rows = []
    sub = 4
    px = 1.0 / size
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(sub):
                for si in range(sub):
                    c = shade((i + (si + 0.5) / sub) / size, (j + (sj + 0.5) / sub) / size, px)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (sub * sub)))
        rows.append(row)
    return rows


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PAL256 = CUBE + [(v, v, v) for v in range(8, 248, 6)][:40]


def nearest(palette, c):
    return min(range(len(palette)), key=lambda k: sum((palette[k][t] - c[t]) ** 2 for t in range(3)))


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def and_mask(rows):
    out = b""
    for row in reversed(rows):
        bits = 0
        line = bytearray()
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p[3] < 128 else 0)
            if i % 8 == 7:
                line.append(bits); bits = 0
        if len(row) % 8:
            line.append(bits << (8 - len(row) % 8))
        out += pad4(bytes(line))
    return out


def dib(rows, bpp):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    if bpp == 32:
        pixels = b"".join(bytes(b for p in row for b in (p[2], p[1], p[0], p[3])) for row in reversed(rows))
        return header + pixels + and_mask(rows)
    palette = VGA16 if bpp == 4 else PAL256
    table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    cache = {}
    data = b""
    for row in reversed(rows):
        idx = []
        for p in row:
            key = p[:3] if p[3] >= 128 else None
            if key not in cache:
                cache[key] = 0 if key is None else nearest(palette, key)
            idx.append(cache[key])
        if bpp == 4:
            if len(idx) % 2:
                idx.append(0)
            line = bytes((idx[k] << 4) | idx[k + 1] for k in range(0, len(idx), 2))
        else:
            line = bytes(idx)
        data += pad4(line)
    return header + table + data + and_mask(rows)


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(b for p in row for b in p) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = []
    renders = {s: render(s) for s in (16, 24, 32, 48, 256)}
    for bpp in (4, 8, 32):
        for s in (16, 24, 32, 48):
            images.append((s, bpp, dib(renders[s], bpp)))
    images.append((256, 32, png(renders[256])))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, bpp, data in images:
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 16 if bpp == 4 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(d for _, _, d in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res/app.ico")

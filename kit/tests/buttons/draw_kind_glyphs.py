#!/usr/bin/python3
"""Draws the bitmap buttons' kind glyphs (kit/resources/buttons/QZCOMMON_*.png): two 18 x 18 cells each,
the picture and its disabled look (grey with a white relief), on olive, the transparent colour that the
bottom-left pixel gives. Written with stored (level 0) deflate blocks. Run from the repository root."""
import math
import struct
import zlib

N = 18
OLIVE = (128, 128, 0)


def disc(cx, cy, r):
    return {(x, y) for x in range(N) for y in range(N) if (x - cx) ** 2 + (y - cy) ** 2 <= r * r}


def ring(cx, cy, r1, r2):
    return disc(cx, cy, r2) - disc(cx, cy, r1)


def thick_line(x0, y0, x1, y1, w):
    pts = set()
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 4) + 1
    for i in range(steps + 1):
        t = i / steps
        x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
        for dx in range(-w, w + 1):
            for dy in range(-w, w + 1):
                if dx * dx + dy * dy <= w * w:
                    px, py = int(round(x + dx * 0.5)), int(round(y + dy * 0.5))
                    if 0 <= px < N and 0 <= py < N:
                        pts.add((px, py))
    return pts


def check(ox=0):
    return thick_line(3 + ox, 9, 7 + ox, 13, 2) | thick_line(7 + ox, 13, 14 + ox, 4, 2)


def cross():
    return thick_line(4, 4, 13, 13, 2) | thick_line(13, 4, 4, 13, 2)


def question():
    shape = set()
    for a in range(200, 470, 5):
        r = math.radians(a)
        shape |= thick_line(8.5 + 4 * math.cos(r), 6 + 3.5 * math.sin(r), 8.5 + 4 * math.cos(r), 6 + 3.5 * math.sin(r), 1)
    shape |= thick_line(8.5, 9.5, 8.5, 11, 1)
    shape |= {(8, 14), (9, 14), (8, 15), (9, 15)}
    return shape


def door():
    shape = {(x, y) for x in range(4, 14) for y in range(2, 16) if x in (4, 13) or y in (2, 15)}
    shape |= {(x, 2) for x in range(4, 14)} | {(11, 9), (11, 10)}
    return shape


def octagon():
    return {(x, y) for x in range(2, 16) for y in range(2, 16) if abs(x - 8.5) + abs(y - 8.5) <= 9.5}


def retry():
    shape = set()
    for a in range(40, 330, 4):
        r = math.radians(a)
        shape |= thick_line(8.5 + 5 * math.cos(r), 8.5 - 5 * math.sin(r), 8.5 + 5 * math.cos(r), 8.5 - 5 * math.sin(r), 1)
    shape |= thick_line(12, 2, 13, 6, 1) | thick_line(13, 6, 9, 6, 1)
    return shape


def arrow():
    return thick_line(2, 9, 13, 9, 1) | thick_line(13, 9, 9, 5, 1) | thick_line(13, 9, 9, 13, 1)


def no_sign():
    return ring(8.5, 8.5, 4.5, 7) | thick_line(4, 13, 13, 4, 1)


GLYPHS = {
    "QZCOMMON_OK": [(check(), (0, 128, 0))],
    "QZCOMMON_CANCEL": [(cross(), (192, 0, 0))],
    "QZCOMMON_HELP": [(question(), (0, 0, 192))],
    "QZCOMMON_YES": [(check(), (0, 160, 64))],
    "QZCOMMON_NO": [(no_sign(), (192, 0, 0))],
    "QZCOMMON_CLOSE": [(door(), (96, 48, 0))],
    "QZCOMMON_ABORT": [(octagon(), (192, 0, 0)), (cross() & disc(8.5, 8.5, 5), (255, 255, 255))],
    "QZCOMMON_RETRY": [(retry(), (0, 128, 0))],
    "QZCOMMON_IGNORE": [(arrow(), (0, 0, 160))],
    "QZCOMMON_ALL": [(check(-2), (0, 128, 0)), (check(2), (0, 96, 0))],
}


def png(pixels, w, h):
    raw = b"".join(b"\0" + bytes(c for x in range(w) for c in pixels[y * w + x]) for y in range(h))
    def chunk(t, body):
        return struct.pack(">I", len(body)) + t + body + struct.pack(">I", zlib.crc32(t + body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b""))


for name, layers in GLYPHS.items():
    w = 2 * N
    pixels = [OLIVE] * (w * N)
    for shape, colour in layers:
        for (x, y) in shape:
            pixels[y * w + x] = colour
    union = set().union(*(s for s, _ in layers))
    for (x, y) in union:
        if x + 1 < N and y + 1 < N and (x + 1, y + 1) not in union:
            pixels[(y + 1) * w + N + x + 1] = (255, 255, 255)
    for (x, y) in union:
        pixels[y * w + N + x] = (128, 128, 128)
    pixels[(N - 1) * w] = OLIVE
    with open(f"kit/resources/buttons/{name}.png", "wb") as f:
        f.write(png(pixels, w, N))

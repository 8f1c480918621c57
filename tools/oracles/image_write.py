#!/usr/bin/python3
# Writes a small test image with nothing but the standard library, as an outside source of PNG and
# BMP bytes for the image codec. Usage: image_write.py png|bmp <output file>
# The image is 3 x 2: row 0 red, green, blue; row 1 (10, 20, 30), then (for PNG) a fully transparent
# pixel and black at alpha 128; BMP (24-bit) has white and black there.
import struct
import sys
import zlib

kind, path = sys.argv[1], sys.argv[2]
rgba = [[(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)],
        [(10, 20, 30, 255), (255, 255, 255, 0), (0, 0, 0, 128)]]

if kind == 'png':
    def chunk(tag, body):
        return struct.pack('>I', len(body)) + tag + body + struct.pack('>I', zlib.crc32(tag + body) & 0xFFFFFFFF)
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in rgba)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 3, 2, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
else:
    rows = [[(10, 20, 30), (255, 255, 255), (0, 0, 0)], [(255, 0, 0), (0, 255, 0), (0, 0, 255)]]  # bottom-up
    stride = (3 * 3 + 3) & ~3
    pixels = b''.join(bytes(c for (r, g, b) in row for c in (b, g, r)) + b'\x00' * (stride - 9) for row in rows)
    header = struct.pack('<IiiHHIIiiII', 40, 3, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    data = b'BM' + struct.pack('<IHHI', 14 + 40 + len(pixels), 0, 0, 54) + header + pixels
open(path, 'wb').write(data)

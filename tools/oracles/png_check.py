"""Checks a PNG file against the picture it was made from.

usage: png_check.py PNG RAW WIDTH HEIGHT
RAW holds the source pixels as R, G, B bytes, rows from the top. Prints:
  chunks TYPE:LENGTH ...        (walked with struct and zlib.crc32; exit 1 on a bad CRC)
  ihdr WIDTH HEIGHT DEPTH COLOURTYPE
  plte ENTRIES
  zlib FLEVEL
  pixels EQUAL|DIFFERENT COUNT   (Pillow's decoding compared with RAW)
"""
import struct
import sys
import zlib

from PIL import Image


def main():
    png, raw, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    data = open(png, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, chunks, idat = 8, [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            print("bad crc in", kind)
            sys.exit(1)
        chunks.append("%s:%d" % (kind.decode(), length))
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            ihdr = "ihdr %d %d %d %d" % (w, h, depth, colour)
        if kind == b"PLTE":
            plte = "plte %d" % (length // 3)
        if kind == b"IDAT":
            idat += body
        pos += 12 + length
    print("chunks " + " ".join(chunks))
    print(ihdr)
    print(plte)
    print("zlib %d" % (idat[1] >> 6))
    source = open(raw, "rb").read()
    decoded = Image.open(png).convert("RGB").tobytes()
    different = sum(1 for i in range(0, len(source), 3) if source[i:i + 3] != decoded[i:i + 3])
    print("pixels %s %d" % ("EQUAL" if different == 0 and len(source) == len(decoded) else "DIFFERENT", different))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reads a BMP file as a program opens it: its file header by hand and its pixels through Pillow.

usage: bmp_check.py BMP
Prints:
  header FILESIZE PIXELOFFSET ACTUALSIZE   (the file header's fields and the file's real size)
  size WIDTH HEIGHT                        (Pillow's)
  pixel X Y R G B                          (every pixel, rows from the top, Pillow's decoding)
"""
import struct
import sys

from PIL import Image


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    assert data[:2] == b"BM", "signature"
    size, _, offset = struct.unpack("<III", data[2:14])
    print("header %d %d %d" % (size, offset, len(data)))
    image = Image.open(path)
    image.load()
    image = image.convert("RGB")
    print("size %d %d" % image.size)
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            print("pixel %d %d %d %d %d" % ((x, y) + image.getpixel((x, y))))


main()

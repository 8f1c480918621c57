"""Prints, for every byte 0..255 of a Windows code page, the code point Python's
codec gives it, or -1 where the codec leaves the byte undefined.

usage: codepage_table.py 1251
"""
import sys

cp = "cp" + sys.argv[1]
for b in range(256):
    try:
        print(ord(bytes([b]).decode(cp)))
    except UnicodeDecodeError:
        print(-1)

#!/usr/bin/python3
# The Unicode character of every byte of the Windows code pages 1250, 1251 and 1252 as Python's codecs
# decode them; a byte Python leaves undefined is given as the C1 control of the same value, as Windows maps it.
# Output lines: <code page> <byte> <code point>
for cp in (1250, 1251, 1252):
    for b in range(256):
        try:
            ch = bytes([b]).decode('cp%d' % cp)
        except UnicodeDecodeError:
            ch = chr(b)
        print(cp, b, ord(ch))

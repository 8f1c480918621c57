#!/usr/bin/python3
"""The defined names of .xls files as python3-xlrd reads them, with the shape of each name's formula: its tokens
in order, every byte kept except the link-table indexes (EXTERNSHEET index of a 3-D reference, position of a
name), which a writer may number differently. One name a line:
  NAME <file index> <name> <scope> <hidden> <token>[ <token>...]
where a token is its id in hex, then ':' and its data in hex with the indexes written as '..'.

usage: xls_name_tokens.py SRC.xls...
"""
import os
import struct
import sys

import xlrd

# Data bytes after the id of each token (base id, class bits cleared for the operand tokens); None: variable.
SIZES = {0x01: 4, 0x02: 4, 0x03: 0, 0x04: 0, 0x05: 0, 0x06: 0, 0x07: 0, 0x08: 0, 0x09: 0, 0x0A: 0, 0x0B: 0,
         0x0C: 0, 0x0D: 0, 0x0E: 0, 0x0F: 0, 0x10: 0, 0x11: 0, 0x12: 0, 0x13: 0, 0x14: 0, 0x15: 0, 0x16: 0,
         0x17: None, 0x18: None, 0x19: None, 0x1C: 1, 0x1D: 1, 0x1E: 2, 0x1F: 8, 0x20: 7, 0x21: 2, 0x22: 3,
         0x23: 4, 0x24: 4, 0x25: 8, 0x26: 6, 0x27: 6, 0x28: 6, 0x29: 2, 0x2A: 4, 0x2B: 8, 0x2C: 4, 0x2D: 8,
         0x2E: 2, 0x2F: 2, 0x39: 6, 0x3A: 6, 0x3B: 10, 0x3C: 6, 0x3D: 10}


def shape(data):
    out, pos = [], 0
    while pos < len(data):
        t = data[pos]
        base = t if t < 0x20 else (t & 0x1F) | 0x20
        size = SIZES.get(base, -1)
        if size == -1:
            out.append(f'{t:02x}?' + data[pos + 1:].hex())
            break
        if size is None:
            if base == 0x17:  # string: count, option, characters
                n, opt = data[pos + 1], data[pos + 2]
                size = 2 + n * (2 if opt & 1 else 1)
            elif base == 0x19:  # attribute: a choose has a jump table
                opt, n = data[pos + 1], struct.unpack_from('<H', data, pos + 2)[0]
                size = 3 + (2 * (n + 1) if opt & 0x04 else 0)
            else:
                out.append(f'{t:02x}?' + data[pos + 1:].hex())
                break
        body = bytearray(data[pos + 1:pos + 1 + size])
        text = body.hex()
        if base in (0x3A, 0x3B, 0x3C, 0x3D, 0x39):
            text = '..' + body[2:].hex()            # the EXTERNSHEET index
            if base == 0x39:
                text = '....' + body[4:].hex()      # and the name's position
        elif base == 0x23:
            text = '..' + body[2:].hex()            # the name's position
        out.append(f'{t:02x}:{text}')
        pos += 1 + size
    return ' '.join(out)


def main():
    for index, path in enumerate(sys.argv[1:]):
        book = xlrd.open_workbook(path, logfile=open(os.devnull, 'w'))
        for n in book.name_obj_list:
            print(f'NAME {index} {n.name} {n.scope} {n.hidden} {shape(n.raw_formula)}')
    return 0


if __name__ == '__main__':
    sys.exit(main())

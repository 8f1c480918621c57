#!/usr/bin/python3
"""Writes formulas with python3-xlwt and prints the parsed-expression bytes it
stored, read back with python3-olefile and a plain BIFF record walker.

usage: xls_formula_xlwt.py OUT.xls FORMULA...
Sheets: "Data" (the formulas, one per row of column A), "Other", "My Sheet".
Output, one record per line, bodies in hex:
  SUPBOOK <hex> / EXTERNSHEET <hex> / EXTERNNAME <hex> / NAME <hex>
  FORMULA <row> <col> <options> <rgce hex>
"""
import struct
import sys

import olefile
import xlwt


def main():
    out = sys.argv[1]
    formulas = sys.argv[2:]
    wb = xlwt.Workbook(encoding='utf-8')
    data = wb.add_sheet('Data')
    other = wb.add_sheet('Other')
    wb.add_sheet('My Sheet')
    other.write(0, 0, 1)
    for row, text in enumerate(formulas):
        data.write(row, 0, xlwt.Formula(text))
    wb.save(out)

    ole = olefile.OleFileIO(out)
    stream = ole.openstream('Workbook').read()
    ole.close()
    pos = 0
    names = {0x01AE: 'SUPBOOK', 0x0017: 'EXTERNSHEET', 0x0023: 'EXTERNNAME', 0x0018: 'NAME'}
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from('<HH', stream, pos)
        body = stream[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rtype == 0 and size == 0:
            break  # zero padding at the end of the stream
        if rtype in names:
            print(names[rtype], body.hex())
        elif rtype == 0x0006:
            row, col = struct.unpack_from('<HH', body, 0)
            options, = struct.unpack_from('<H', body, 14)
            cce, = struct.unpack_from('<H', body, 20)
            print('FORMULA', row, col, options, body[22:22 + cce].hex())


if __name__ == '__main__':
    main()

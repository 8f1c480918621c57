#!/usr/bin/python3
"""cfile_xlwt_make.py FILE: writes a small workbook with python3-xlwt (its own compound-file writer)."""
import sys

import xlwt

book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Расчёт')
for r in range(60):
    for c in range(8):
        sheet.write(r, c, r * 100 + c)
sheet.write(0, 9, 'Привет')
book.add_sheet('Second').write(1, 1, 'text')
book.save(sys.argv[1])

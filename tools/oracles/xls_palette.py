#!/usr/bin/python3
# The BIFF8 default palette (colour indexes 8..63) as python3-xlrd knows it.
# Output lines: <colour index> <red> <green> <blue>
import xlrd.formatting
for i, (r, g, b) in enumerate(xlrd.formatting.excel_default_palette_b8):
    print(i + 8, r, g, b)

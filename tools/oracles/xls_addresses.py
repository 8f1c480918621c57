#!/usr/bin/python3
# Column letters and A1 cell/range names as python3-xlrd's formula helpers write them.
# Output lines:
#   col <index> <letters>                     for every BIFF8 column 0..255
#   cell <row> <col> <name> <absolute name>   for the cells given as row,col arguments
#   range <r1> <r2> <c1> <c2> <name>          for the areas given as r1,r2,c1,c2 (inclusive) arguments
import sys
from xlrd.formula import colname, cellname, cellnameabs, rangename2d

for c in range(256):
    print('col', c, colname(c))
for arg in sys.argv[1:]:
    parts = [int(x) for x in arg.split(',')]
    if len(parts) == 2:
        r, c = parts
        print('cell', r, c, cellname(r, c), cellnameabs(r, c))
    else:
        r1, r2, c1, c2 = parts
        # rangename2d takes half-open bounds and writes absolute references.
        print('range', r1, r2, c1, c2, rangename2d(r1, r2 + 1, c1, c2 + 1))

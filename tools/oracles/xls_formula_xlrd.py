#!/usr/bin/python3
"""Decompiles parsed-expression bytes with python3-xlrd's own formula decoder.

usage: xls_formula_xlrd.py HEX...
The workbook the bytes belong to has the sheets "Sheet1", "Sheet2" and
"My Sheet", EXTERNSHEET entries 0..2 for them (own workbook, document 0) and
one defined name "Total". Prints one line per formula: xlrd's text, or
"ERROR <message>" when xlrd cannot decode it.
"""
import io
import sys

import xlrd.formula as F


class Name:
    def __init__(self, name):
        self.name = name
        self.scope = -1
        self.macro = 0
        self.binary = 0
        self.evaluated = 1
        self.result = None
        self.basic_formula_len = 0


class Book:
    def sheet_names(self):
        return self._sheet_names


def main():
    bk = Book()
    bk.biff_version = 80
    bk.encoding = 'utf-16le'
    bk.logfile = io.StringIO()
    bk._sheet_names = ['Sheet1', 'Sheet2', 'My Sheet']
    bk._all_sheets_map = [0, 1, 2]
    bk._externsheet_info = [(0, 0, 0), (0, 1, 1), (0, 2, 2)]
    bk._externsheet_type_b57 = []
    bk._supbook_locals_inx = 0
    bk._supbook_addins_inx = None
    bk.addin_func_names = []
    bk.name_obj_list = [Name('Total')]
    for hexed in sys.argv[1:]:
        data = bytes.fromhex(hexed)
        try:
            # blah=1 only writes xlrd's trace to the string buffer
            text = F.decompile_formula(bk, data, len(data), F.FMLA_TYPE_CELL, 0, 0, blah=1)
            print(text if text is not None else 'ERROR no single expression')
        except Exception as e:  # noqa: BLE001 - any failure is reported as such
            print('ERROR', type(e).__name__, str(e).replace('\n', ' '))


if __name__ == '__main__':
    main()

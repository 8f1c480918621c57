#!/usr/bin/python3
"""What LibreOffice (headless) reads as formulas and defined names from .xls files: each file is converted to
.fods in one office run and the formula texts and named expressions of the document are printed, one a line:
  FORMULA <file index> <sheet> <row> <col> <formula as LibreOffice writes it in ODF>
  MATRIX <file index> <sheet> <row> <col> <columns> <rows>        an array formula's area
  NAME <file index> <sheet name or -> <name> <range or expression>

usage: xls_lo_formulas.py OUTDIR SRC.xls...
"""
import os
import pathlib
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_lo  # noqa: E402

TABLE = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
OFFICE = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'


def t(name):
    return f'{{{TABLE}}}{name}'


def names(index, element, scope, out):
    for group in element.findall(t('named-expressions')):
        for n in group:
            value = n.get(t('cell-range-address')) or n.get(t('expression')) or ''
            out.append(f'NAME {index} {scope} {n.get(t("name"))} {value}')


def dump(index, path, out):
    root = ET.parse(path).getroot()
    body = root.find(f'{{{OFFICE}}}body/{{{OFFICE}}}spreadsheet')
    for s, table in enumerate(body.findall(t('table'))):
        row = 0
        for r in table.iter(t('table-row')):
            repeat_rows = int(r.get(t('number-rows-repeated'), '1'))
            col = 0
            for c in r:
                if c.tag not in (t('table-cell'), t('covered-table-cell')):
                    continue
                repeat = int(c.get(t('number-columns-repeated'), '1'))
                formula = c.get(t('formula'))
                if formula is not None:
                    for k in range(repeat):
                        out.append(f'FORMULA {index} {s} {row} {col + k} {formula}')
                    cols = c.get(t('number-matrix-columns-spanned'))
                    if cols:
                        out.append(f'MATRIX {index} {s} {row} {col} {cols} {c.get(t("number-matrix-rows-spanned"))}')
                col += repeat
            row += repeat_rows
        names(index, table, table.get(t('name')), out)
    names(index, body, '-', out)


def main():
    outdir = pathlib.Path(sys.argv[1])
    sources = sys.argv[2:]
    rc = xls_lo.convert('fods', str(outdir), sources)
    if rc:
        return rc
    out = []
    for i, src in enumerate(sources):
        dump(i, outdir / (pathlib.Path(src).stem + '.fods'), out)
    sys.stdout.write('\n'.join(out) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())

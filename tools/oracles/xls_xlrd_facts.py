#!/usr/bin/python3
"""Prints what python3-xlrd 1.2 (formatting_info=True) reads from an .xls file beside xls_xlrd_dump.py's
facts: the date system, the number format of every cell and the formatting of text cells character by
character, one fact a line:
  DATEMODE <0 for the 1900 system, 1 for 1904>
  CELLFORMAT <sheet> <row> <col> <format id>
  RICH <sheet> <row> <col> <first>-<last> <weight> <italic> <height in twips> <colour index> <underline>
       <struck out> <escapement> <family> <character set> <font name>;...
     the text's characters in spans of the same font (0-based, inclusive); only for texts with runs
"""
import sys

import xlrd


def font_key(book, index):
    f = book.font_list[index]
    return (f.weight, int(f.italic), f.height, f.colour_index, f.underline_type, int(f.struck_out), f.escapement,
            f.family, f.character_set, f.name)


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    out = [f'DATEMODE {book.datemode}']
    for si in range(book.nsheets):
        sh = book.sheet_by_index(si)
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[cell.xf_index]
                out.append(f'CELLFORMAT {si} {r} {c} {xf.format_key}')
        for (r, c), runs in sorted(sh.rich_text_runlist_map.items()):
            text = sh.cell_value(r, c)
            base = book.xf_list[sh.cell_xf_index(r, c)].font_index
            fonts = []
            for i in range(len(text)):
                index = base
                for pos, f in runs:
                    if pos <= i:
                        index = f
                fonts.append(font_key(book, index))
            spans = []
            start = 0
            for i in range(1, len(text) + 1):
                if i == len(text) or fonts[i] != fonts[start]:
                    spans.append(f'{start}-{i - 1} ' + ' '.join(str(v) for v in fonts[start]))
                    start = i
            out.append(f'RICH {si} {r} {c} ' + ';'.join(spans))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()

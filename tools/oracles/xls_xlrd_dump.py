#!/usr/bin/python3
"""Prints what python3-xlrd 1.2 (formatting_info=True) reads from an .xls file, one fact per line, in a form
the tests compare with the model:
  SHEET <index> <visibility> <name>
  CELL <sheet> <row> <col> <kind> <value>        kind: n number, s text, b boolean, d date number, e blank
  MERGE <sheet> <r1> <r2> <c1> <c2>              inclusive
  COLWIDTH <sheet> <col> <width 1/256> <hidden> <level>
  ROWHEIGHT <sheet> <row> <twips> <hidden> <level> <custom>
  LINK <sheet> <row> <col> <type> <target>
  NOTE <sheet> <row> <col> <author>|<text>
  NAME <name> <sheet-scope> <formula-text>
  VIEW <sheet> frozen <0|1> rows <n> cols <n> zoom <percent or None>
  FONTS <count> / XFS <count> / FORMAT <id> <text>
With a PASSWORD after the file, the file is first decrypted by python3-msoffcrypto-tool (exit 2 when the
password does not fit).
Text is written with \\n for line breaks; numbers with repr().
"""
import sys

import xlrd


def esc(s):
    return (s or '').replace('\\', '\\\\').replace('\n', '\\n')


def main():
    path = sys.argv[1]
    if len(sys.argv) > 2:
        import io
        import msoffcrypto
        with open(path, 'rb') as f:
            office = msoffcrypto.OfficeFile(f)
            try:
                office.load_key(password=sys.argv[2])
            except msoffcrypto.exceptions.InvalidKeyError as e:
                print('wrong password:', e)
                sys.exit(2)
            plain = io.BytesIO()
            office.decrypt(plain)
        book = xlrd.open_workbook(file_contents=plain.getvalue(), formatting_info=True)
    else:
        book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    out.append(f'FONTS {len(book.font_list)}')
    out.append(f'XFS {len(book.xf_list)}')
    for fid in sorted(book.format_map):
        out.append(f'FORMAT {fid} {esc(book.format_map[fid].format_str)}')
    for name in book.name_obj_list:
        # xlrd 1.2 keeps the text of a name's evaluated formula in its result.
        text = name.result.text if name.result is not None and name.result.text is not None else ''
        out.append(f'NAME {esc(name.name)} {name.scope} {esc(str(text))}')
    for si in range(book.nsheets):
        sh = book.sheet_by_index(si)
        out.append(f'SHEET {si} {sh.visibility} {esc(sh.name)}')
        out.append(f'VIEW {si} frozen {sh.panes_are_frozen} rows {sh.horz_split_pos} cols {sh.vert_split_pos} '
                   f'zoom {sh.scl_mag_factor}')
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                t = cell.ctype
                if t == xlrd.XL_CELL_EMPTY:
                    continue
                if t == xlrd.XL_CELL_NUMBER:
                    xf = book.xf_list[cell.xf_index]
                    fmt = book.format_map.get(xf.format_key)
                    kind = 'n'
                    out.append(f'CELL {si} {r} {c} {kind} {cell.value!r}')
                elif t == xlrd.XL_CELL_DATE:
                    out.append(f'CELL {si} {r} {c} d {cell.value!r}')
                elif t == xlrd.XL_CELL_TEXT:
                    out.append(f'CELL {si} {r} {c} s {esc(cell.value)}')
                elif t == xlrd.XL_CELL_BOOLEAN:
                    out.append(f'CELL {si} {r} {c} b {int(cell.value)}')
                elif t == xlrd.XL_CELL_BLANK:
                    out.append(f'CELL {si} {r} {c} e {cell.xf_index}')
                elif t == xlrd.XL_CELL_ERROR:
                    out.append(f'CELL {si} {r} {c} x {cell.value}')
        for (r1, r2, c1, c2) in sh.merged_cells:
            out.append(f'MERGE {si} {r1} {r2 - 1} {c1} {c2 - 1}')
        for c, info in sorted(sh.colinfo_map.items()):
            out.append(f'COLWIDTH {si} {c} {info.width} {info.hidden} {info.outline_level}')
        for r, info in sorted(sh.rowinfo_map.items()):
            out.append(f'ROWHEIGHT {si} {r} {info.height} {info.hidden} {info.outline_level} '
                       f'{info.height_mismatch}')
        for link in sh.hyperlink_list:
            target = link.url_or_path or ''
            if link.textmark:
                target = target + '#' + link.textmark if target else link.textmark
            for r in range(link.frowx, link.lrowx + 1):
                for c in range(link.fcolx, link.lcolx + 1):
                    out.append(f'LINK {si} {r} {c} {link.type} {esc(target)}')
        for (r, c), note in sorted(sh.cell_note_map.items()):
            out.append(f'NOTE {si} {r} {c} {esc(note.author)}|{esc(note.text)}')
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()

#!/usr/bin/python3
# Writes a workbook with python3-xlwt, one NUMBER cell per style below in rows 0, 1, ... of column 0, then walks
# the BIFF8 records of its Workbook stream (extracted with python3-olefile) and prints, in file order:
#   FONT <hex body>          every FONT record
#   XF <hex body>            every XF record
#   FORMAT <id> <text>       every FORMAT record
#   CELL <row> <xf index>    every NUMBER or RK record of the sheet
# Usage: xls_xlwt_formats.py OUT.xls
import struct, sys
import olefile, xlwt

STYLES = [
    ('font: name Times New Roman, height 240, bold on, italic on, colour red; '
     'borders: left thin, right medium, top dashed, bottom double; '
     'alignment: horizontal center, vertical top, wrap on; pattern: pattern solid, fore_colour yellow', '0.00'),
    ('font: struck_out on, underline single, escapement superscript, colour blue; '
     'alignment: horizontal right, indent 3, rotation 90', None),
    ('font: underline double_acc, escapement subscript, height 190; '
     'pattern: pattern fine_dots, fore_colour green, back_colour blue; '
     'borders: left thick, left_colour red, bottom hair, bottom_colour blue', None),
    ('protection: cell_locked false; alignment: vertical center, horizontal justified', None),
    ('font: name \u0422\u0430\u0439\u043c\u0441, height 210, underline single_acc', '[$-419]dd.mm.yyyy'),
]

def main(path):
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('S')
    for row, (style_text, fmt) in enumerate(STYLES):
        style = xlwt.easyxf(style_text, num_format_str=fmt) if fmt else xlwt.easyxf(style_text)
        ws.write(row, 0, row + 0.5, style)
    wb.save(path)
    with olefile.OleFileIO(path) as ole:
        data = ole.openstream('Workbook').read()
    pos = 0
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from('<HH', data, pos)
        body = data[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0x0031:
            print('FONT', body.hex())
        elif rid == 0x00E0:
            print('XF', body.hex())
        elif rid == 0x041E:
            fid, n, flags = struct.unpack_from('<HHB', body, 0)
            text = body[5:5 + 2 * n].decode('utf-16-le') if flags & 1 else body[5:5 + n].decode('latin-1')
            print('FORMAT', fid, text.encode('unicode_escape').decode('ascii'))
        elif rid in (0x0203, 0x027E):  # NUMBER, RK
            r, c, xf = struct.unpack_from('<HHH', body, 0)
            print('CELL', r, xf)

if __name__ == '__main__':
    main(sys.argv[1])

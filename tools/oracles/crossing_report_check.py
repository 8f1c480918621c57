#!/usr/bin/python3
"""Checks Kelvarin's calculation reports and registers, read back by python3-xlrd and by
LibreOffice (converted to CSV), against the project they were made from and against the
independent calculation of crossing_calc.py.

usage: crossing_report_check.py MANIFEST.json
MANIFEST.json:
  {"project": PROJECT.json (see crossing_calc.py; "answers" there are ignored),
   "libreoffice": true | false,
   "reports": [{"kind": "calc" | "register", "path": REPORT.xls, "template": TEMPLATE.xls,
                "language": "en" | "ru", "units": 0 | 1, "answers": ["Yes" | "No", ...],
                "sheets": [expected sheet names] (calc, optional: "Crossing <name>" by default)}]}
Prints one line per failure and the number of checks; exits 1 on any failure.

What is checked (cells are 0-based (row, column)):
- calc: the sheet names; the fixed cells of the climate and coefficients on every sheet; each
  crossing's title, wire, stresses and tensions (in the report's units), spans and levels, wire
  data; the structure table at rows 28..27+m (values of the structures calculated in this run,
  inputs only for structures whose calculation stopped on a result code, nothing for the structure
  answered "No" and those after it), all its cells boxed in thin lines; the wire length and support stresses; the
  summary table at rows 31+m..30+2m (every structure; results of those calculated in this run,
  the one answered "No" included; integer 0 in the breakdown columns where the breakdown
  state does not apply), its header at row 29+m and the signatures at 33+2m; heights and widths;
  the template's labels unchanged (so the template of the language and units was used); and the
  identities clearance = top level - sag - elevation (overcrossings) and table sag = summary sag.
- both: every sheet's page header and footer (HEADER and FOOTER records, read from the workbook stream
  as xlrd's compound-document reader gives it) are those of the template's first sheet, which carry
  the page number (&P) and the file name (&F).
- register: rows from 3, one per structure reached, the crossing's name and span on its first
  row, thin left and right borders on columns 1..14 and a bottom border on the row of the
  crossing's last structure, each in a dark colour of the file's palette (xlrd) and, with
  "libreoffice", as LibreOffice reads them (converted to ODS), nothing after the last row.
Calculated values agree with crossing_calc.py at 1e-4 relative; inputs are echoed exactly.
"""
import csv
import json
import os
import pathlib
import shutil
import sys
import tempfile

import xlrd

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import crossing_calc  # noqa: E402
import lo_process  # noqa: E402

failures = []
checks = 0

EMPTY = object()   # the cell holds no value (it may be formatted)
CALC_TOL = 1e-4    # relative, against the independent calculation
ECHO_TOL = 1e-12   # relative, values the report copies from the project
SHEET_PREFIX = {'en': 'Crossing', 'ru': 'Пересечение'}


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
    return condition


class Calc(float):
    """A number from the independent calculation (compared at CALC_TOL)."""


def close(actual, expected):
    tol = CALC_TOL if isinstance(expected, Calc) else ECHO_TOL
    return abs(actual - expected) <= tol * max(abs(expected), 1e-6)


def matches(actual, expected):
    """actual: None (no value), str or float."""
    if expected is EMPTY:
        return actual is None
    if isinstance(expected, str):
        return actual == expected
    return isinstance(actual, float) and close(actual, expected if isinstance(expected, Calc) else float(expected))


def xlrd_value(sheet, row, col):
    if row >= sheet.nrows or col >= sheet.row_len(row):
        return None
    cell = sheet.cell(row, col)
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return cell.value
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return float(cell.value)
    return ('other', cell.ctype, cell.value)


def csv_value(grid, row, col):
    if row >= len(grid) or col >= len(grid[row]) or grid[row][col] == '':
        return None
    text = grid[row][col]
    try:
        return float(text)
    except ValueError:
        return text


def cell_name(row, col):
    return xlrd.formula.cellname(row, col)


def thin(book, sheet, row, col, sides):
    """sides: the line styles (left, right, top, bottom) that must be thin (1); None: any."""
    if row >= sheet.nrows or col >= sheet.row_len(row):
        return False
    xf = book.xf_list[sheet.cell_xf_index(row, col)]
    # A cell whose format is marked as a style shows no boxes in LibreOffice, whatever its borders say.
    check(not xf.is_style, f'{cell_name(row, col)}: the cell uses style format {sheet.cell_xf_index(row, col)}')
    b = xf.border
    got = (b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style)
    return all(want is None or g == want for g, want in zip(got, sides))


# ---- what a calculation report must hold ----------------------------------------------------

def unit_factors(units):
    return (0.01, 10.0) if units else (1.0, 1.0)   # force, stress


def breakdown_applies(crossing, tower):
    return crossing['mode'] != 0 and tower['required_breakdown'] != 0


def calc_expected(project, results, language, units):
    """{sheet index: {(row, col): expected}}, and the list of per-sheet facts for the layout checks."""
    ff, sf = unit_factors(units)
    kl, co = project['climate'], project['coefficients']
    fixed = {}
    for i, key in enumerate(['ice', 'wind_max', 'wind_ice', 't_min', 't_max', 't_ice', 't_ice_wind', 't_average']):
        fixed[(3 + i, 4)] = kl[key]
    for i, v in enumerate(co['wind']):
        fixed[(3 + i, 11)] = v
    for i, v in enumerate(co['ice']):
        fixed[(7 + i, 11)] = v
    fixed[(2, 17)] = 'ABC'[co['terrain'] - 1]
    fixed[(3, 17)] = float(int(co['height1']))
    sheets = {}
    for k, (crossing, entry) in enumerate(zip(project['crossings'], results)):
        cells = dict(fixed)
        wire = project['wires'][crossing['wire']]
        area = wire['area']
        cells[(12, 1)] = SHEET_PREFIX[language] + ' ' + crossing['name']
        cells[(13, 3)] = crossing['wire']
        if crossing['use_tensions']:
            cells[(14, 3)] = crossing['max_tension'] / area * sf if area else EMPTY
            cells[(15, 3)] = crossing['mean_tension'] / area * sf if area else EMPTY
            cells[(14, 4)] = crossing['max_tension'] * ff
            cells[(15, 4)] = crossing['mean_tension'] * ff
        else:
            cells[(14, 3)] = crossing['max_stress'] * sf
            cells[(15, 3)] = crossing['mean_stress'] * sf
            cells[(14, 4)] = crossing['max_stress'] * area * ff
            cells[(15, 4)] = crossing['mean_stress'] * area * ff
        for row, value in enumerate([crossing['equivalent_span'], crossing['span'], crossing['attach_left'],
                                     crossing['attach_right'], crossing['ground_left'], crossing['ground_right'],
                                     crossing['ground_left'] + crossing['attach_left'],
                                     crossing['ground_right'] + crossing['attach_right']], start=16):
            cells[(row, 3)] = value
        for row, key in enumerate(['diameter', 'area', 'weight', 'modulus', 'expansion'], start=13):
            cells[(row, 11)] = wire[key] * (ff if key == 'modulus' else 1)
        cr = entry['crossing']
        cells[(20, 11)] = Calc(cr['wire_length']) if cr else EMPTY
        if cr and cr['stresses_set']:
            cells[(22, 11)] = Calc(cr['stress_left'] * sf)
            cells[(23, 11)] = Calc(cr['stress_right'] * sf)
        else:
            cells[(22, 11)] = cells[(23, 11)] = EMPTY
        towers = crossing['structures']
        m = len(towers)
        for j, (tower, res) in enumerate(zip(towers, entry['structures'])):
            row = 28 + j
            if res is None or j == entry['stopped_at']:
                for col in range(1, 11):
                    cells[(row, col)] = EMPTY
            else:
                done = res['code'] in (0, 8)
                complete = res['code'] == 0
                cells[(row, 1)] = tower['name']
                cells[(row, 3)] = tower['elevation']
                cells[(row, 7)] = tower['required']
                cells[(row, 8)] = tower['required_breakdown']
                cells[(row, 2)] = Calc(res['abscissa']) if done else EMPTY
                cells[(row, 4)] = Calc(res['reference_temp']) if done else EMPTY
                cells[(row, 5)] = Calc(res['sag']) if done else EMPTY
                cells[(row, 9)] = Calc(res['clearance']) if done else EMPTY
                if done and not breakdown_applies(crossing, tower):
                    cells[(row, 6)] = 0.0
                    cells[(row, 10)] = 0.0
                elif complete:
                    cells[(row, 6)] = Calc(res['breakdown_sag'])
                    cells[(row, 10)] = Calc(res['breakdown_clearance'])
                else:
                    cells[(row, 6)] = cells[(row, 10)] = EMPTY
            srow = 31 + m + j
            done = res is not None and res['code'] in (0, 8)
            cells[(srow, 1)] = tower['name']
            cells[(srow, 2)] = tower['distance']
            cells[(srow, 3)] = tower['elevation']
            cells[(srow, 6)] = tower['required']
            cells[(srow, 4)] = Calc(res['reference_temp']) if done else EMPTY
            cells[(srow, 5)] = Calc(res['sag']) if done else EMPTY
            cells[(srow, 7)] = Calc(res['clearance']) if done else EMPTY
            if breakdown_applies(crossing, tower):
                cells[(srow, 8)] = tower['required_breakdown']
                cells[(srow, 9)] = Calc(res['breakdown_clearance']) if done and res['code'] == 0 else EMPTY
            else:
                cells[(srow, 8)] = 0.0
                cells[(srow, 9)] = 0.0
        sheets[k] = cells
    return sheets


WIDTHS = {0: 0.83, 1: 25.86, 2: 9.29, 3: 9.71, 4: 8.71, 5: 7, 6: 9.29, 7: 9.29, 8: 9.29, 9: 9.29, 10: 9.29,
          11: 9.86, 12: 7, 13: 7}


def width_chars(info):
    pixels = info.width / 256 * 7
    return (pixels - 5) / 7 if pixels > 12 else pixels / 12


def template_texts(path):
    book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, 'w'))
    sh = book.sheet_by_index(0)
    return {(r, c): sh.cell(r, c).value for r in range(sh.nrows) for c in range(sh.row_len(r))
            if sh.cell(r, c).ctype == xlrd.XL_CELL_TEXT}


def check_calc_layout(label, book, sheet, project, k, results, template):
    crossing = project['crossings'][k]
    m = len(crossing['structures'])
    name = f'{label} sheet {sheet.name!r}'
    # Both tables boxed: every structure row and every summary row.
    for row in range(28, 28 + max(m, 1)):
        for col in range(1, 11):
            check(thin(book, sheet, row, col, (1, 1, 1, 1)), f'{name}: structure cell {cell_name(row, col)} not boxed')
    # The rows the report added are boxed in black (BIFF colour 8, the palette's first entry).
    for row in range(29, 28 + m):
        for col in range(1, 11):
            b = book.xf_list[sheet.cell_xf_index(row, col)].border
            colours = (b.left_colour_index, b.right_colour_index, b.top_colour_index, b.bottom_colour_index)
            check(colours == (8, 8, 8, 8), f'{name}: structure cell {cell_name(row, col)} border colours {colours}')
    for row in range(31 + m, 31 + 2 * m):
        for col in range(1, 10):
            check(thin(book, sheet, row, col, (1, 1, 1, 1)), f'{name}: summary cell {cell_name(row, col)} not boxed')
    # Labels of the template in place: the page above the tables, the structure table's header,
    # the summary header at 29 + m, its column numbers at 30 + m, the signatures at 33 + 2m.
    texts = template_texts(template)
    for (r, c), t in texts.items():
        if r < 28:
            target = r
        elif 30 <= r <= 31:
            target = r - 1 + m
        elif r >= 34:
            target = r - 2 + 2 * m
        else:
            continue
        if (r, c) == (12, 1):
            continue
        check(xlrd_value(sheet, target, c) == t,
              f'{name}: {cell_name(target, c)} is {xlrd_value(sheet, target, c)!r}, the template has {t!r} at '
              f'{cell_name(r, c)}')
    for col in range(1, 10):
        check(xlrd_value(sheet, 30 + m, col) == float(col), f'{name}: column number {col} not in row {30 + m}')
    # Heights and widths.
    for row, points in ((14, 24.75), (26, 24.75), (29 + m, 36.75)):
        info = sheet.rowinfo_map.get(row)
        check(info is not None and info.height == round(points * 20),
              f'{name}: row {row} is {info.height / 20 if info else None} pt high, not {points}')
    for col, chars in WIDTHS.items():
        info = sheet.colinfo_map.get(col)
        check(info is not None and abs(width_chars(info) - chars) < 0.01, f'{name}: column {col} width')
    # Identities read from the report's own cells.
    htop = max(sheet.cell_value(22, 3), sheet.cell_value(23, 3))
    for j, (tower, res) in enumerate(zip(crossing['structures'], results[k]['structures'])):
        if res is None or res['code'] not in (0, 8) or j == results[k]['stopped_at']:
            continue
        sag, clearance, elevation = (xlrd_value(sheet, 28 + j, c) for c in (5, 9, 3))
        if crossing['kind'] == 0 and None not in (sag, clearance):
            check(abs(clearance - (htop - sag - elevation)) < 1e-9,
                  f'{name}: row {28 + j}: clearance {clearance} is not top {htop} - sag {sag} - elevation {elevation}')
        check(xlrd_value(sheet, 31 + m + j, 5) == sag, f'{name}: structure {j + 1}: the two tables differ in sag')


def check_cells(label, read, expected):
    for (row, col), want in sorted(expected.items()):
        got = read(row, col)
        check(matches(got, want), f'{label}: {cell_name(row, col)} is {got!r}, expected '
                                  f'{"nothing" if want is EMPTY else repr(want)}')


# ---- register ------------------------------------------------------------------------------

def register_expected(project, results):
    """{(row, col): expected}, the rows (row, last-of-crossing) and the first free row."""
    cells, rows = {}, []
    r = 3
    for crossing, entry in zip(project['crossings'], results):
        towers = crossing['structures']
        first = True
        for j, (tower, res) in enumerate(zip(towers, entry['structures'])):
            if res is None or j == entry['stopped_at']:
                break
            if first:
                cells[(r, 1)] = crossing['name']
                cells[(r, 8)] = crossing['span']
            else:
                cells[(r, 1)] = cells[(r, 8)] = EMPTY
            first = False
            done = res['code'] in (0, 8)
            cells[(r, 2)] = tower['name']
            cells[(r, 9)] = tower['distance']
            cells[(r, 10)] = Calc(res['reference_temp']) if done else EMPTY
            cells[(r, 11)] = Calc(res['sag']) if done else EMPTY
            cells[(r, 12)] = Calc(res['clearance']) if done else EMPTY
            if done and (res['code'] == 0 or not breakdown_applies(crossing, tower)):
                cells[(r, 13)] = Calc(res['breakdown_clearance'] or 0.0)
            else:
                cells[(r, 13)] = EMPTY
            for col in (3, 4, 5, 6, 7, 14):
                cells[(r, col)] = EMPTY
            rows.append((r, j == len(towers) - 1))
            r += 1
    return cells, rows, r


def dark(rgb):
    """True for a colour a reader draws as a visible line on white (None: the index has no colour)."""
    return rgb is not None and 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] < 128


def check_register(label, book, template, project, results):
    check(book.nsheets == 1, f'{label}: {book.nsheets} sheets')
    sheet = book.sheet_by_index(0)
    cells, rows, end = register_expected(project, results)
    check_cells(label, lambda r, c: xlrd_value(sheet, r, c), cells)
    for row, last in rows:
        for col in range(1, 15):
            check(thin(book, sheet, row, col, (1, 1, None, 1 if last else 0)),
                  f'{label}: {cell_name(row, col)} borders (left, right thin; bottom {"thin" if last else "none"})')
            if row >= sheet.nrows or col >= sheet.row_len(row):
                continue
            b = book.xf_list[sheet.cell_xf_index(row, col)].border
            drawn = [('left', b.left_colour_index), ('right', b.right_colour_index)]
            if last:
                drawn.append(('bottom', b.bottom_colour_index))
            for side, index in drawn:
                check(dark(book.colour_map.get(index)),
                      f'{label}: {cell_name(row, col)} {side} border colour {index} '
                      f'({book.colour_map.get(index)}) is not dark')
    check(end >= sheet.nrows or all(sheet.cell(end, c).ctype == xlrd.XL_CELL_EMPTY for c in range(sheet.row_len(end))),
          f'{label}: row {end} after the last structure is not empty')
    for (r, c), t in template_texts(template).items():
        check(xlrd_value(sheet, r, c) == t, f'{label}: template label {cell_name(r, c)} {t!r} not kept')
    return {0: cells}


# ---- LibreOffice ----------------------------------------------------------------------------

CSV_ALL = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'


def libreoffice_csv(paths, outdir):
    with tempfile.TemporaryDirectory(prefix='lo-') as tmp:
        env = dict(os.environ, HOME=tmp)
        args = [f'-env:UserInstallation=file://{tmp}/profile', '--headless', '--norestore', '--nologo',
                '--infilter=MS Excel 97', '--convert-to', CSV_ALL, '--outdir', str(outdir)] + [str(p) for p in paths]
        _, out, err = lo_process.run(args, env, timeout=600)
    return out + err


ODS = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
       'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
       'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0'}


def ods_borders(path):
    """{(row, col): {'left'|'right'|'top'|'bottom': border text}} of the first sheet of an ODS file,
    from the cells' automatic styles (a cell without a style of its own takes its column's)."""
    import xml.etree.ElementTree as ET
    import zipfile
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read('content.xml'))
    q = lambda ns, name: f'{{{ODS[ns]}}}{name}'
    styles = {}
    for st in root.iter(q('style', 'style')):
        props = st.find(q('style', 'table-cell-properties'))
        sides = {}
        if props is not None:
            every = props.get(q('fo', 'border'))
            for side in ('left', 'right', 'top', 'bottom'):
                sides[side] = props.get(q('fo', 'border-' + side), every) or 'none'
        styles[st.get(q('style', 'name'))] = sides
    table = next(root.iter(q('table', 'table')))
    column_styles = []
    for column in table.iter(q('table', 'table-column')):
        column_styles += [column.get(q('table', 'default-cell-style-name'))] * int(
            column.get(q('table', 'number-columns-repeated'), '1'))
    result = {}
    row = 0
    for tr in table.iter(q('table', 'table-row')):
        repeat = int(tr.get(q('table', 'number-rows-repeated'), '1'))
        if row > 200:
            break
        col = 0
        for tc in tr:
            if tc.tag not in (q('table', 'table-cell'), q('table', 'covered-table-cell')):
                continue
            span = int(tc.get(q('table', 'number-columns-repeated'), '1'))
            for c in range(col, min(col + span, 64)):
                name = tc.get(q('table', 'style-name')) or (column_styles[c] if c < len(column_styles) else None)
                for r in range(row, row + min(repeat, 4)):
                    result[(r, c)] = styles.get(name, {})
            col += span
        row += repeat
    return result


def ods_line_colour(text):
    """(r, g, b) of a border text such as '0.74pt solid #000000'; None for no line."""
    for word in (text or '').split():
        if word.startswith('#') and len(word) == 7:
            return tuple(int(word[i:i + 2], 16) for i in (1, 3, 5))
    return None


def check_register_libreoffice(label, path, project, results):
    borders = ods_borders(path)
    _, rows, _ = register_expected(project, results)
    for row, last in rows:
        for col in range(1, 15):
            sides = borders.get((row, col), {})
            for side in ('left', 'right') + (('bottom',) if last else ()):
                text = sides.get(side, 'none')
                check(dark(ods_line_colour(text)),
                      f'{label}: {cell_name(row, col)} {side} border {text!r} is not a dark line')


def libreoffice_convert(fmt, paths, outdir):
    with tempfile.TemporaryDirectory(prefix='lo-') as tmp:
        env = dict(os.environ, HOME=tmp)
        args = [f'-env:UserInstallation=file://{tmp}/profile', '--headless', '--norestore', '--nologo',
                '--infilter=MS Excel 97', '--convert-to', fmt, '--outdir', str(outdir)] + [str(p) for p in paths]
        _, out, err = lo_process.run(args, env, timeout=600)
    return out + err


def read_csv(path):
    with open(path, encoding='utf-8', newline='') as f:
        return list(csv.reader(f))


def headers_footers(path):
    """The text of the HEADER and FOOTER record of each sheet, in sheet order (None where a sheet has none)."""
    import struct
    import xlrd.compdoc
    with open(path, 'rb') as f:
        doc = xlrd.compdoc.CompDoc(f.read(), logfile=open(os.devnull, 'w'))
    data = bytes(doc.get_named_stream('Workbook'))
    sheets, depth, at = [], 0, 0
    while at + 4 <= len(data):
        kind, size = struct.unpack_from('<HH', data, at)
        body = data[at + 4:at + 4 + size]
        at += 4 + size
        if kind == 0x0809:
            depth += 1
            if depth == 1 and struct.unpack_from('<H', body, 2)[0] == 0x0010:
                sheets.append([None, None])
        elif kind == 0x000A:
            depth -= 1
        elif kind in (0x0014, 0x0015) and depth == 1 and sheets and size >= 3:
            count, flags = struct.unpack_from('<HB', body, 0)
            raw = body[3:3 + count * (2 if flags & 1 else 1)]
            sheets[-1][kind - 0x0014] = raw.decode('utf-16-le' if flags & 1 else 'latin-1')
    return sheets


def sections(text):
    """Left, centre and right section of a header or footer text: text before any section code is the
    centre, "&&" a literal ampersand."""
    out = {'L': '', 'C': '', 'R': ''}
    current, i = 'C', 0
    text = text or ''
    while i < len(text):
        if text[i] == '&' and i + 1 < len(text):
            if text[i + 1] in 'LCR':
                current = text[i + 1]
            else:
                out[current] += text[i:i + 2]
            i += 2
            continue
        out[current] += text[i]
        i += 1
    return out


def check_headers_footers(label, path, template):
    expected = [sections(t) for t in headers_footers(template)[0]]
    check(expected[0]['C'] == '&P' and expected[1]['C'] == '&F',
          f'{label}: the template {template} has header and footer {expected}, not the page number and file name')
    for k, got in enumerate(headers_footers(path)):
        got = [sections(t) for t in got]
        check(got == expected, f'{label}: sheet {k} has header and footer {got}, the template {expected}')


def main(argv):
    with open(argv[1], encoding='utf-8') as f:
        manifest = json.load(f)
    with open(manifest['project'], encoding='utf-8') as f:
        project = json.load(f)
    expectations = []   # (report, {sheet index: cells}, sheet names)
    for report in manifest['reports']:
        results = crossing_calc.calculate(project, report.get('answers', []))
        label = f'{pathlib.Path(report["path"]).name}'
        book = xlrd.open_workbook(report['path'], formatting_info=True, logfile=open(os.devnull, 'w'))
        if report['kind'] == 'calc':
            names = report.get('sheets') or [SHEET_PREFIX[report['language']] + ' ' + c['name']
                                              for c in project['crossings']]
            check(book.sheet_names() == names, f'{label}: sheets {book.sheet_names()}, expected {names}')
            expected = calc_expected(project, results, report['language'], report['units'])
            for k, cells in expected.items():
                if k >= book.nsheets:
                    continue
                sheet = book.sheet_by_index(k)
                check_cells(f'{label} sheet {sheet.name!r}', lambda r, c, s=sheet: xlrd_value(s, r, c), cells)
                check_calc_layout(label, book, sheet, project, k, results, report['template'])
        else:
            names = book.sheet_names()
            expected = check_register(label, book, report['template'], project, results)
        check_headers_footers(label, report['path'], report['template'])
        expectations.append((report, expected, names))

    if manifest.get('libreoffice'):
        with tempfile.TemporaryDirectory(prefix='csv-') as outdir:
            # One office for every report: each copied under a name of its own.
            sources = []
            for i, (report, _, _) in enumerate(expectations):
                src = pathlib.Path(outdir) / f'r{i}.xls'
                shutil.copyfile(report['path'], src)
                sources.append(src)
            log = libreoffice_csv(sources, pathlib.Path(outdir) / 'csv')
            for i, (report, expected, names) in enumerate(expectations):
                label = f'LibreOffice {pathlib.Path(report["path"]).name}'
                if report['kind'] == 'register':
                    # Its crossing names are texts such as "1", which CSV cannot tell from numbers: its cells
                    # are xlrd's to read, its lines LibreOffice's (below).
                    continue
                for k, cells in expected.items():
                    if k >= len(names):
                        continue
                    csv_path = pathlib.Path(outdir) / 'csv' / f'r{i}-{names[k]}.csv'
                    if not check(csv_path.exists(), f'{label}: no CSV of sheet {names[k]!r} ({log.strip()})'):
                        continue
                    grid = read_csv(csv_path)
                    check_cells(f'{label} sheet {names[k]!r}', lambda r, c, g=grid: csv_value(g, r, c), cells)
                made = sorted(p.name for p in (pathlib.Path(outdir) / 'csv').glob(f'r{i}-*.csv'))
                check(len(made) == len(names), f'{label}: LibreOffice wrote {made} for sheets {names}')
            # The register's lines as LibreOffice draws them: its own reading, written out as ODS.
            registers = [(i, r) for i, (r, _, _) in enumerate(expectations) if r['kind'] == 'register']
            if registers:
                ods = pathlib.Path(outdir) / 'ods'
                log = libreoffice_convert('ods', [sources[i] for i, _ in registers], ods)
                for i, report in registers:
                    label = f'LibreOffice {pathlib.Path(report["path"]).name}'
                    if check((ods / f'r{i}.ods').exists(), f'{label}: no ODS ({log.strip()})'):
                        check_register_libreoffice(label, ods / f'r{i}.ods', project,
                                                   crossing_calc.calculate(project, report.get('answers', [])))

    for f in failures:
        print('FAIL', f)
    print(f'{checks} checks, {len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

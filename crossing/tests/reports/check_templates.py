#!/usr/bin/python3
"""The report templates Kelvarin ships, read by python3-xlrd and checked against what the
reports rely on: the cells they fill, the rows they copy and insert around, the heights and
widths they force, and labels in the template's language and units.

usage: check_templates.py TEMPLATE_DIR
Also regenerates the templates with tools/make_templates.py into a temporary folder and
requires the committed files to be the generator's output, byte for byte.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

import olefile
import xlrd

ROOT = pathlib.Path(__file__).resolve().parents[3]
failures = []
checks = 0


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
    return condition


def cell_name(row, col):
    return xlrd.formula.cellname(row, col)


# What the calculation report writes or copies on sheet 0 (0-based row, column).
CLIMATE = [(r, 4) for r in range(3, 11)]                               # E4..E11
COEFFICIENTS = [(3, 11), (4, 11), (5, 11), (7, 11), (8, 11), (9, 11), (10, 11)]  # L4..L6, L8..L11
TERRAIN, HEIGHT = (2, 17), (3, 17)                                     # R3 text, R4 integer
TITLE, MARK = (12, 1), (13, 3)                                         # B13, D14 texts
STRESS_TENSION = [(14, 3), (15, 3), (14, 4), (15, 4)]                  # D15, D16, E15, E16
SPANS_LEVELS = [(r, 3) for r in range(16, 24)]                         # D17..D24
WIRE = [(r, 11) for r in range(13, 18)]                                # L14..L18
RESULTS = [(20, 11), (22, 11), (23, 11)]                               # L21, L23, L24
NUMBER_CELLS = CLIMATE + COEFFICIENTS + [HEIGHT] + STRESS_TENSION + SPANS_LEVELS + WIRE + RESULTS
TEXT_CELLS = [TERRAIN, TITLE, MARK]
STRUCTURE_ROW, SUMMARY_ROW = 28, 32
STRUCTURE_COLS, SUMMARY_COLS = range(1, 11), range(1, 10)             # B..K, B..J
# Widths the program forces (characters) and heights (points).
WIDTHS = {0: 0.83, 1: 25.86, 2: 9.29, 3: 9.71, 4: 8.71, 5: 7, 6: 9.29, 7: 9.29, 8: 9.29, 9: 9.29, 10: 9.29,
          11: 9.86, 12: 7, 13: 7}
HEIGHTS = {14: 24.75, 26: 24.75, 30: 36.75}

CALC_FILES = {'FormCross_en.xls': ('en', 0), 'FormCross_ru.xls': ('ru', 0),
              'FormCrossN_en.xls': ('en', 1), 'FormCrossN_ru.xls': ('ru', 1)}
ROLL_FILES = {'FormCrossRoll_en.xls': 'en', 'FormCrossRoll_ru.xls': 'ru'}
# The unit words that may appear in each calculation template, and nowhere else.
UNIT_WORDS = {('en', 0): {'daN', 'daN/mm²'}, ('en', 1): {'kN', 'N/mm²', 'kN/mm²'},
              ('ru', 0): {'даН', 'даН/мм²'}, ('ru', 1): {'кН', 'Н/мм²', 'кН/мм²'}}
UNIT_PATTERN = re.compile(r'(?<![A-Za-zА-Яа-я])((?:da|k|да|к)?[NН](?:/(?:mm|мм)(?:²|2|\^2)?)?)(?![A-Za-zА-Яа-я])')
CYRILLIC = re.compile('[А-Яа-яЁё]')


def open_book(path):
    return xlrd.open_workbook(str(path), formatting_info=True, logfile=open(os.devnull, 'w'))


def texts(sheet):
    """{(row, col): text} of every text cell."""
    out = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                out[(r, c)] = cell.value
    return out


def xf(book, sheet, row, col):
    return book.xf_list[sheet.cell_xf_index(row, col)]


def thin_box(book, sheet, row, col):
    b = xf(book, sheet, row, col).border
    return (b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style) == (1, 1, 1, 1)


def present(sheet, row, col):
    return row < sheet.nrows and col < sheet.row_len(row)


def blank(sheet, row, col):
    """A formatted cell that holds no value yet."""
    return present(sheet, row, col) and sheet.cell(row, col).ctype == xlrd.XL_CELL_BLANK


def row_is_bare(sheet, row):
    """No cell and no row format: the program may overwrite or remove the row."""
    no_cells = row >= sheet.nrows or all(sheet.cell(row, c).ctype == xlrd.XL_CELL_EMPTY
                                         for c in range(sheet.row_len(row)))
    info = sheet.rowinfo_map.get(row)
    return no_cells and (info is None or not info.has_default_xf_index)


def label_beside(sheet, row, cols):
    return any(present(sheet, row, c) and sheet.cell(row, c).ctype == xlrd.XL_CELL_TEXT
               and sheet.cell(row, c).value.strip() for c in cols)


def check_container(path):
    ole = olefile.OleFileIO(str(path))
    try:
        check(ole.exists('Workbook'), f'{path.name}: no "Workbook" stream ({ole.listdir()})')
    finally:
        ole.close()


def check_language(name, language, text_cells):
    for (r, c), t in text_cells.items():
        has = bool(CYRILLIC.search(t))
        if language == 'ru':
            check(has, f'{name}: {cell_name(r, c)} "{t}" is not Russian')
        else:
            check(not has, f'{name}: {cell_name(r, c)} "{t}" is not English')


def check_calculation(path, language, units):
    name = path.name
    book = open_book(path)
    check(book.biff_version == 80, f'{name}: BIFF {book.biff_version}, not BIFF8')
    check(book.nsheets >= 1, f'{name}: no sheet')
    for i, n in enumerate(book.sheet_names()[1:], start=1):
        check(not re.fullmatch(r'P_\d+', n), f'{name}: sheet {i} is called {n}, the name of a report copy')
    sheet = book.sheet_by_index(0)

    for row, col in NUMBER_CELLS + TEXT_CELLS:
        check(blank(sheet, row, col), f'{name}: value cell {cell_name(row, col)} is not a blank formatted cell')
    for row, col in NUMBER_CELLS + [TERRAIN, MARK]:
        if present(sheet, row, col):
            check(thin_box(book, sheet, row, col), f'{name}: value cell {cell_name(row, col)} has no thin box')
    for row, col in NUMBER_CELLS:
        if present(sheet, row, col):
            fmt = book.format_map[xf(book, sheet, row, col).format_key].format_str
            check(fmt != 'General', f'{name}: {cell_name(row, col)} has no number format')
            if (row, col) == (17, 11):
                check('E+' in fmt.upper(), f'{name}: L18 (expansion) format {fmt!r} is not scientific')
            if (row, col) == HEIGHT:
                check(fmt == '0', f'{name}: R4 (height, an integer) format {fmt!r}')
    # The title spans the page's width: B13 merged to the right.
    check(any(rlo == 12 and clo == 1 and chi > 2 for rlo, rhi, clo, chi in sheet.merged_cells),
          f'{name}: B13 is not merged over the page')

    # Every value has a label beside it: B for D/E and the climate, F..K for L, N..Q for R.
    for row, col in CLIMATE + STRESS_TENSION[:2] + SPANS_LEVELS + [MARK]:
        check(label_beside(sheet, row, [1]), f'{name}: no label in B{row + 1}')
    for row, col in COEFFICIENTS + WIRE + RESULTS:
        check(label_beside(sheet, row, range(5, 11)), f'{name}: no label in F..K of row {row + 1}')
    for row, col in (TERRAIN, HEIGHT):
        check(label_beside(sheet, row, range(13, 17)), f'{name}: no label in N..Q of row {row + 1}')

    # Formatted table rows with thin borders; the rows below them bare.
    for row, cols, what in ((STRUCTURE_ROW, STRUCTURE_COLS, 'structure'), (SUMMARY_ROW, SUMMARY_COLS, 'summary')):
        for c in cols:
            ok = check(blank(sheet, row, c), f'{name}: {what} row cell {cell_name(row, c)} missing or not blank')
            if ok:
                check(thin_box(book, sheet, row, c), f'{name}: {what} row cell {cell_name(row, c)} has no thin box')
        check(not present(sheet, row, cols[-1] + 1) or sheet.cell(row, cols[-1] + 1).ctype == xlrd.XL_CELL_EMPTY,
              f'{name}: the {what} row goes on past column {cols[-1]}')
        check(row_is_bare(sheet, row + 1), f'{name}: row {row + 2} (0-based {row + 1}) is not blank and unformatted')
        # Headers above each table.
        header = row - 2
        check(all(label_beside(sheet, header, [c]) for c in cols), f'{name}: the {what} header (row {header + 1})'
                                                                   f' misses a column')
    for rlo, rhi, clo, chi in sheet.merged_cells:
        check(rhi <= 26 or rlo > 33, f'{name}: a merged area in rows {rlo + 1}..{rhi} crosses the tables')
    check(any(r >= 34 for (r, c) in texts(sheet)), f'{name}: nothing below the tables (notes, signatures)')

    for row, points in HEIGHTS.items():
        info = sheet.rowinfo_map.get(row)
        check(info is not None and info.height == round(points * 20),
              f'{name}: row {row} height {info.height / 20 if info else None} pt, not {points}')
    for col, chars in WIDTHS.items():
        info = sheet.colinfo_map.get(col)
        width = None
        if info is not None:
            # The file keeps 1/256 of a character cell of 7 + 5 pixels; narrower than a character:
            # 12 pixels a character.
            pixels = info.width / 256 * 7
            width = (pixels - 5) / 7 if pixels > 12 else pixels / 12
        check(width is not None and abs(width - chars) < 0.01,
              f'{name}: column {col} width {width} characters, not {chars}')

    text_cells = texts(sheet)
    check_language(name, language, text_cells)
    found = set()
    for t in text_cells.values():
        found |= set(UNIT_PATTERN.findall(t))
    check(found == UNIT_WORDS[(language, units)],
          f'{name}: unit words {sorted(found)}, expected {sorted(UNIT_WORDS[(language, units)])}')
    # The labels that must name units: stress and tension rows, modulus, support stresses.
    for (row, col) in [(14, 1), (15, 1), (22, 5), (23, 5)]:
        words = set(UNIT_PATTERN.findall(text_cells.get((row, col), '')))
        want = {'en': ['daN/mm²', 'N/mm²'], 'ru': ['даН/мм²', 'Н/мм²']}[language][units]
        check(want in words, f'{name}: {cell_name(row, col)} does not name the stress unit {want}')
    for (row, col) in [(14, 1), (15, 1)]:
        words = set(UNIT_PATTERN.findall(text_cells.get((row, col), '')))
        want = {'en': ['daN', 'kN'], 'ru': ['даН', 'кН']}[language][units]
        check(want in words, f'{name}: {cell_name(row, col)} does not name the force unit {want}')
    words = set(UNIT_PATTERN.findall(text_cells.get((16, 5), '')))
    want = {'en': ['daN/mm²', 'kN/mm²'], 'ru': ['даН/мм²', 'кН/мм²']}[language][units]
    check(want in words, f'{name}: F17 (modulus) does not name {want}')
    return book, sheet


def cell_facts(book, sheet, unit_neutral):
    """Everything about the occupied cells of a sheet, with unit words neutralised if asked."""
    facts = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            x = book.xf_list[cell.xf_index]
            b = x.border
            value = cell.value
            if unit_neutral and cell.ctype == xlrd.XL_CELL_TEXT:
                value = UNIT_PATTERN.sub('<unit>', value)
            facts[(r, c)] = (cell.ctype, value, book.format_map[x.format_key].format_str,
                             (b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style))
    return facts


def check_register(path, language):
    name = path.name
    book = open_book(path)
    check(book.biff_version == 80, f'{name}: BIFF {book.biff_version}, not BIFF8')
    sheet = book.sheet_by_index(0)
    check(sheet.nrows <= 3, f'{name}: rows from 4 on are not free ({sheet.nrows} rows)')
    for row in range(3, 40):
        check(row_is_bare(sheet, row), f'{name}: row {row + 1} carries a format')
    check(label_beside(sheet, 0, range(0, 15)), f'{name}: no title in row 1')
    # Headers of the written columns: B crossing, C structure, I span, J distance, K temperature, L sag,
    # M clearance, N breakdown clearance.
    for col in (1, 2, 8, 9, 10, 11, 12, 13):
        check(label_beside(sheet, 1, [col]) or label_beside(sheet, 2, [col]),
              f'{name}: no header over column {xlrd.formula.colname(col)}')
    text_cells = texts(sheet)
    check_language(name, language, text_cells)
    found = set()
    for t in text_cells.values():
        found |= set(UNIT_PATTERN.findall(t))
    check(not found, f'{name}: the register converts no value, yet names {sorted(found)}')
    return book, sheet


def check_generated(directory):
    """The committed files are what the generator writes now."""
    with tempfile.TemporaryDirectory(prefix='templates-') as tmp:
        r = subprocess.run([sys.executable, str(ROOT / 'tools' / 'make_templates.py'), tmp],
                           capture_output=True, text=True)
        if not check(r.returncode == 0, f'make_templates.py failed: {r.stderr}'):
            return
        for name in list(CALC_FILES) + list(ROLL_FILES):
            made = pathlib.Path(tmp, name).read_bytes()
            check(made == (directory / name).read_bytes(),
                  f'{name} differs from what tools/make_templates.py writes: regenerate and commit it')


def main(argv):
    directory = pathlib.Path(argv[1]) if len(argv) > 1 else ROOT / 'crossing' / 'templates'
    present_files = sorted(p.name for p in directory.glob('*.xls'))
    check(present_files == sorted(list(CALC_FILES) + list(ROLL_FILES)),
          f'template files {present_files} (names are case-sensitive)')
    calc = {}
    for name, (language, units) in CALC_FILES.items():
        path = directory / name
        if check(path.exists(), f'{name} is missing'):
            check_container(path)
            calc[(language, units)] = check_calculation(path, language, units)
    roll = {}
    for name, language in ROLL_FILES.items():
        path = directory / name
        if check(path.exists(), f'{name} is missing'):
            check_container(path)
            roll[language] = check_register(path, language)
    # The two calculation templates of a language differ only in their unit words.
    for language in ('en', 'ru'):
        if (language, 0) in calc and (language, 1) in calc:
            a = cell_facts(*calc[(language, 0)], unit_neutral=True)
            b = cell_facts(*calc[(language, 1)], unit_neutral=True)
            check(a == b, f'{language}: the daN and kN templates differ beyond unit words: '
                          f'{sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))[:5]}')
            raw_a = cell_facts(*calc[(language, 0)], unit_neutral=False)
            raw_b = cell_facts(*calc[(language, 1)], unit_neutral=False)
            check(raw_a != raw_b, f'{language}: the daN and kN templates are the same')
    # The languages share one layout: the same cells, formats and borders.
    for pair in ((calc.get(('en', 0)), calc.get(('ru', 0))), (roll.get('en'), roll.get('ru'))):
        if all(pair):
            a, b = (cell_facts(*p, unit_neutral=True) for p in pair)
            check(set(a) == set(b) and all(a[k][2:] == b[k][2:] for k in a),
                  f'the English and Russian templates differ in layout: {sorted(set(a) ^ set(b))[:5]}')
    check_generated(directory)

    for f in failures:
        print('FAILED:', f)
    print(f'{checks - len(failures)} passed, {len(failures)} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

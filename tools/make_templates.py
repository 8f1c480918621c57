#!/usr/bin/python3
"""Writes Kelvarin's six report templates (.xls, BIFF8) with python3-xlwt.

usage:
  make_templates.py [OUTDIR]                    write the six templates into OUTDIR
                                                (default: crossing/templates of this checkout)
  make_templates.py --libreoffice-copy SRC DEST re-save the template SRC through LibreOffice (headless)
                                                as DEST: a fixture written by a second program

The templates are written by a library nobody on the project wrote, not by the project's own
workbook writer, so that a fault shared by the project's reader and writer cannot hide.

One layout table per kind of report (LAYOUTS) places every label, value cell, header and
formatted table row; the label dictionary (LABELS) gives each label in English and Russian,
with the unit words of the unit system ({force}, {stress}, {modulus}) filled in from UNITS.
The two calculation templates of one language therefore differ only in their unit labels.

What the program relies on (0-based rows and columns, as the program counts them):
  calculation report, sheet 0: value cells E4..E11, L4..L6, L8..L11, R3 (text), R4 (integer),
    B13 (title), D14 (wire mark), D15/D16, E15/E16, D17..D24, L14..L18, L21, L23, L24;
    row 28 = the formatted structure row (B..K, thin borders), row 29 blank and unformatted,
    row 32 = the formatted summary row (B..J, thin borders), row 33 blank and unformatted;
    the rows from 34 on (signatures) move down with the tables;
    column widths and the heights of rows 14, 26 and 30 as the program forces them.
  register: sheet 0; rows 0..2 title and column headers; rows from 3 on empty and unformatted.
"""
import os
import pathlib
import shutil
import sys
import tempfile

import xlwt

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / 'oracles'))
import lo_process  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_OUT = HERE.parent / 'crossing' / 'templates'

# Unit words by language and unit system. System 0 keeps forces in daN and stresses and the
# modulus in daN/mm2; system 1 shows forces in kN, stresses in N/mm2 and the modulus in kN/mm2.
UNITS = {
    ('en', 0): {'force': 'daN', 'stress': 'daN/mm²', 'modulus': 'daN/mm²'},
    ('en', 1): {'force': 'kN', 'stress': 'N/mm²', 'modulus': 'kN/mm²'},
    ('ru', 0): {'force': 'даН', 'stress': 'даН/мм²', 'modulus': 'даН/мм²'},
    ('ru', 1): {'force': 'кН', 'stress': 'Н/мм²', 'modulus': 'кН/мм²'},
}

# Labels by key: (English, Russian). The wording follows the program's own captions where it
# has one (climate frames, crossing and structure editors, wire catalogue).
LABELS = {
    # calculation report
    'calc_title': ('Calculation of an overhead line crossing', 'Расчет пересечения ВЛ'),
    'climate': ('Climatic conditions', 'Климатические условия'),
    'ice_thickness': ('Ice wall thickness, mm', 'Толщина стенки гололеда, мм'),
    'wind_max': ('Maximum wind velocity, m/s', 'Максимальная скорость ветра, м/с'),
    'wind_ice': ('Wind velocity in case of ice, m/s', 'Скорость ветра при гололеде, м/с'),
    't_min': ('Minimum temperature, °C', 'Минимальная температура, °С'),
    't_max': ('Maximum temperature, °C', 'Максимальная температура, °С'),
    't_ice_no_wind': ('Temperature of ice without wind, °C', 'Температура при гололеде без ветра, °С'),
    't_ice_wind': ('Temperature of ice with wind, °C', 'Температура при гололеде с ветром, °С'),
    't_average': ('Average annual temperature, °C', 'Среднегодовая температура, °С'),
    'wind_coefs': ('Coefficients to wind loads:', 'Коэффициенты к ветровым нагрузкам:'),
    'ice_coefs': ('Coefficients to ice loads:', 'Коэффициенты к гололедным нагрузкам:'),
    'responsibility': ('reliability by responsibility', 'надежности по ответственности'),
    'regional': ('regional', 'региональный'),
    'reliability': ('reliability by load', 'надежности по нагрузке'),
    'operating': ('operating conditions', 'условий работы'),
    'terrain': ('Type of terrain:', 'Тип местности:'),
    'gravity_height': ('Wires\' centre of gravity height, m', 'Высота центра тяжести проводов, м'),
    'wire_mark': ('Type of wire, cord, cable', 'Марка провода, троса, кабеля'),
    'stress_max': ('Maximum permissible stress, {stress}, and tension, {force}',
                   'Максимальное допускаемое напряжение, {stress}, и тяжение, {force}'),
    'stress_average': ('Stress, {stress}, and tension, {force}, at average annual temperature',
                       'Напряжение, {stress}, и тяжение, {force}, при среднегодовой температуре'),
    'equivalent_span': ('Equivalent span, m', 'Приведенный пролет, м'),
    'crossing_span': ('Length of crossing span, m', 'Длина пролета пересечения, м'),
    'height_left': ('Attachment height, left support, m', 'Высота подвеса у левой опоры, м'),
    'height_right': ('Attachment height, right support, m', 'Высота подвеса у правой опоры, м'),
    'ground_left': ('Ground level, left support, m', 'Отметка земли у левой опоры, м'),
    'ground_right': ('Ground level, right support, m', 'Отметка земли у правой опоры, м'),
    'level_left': ('Attachment level, left support, m', 'Отметка подвеса у левой опоры, м'),
    'level_right': ('Attachment level, right support, m', 'Отметка подвеса у правой опоры, м'),
    'diameter': ('Diameter, mm', 'Диаметр, мм'),
    'area': ('Sectional area, mm²', 'Сечение, мм²'),
    'weight': ('Weight per unit length, kg/m', 'Погонный вес, кг/м'),
    'modulus': ('Modulus of elasticity, {modulus}', 'Модуль упругости, {modulus}'),
    'expansion': ('Linear thermal expansion coefficient, 1/K',
                  'Коэффициент температурного линейного расширения, 1/K'),
    'wire_length': ('Wire length in the crossing span, m', 'Длина провода в пролете пересечения, м'),
    'stress_left': ('Stress at the left support, {stress}', 'Напряжение у левой опоры, {stress}'),
    'stress_right': ('Stress at the right support, {stress}', 'Напряжение у правой опоры, {stress}'),
    'structures': ('Calculation of the objects under the crossing span',
                   'Расчет сооружений в пролете пересечения'),
    # structure table: each header is split over two rows that read as one cell
    'h_name_1': ('Name of object,', 'Название сооружения,'), 'h_name_2': ('obstacle', 'препятствия'),
    'h_abscissa_1': ('Abscissa of the', 'Абсцисса точки'), 'h_abscissa_2': ('sag point, m', 'провеса, м'),
    'h_elevation_1': ('Elevation', 'Отметка'), 'h_elevation_2': ('of object, m', 'сооружения, м'),
    'h_temperature_1': ('Reference', 'Расчетная'), 'h_temperature_2': ('temperature, °C', 'температура, °С'),
    'h_sag_1': ('Sag,', 'Стрела'), 'h_sag_2': ('m', 'провеса, м'),
    'h_sag_b_1': ('Sag in', 'Стрела провеса'), 'h_sag_b_2': ('breakdown mode, m', 'в аварийном режиме, м'),
    'h_req_1': ('Required', 'Требуемый'), 'h_req_2': ('clearance, m', 'габарит, м'),
    'h_req_b_1': ('Required clearance', 'Требуемый габарит'),
    'h_req_b_2': ('in breakdown mode, m', 'в аварийном режиме, м'),
    'h_clear_1': ('Clearance,', 'Габарит,'), 'h_clear_2': ('m', 'м'),
    'h_clear_b_1': ('Clearance in', 'Габарит'), 'h_clear_b_2': ('breakdown mode, m', 'в аварийном режиме, м'),
    # summary table: one header row (three lines) and a row of column numbers
    's_name': ('Name of object, obstacle', 'Название сооружения, препятствия'),
    's_distance': ('Distance from the left support, m', 'Расстояние от левой опоры, м'),
    's_elevation': ('Elevation of object, m', 'Отметка сооружения, м'),
    's_temperature': ('Reference temperature, °C', 'Расчетная температура, °С'),
    's_sag': ('Sag, m', 'Стрела провеса, м'),
    's_req': ('Required clearance, m', 'Требуемый габарит, м'),
    's_clear': ('Clearance, m', 'Габарит, м'),
    's_req_b': ('Required clearance in breakdown mode, m', 'Требуемый габарит в аварийном режиме, м'),
    's_clear_b': ('Clearance in breakdown mode, m', 'Габарит в аварийном режиме, м'),
    'calculated_by': ('Calculated by:', 'Расчет выполнил:'),
    'checked_by': ('Checked by:', 'Проверил:'),
    # register
    'roll_title': ('Crossings register', 'Ведомость пересечений'),
    'r_crossing': ('Crossing', 'Пересечение'),
    'r_object': ('Name of object, obstacle', 'Название сооружения, препятствия'),
    'r_picket': ('Picket of the crossing', 'Пикет пересечения'),
    'r_supports': ('Numbers of the supports', 'Номера опор'),
    'r_types': ('Types of the supports', 'Типы опор'),
    'r_angle': ('Crossing angle, degrees', 'Угол пересечения, град'),
    'r_owner': ('Owner of the object', 'Владелец сооружения'),
    'r_span': ('Length of crossing span, m', 'Длина пролета пересечения, м'),
    'r_distance': ('Distance from the left support, m', 'Расстояние от левой опоры, м'),
    'r_temperature': ('Reference temperature, °C', 'Расчетная температура, °С'),
    'r_sag': ('Sag, m', 'Стрела провеса, м'),
    'r_clearance': ('Clearance, m', 'Габарит, м'),
    'r_clearance_b': ('Clearance in breakdown mode, m', 'Габарит в аварийном режиме, м'),
    'r_note': ('Note', 'Примечание'),
    # sheet names (the program renames the sheets of a calculation report)
    'calc_sheet': ('Crossing', 'Пересечение'),
    'roll_sheet': ('Register', 'Ведомость'),
}

# Cell looks. Fonts in points; borders thin on the sides named.
_ALL = 'left thin, right thin, top thin, bottom thin'
STYLES = {
    'title': 'font: height 240, bold on; align: horiz center, vert center',
    'section': 'font: height 200, bold on',
    'label': 'font: height 200',
    'label_small': 'font: height 180; align: wrap on, vert center',
    'header_top': 'font: height 160; align: wrap on, horiz center, vert bottom; '
                  'borders: left thin, right thin, top thin',
    'header_bottom': 'font: height 160; align: wrap on, horiz center, vert top; '
                     'borders: left thin, right thin, bottom thin',
    'header': 'font: height 160; align: wrap on, horiz center, vert center; borders: ' + _ALL,
    'column_number': 'font: height 160; align: horiz center; borders: ' + _ALL,
    'value_text': 'font: height 200; align: horiz center; borders: ' + _ALL,
    'value_title': 'font: height 220, bold on; align: horiz center',
    'row_text': 'font: height 180; align: vert center; borders: ' + _ALL,
    'row_number': 'font: height 180; align: horiz center, vert center; borders: ' + _ALL,
}
NUMBER_FORMATS = {'0.0', '0.00', '0.000', '0', '0.00E+00'}


def label(key, row, col, style='label'):
    return ('label', row, col, key, style)


def value(row, col, fmt='0.00', style=None):
    """A value cell the program overwrites: blank, bordered, with its number format."""
    return ('value', row, col, fmt, style)


def number(row, col, n):
    return ('number', row, col, n, 'column_number')


# Calculation report, sheet 0. Columns: A 0, B 1, ... L 11, ... R 17.
CALC_CELLS = [
    label('calc_title', 0, 1, 'title'),
    label('climate', 2, 1, 'section'),
    label('wind_coefs', 2, 5, 'section'),
    label('terrain', 2, 13),
    value(2, 17, fmt=None, style='value_text'),  # terrain type "A", "B" or "C"
    label('gravity_height', 3, 13),
    value(3, 17, fmt='0'),                       # an integer
    label('ice_coefs', 6, 5, 'section'),
]
for _row, _key in enumerate(['ice_thickness', 'wind_max', 'wind_ice', 't_min', 't_max', 't_ice_no_wind',
                             't_ice_wind', 't_average'], start=3):
    CALC_CELLS += [label(_key, _row, 1), value(_row, 4, '0.0')]
for _row, _key in [(3, 'responsibility'), (4, 'regional'), (5, 'reliability'),
                   (7, 'responsibility'), (8, 'regional'), (9, 'reliability'), (10, 'operating')]:
    CALC_CELLS += [label(_key, _row, 6), value(_row, 11, '0.00')]
CALC_CELLS += [
    value(12, 1, fmt=None, style='value_title'),  # "Crossing <name>", merged over B13:N13
    label('wire_mark', 13, 1), value(13, 3, fmt=None, style='value_text'),
    label('stress_max', 14, 1, 'label_small'), value(14, 3), value(14, 4),
    label('stress_average', 15, 1, 'label_small'), value(15, 3), value(15, 4),
]
for _row, _key in enumerate(['equivalent_span', 'crossing_span', 'height_left', 'height_right', 'ground_left',
                             'ground_right', 'level_left', 'level_right'], start=16):
    CALC_CELLS += [label(_key, _row, 1), value(_row, 3)]
for _row, _key, _fmt in [(13, 'diameter', '0.00'), (14, 'area', '0.00'), (15, 'weight', '0.000'),
                         (16, 'modulus', '0.00'), (17, 'expansion', '0.00E+00'), (20, 'wire_length', '0.00'),
                         (22, 'stress_left', '0.00'), (23, 'stress_right', '0.00')]:
    CALC_CELLS += [label(_key, _row, 5), value(_row, 11, _fmt)]
CALC_CELLS.append(label('structures', 25, 1, 'section'))
# Structure table: header rows 26 and 27, formatted row 28 (B..K).
for _col, _key, _fmt in [(1, 'h_name', None), (2, 'h_abscissa', '0.00'), (3, 'h_elevation', '0.00'),
                         (4, 'h_temperature', '0.0'), (5, 'h_sag', '0.00'), (6, 'h_sag_b', '0.00'),
                         (7, 'h_req', '0.00'), (8, 'h_req_b', '0.00'), (9, 'h_clear', '0.00'),
                         (10, 'h_clear_b', '0.00')]:
    CALC_CELLS += [label(_key + '_1', 26, _col, 'header_top'), label(_key + '_2', 27, _col, 'header_bottom'),
                   value(28, _col, _fmt, 'row_text' if _fmt is None else 'row_number')]
# Summary table: header row 30, column numbers in row 31, formatted row 32 (B..J).
for _col, _key, _fmt in [(1, 's_name', None), (2, 's_distance', '0.00'), (3, 's_elevation', '0.00'),
                         (4, 's_temperature', '0.0'), (5, 's_sag', '0.00'), (6, 's_req', '0.00'),
                         (7, 's_clear', '0.00'), (8, 's_req_b', '0.00'), (9, 's_clear_b', '0.00')]:
    CALC_CELLS += [label(_key, 30, _col, 'header'), number(31, _col, _col),
                   value(32, _col, _fmt, 'row_text' if _fmt is None else 'row_number')]
CALC_CELLS += [label('calculated_by', 35, 1), label('checked_by', 35, 6)]

# Register, sheet 0: title, headers (row 1), column numbers (row 2); the list starts at row 3.
ROLL_CELLS = [label('roll_title', 0, 1, 'title')]
for _col, _key in enumerate(['r_crossing', 'r_object', 'r_picket', 'r_supports', 'r_types', 'r_angle', 'r_owner',
                             'r_span', 'r_distance', 'r_temperature', 'r_sag', 'r_clearance', 'r_clearance_b',
                             'r_note'], start=1):
    ROLL_CELLS += [label(_key, 1, _col, 'header'), number(2, _col, _col)]

LAYOUTS = {
    'calc': {
        'sheet': 'calc_sheet',
        'cells': CALC_CELLS,
        # Widths in characters: A..N as the program sets them; O..R room for the terrain labels.
        'widths': [0.83, 25.86, 9.29, 9.71, 8.71, 7, 9.29, 9.29, 9.29, 9.29, 9.29, 9.86, 7, 7, 10, 10, 10, 8.43],
        # Heights in points: rows 14, 26 and 30 as the program sets them; 15 and 27 hold wrapped labels too.
        'heights': {0: 18, 14: 24.75, 15: 36, 26: 24.75, 27: 24.75, 30: 36.75},
        'merges': [(0, 0, 1, 17), (12, 12, 1, 13)],
        'landscape': True,
    },
    'roll': {
        'sheet': 'roll_sheet',
        'cells': ROLL_CELLS,
        'widths': [0.83, 16, 22, 10, 9, 9, 9, 14, 10, 10, 11, 8, 9, 11, 12],
        'heights': {0: 18, 1: 48},
        'merges': [(0, 0, 1, 14)],
        'landscape': True,
    },
}

# The six files: (file name, layout, language, unit system).
TEMPLATES = [
    ('FormCross_en.xls', 'calc', 'en', 0),
    ('FormCross_ru.xls', 'calc', 'ru', 0),
    ('FormCrossN_en.xls', 'calc', 'en', 1),
    ('FormCrossN_ru.xls', 'calc', 'ru', 1),
    ('FormCrossRoll_en.xls', 'roll', 'en', 0),
    ('FormCrossRoll_ru.xls', 'roll', 'ru', 0),
]


def text(key, language, units):
    return LABELS[key][0 if language == 'en' else 1].format(**UNITS[(language, units)])


def column_units(chars):
    """Column width in the file's units (1/256 of a character) for a width in characters, by the
    spreadsheet programs' rule at 96 dpi: a character is 7 pixels plus 5 pixels of cell margin, and
    a column narrower than one character is 12 pixels per character."""
    pixels = chars * 7 + 5 if chars >= 1 else chars * 12
    return int(round(pixels / 7 * 256))


def build(layout, language, units):
    styles = {}

    def style(name, fmt):
        key = (name, fmt)
        if key not in styles:
            spec = STYLES[name] if name else 'font: height 200; borders: ' + _ALL
            styles[key] = xlwt.easyxf(spec, num_format_str=fmt) if fmt else xlwt.easyxf(spec)
        return styles[key]

    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet(text(layout['sheet'], language, units))
    for col, chars in enumerate(layout['widths']):
        sheet.col(col).width = column_units(chars)
    for row, points in layout['heights'].items():
        sheet.row(row).height_mismatch = True
        sheet.row(row).height = int(round(points * 20))
    merged = {(r1, c1): (r2, c2) for r1, r2, c1, c2 in layout['merges']}
    for kind, row, col, content, look in layout['cells']:
        if kind == 'label':
            data, cell_style = text(content, language, units), style(look, None)
        elif kind == 'number':
            data, cell_style = content, style(look, None)
        else:
            assert content is None or content in NUMBER_FORMATS
            data, cell_style = None, style(look, content)
        if (row, col) in merged:
            row2, col2 = merged[(row, col)]
            sheet.write_merge(row, row2, col, col2, data, cell_style)
        else:
            sheet.write(row, col, data, cell_style)
    if layout['landscape']:
        sheet.portrait = False
        sheet.paper_size_code = 9  # A4
        sheet.fit_num_pages = 1
        sheet.fit_width_to_pages = 1
        sheet.fit_height_to_pages = 0
    return book


def write_all(outdir):
    outdir = pathlib.Path(outdir)
    outdir.mkdir(parents=True, exist_ok=True)
    for name, kind, language, units in TEMPLATES:
        build(LAYOUTS[kind], language, units).save(str(outdir / name))
    return [outdir / t[0] for t in TEMPLATES]


def libreoffice_copy(source, destination):
    """Opens SOURCE in LibreOffice and saves it again as .xls to DESTINATION (own profile and HOME;
    soffice exits 0 even when it fails, so the written file is what counts)."""
    source = pathlib.Path(source).resolve()
    destination = pathlib.Path(destination).resolve()
    with tempfile.TemporaryDirectory(prefix='lo-') as tmp:
        outdir = pathlib.Path(tmp) / 'out'
        env = dict(os.environ, HOME=tmp)
        lo_process.run([f'-env:UserInstallation=file://{tmp}/profile', '--headless', '--norestore',
                        '--nologo', '--infilter=MS Excel 97', '--convert-to', 'xls:MS Excel 97',
                        '--outdir', str(outdir), str(source)], env, timeout=300)
        made = outdir / source.name
        if not made.exists():
            sys.stderr.write(f'LibreOffice did not re-save {source}\n')
            return 1
        shutil.copyfile(made, destination)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == '--libreoffice-copy':
        return libreoffice_copy(argv[2], argv[3])
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith('-')):
        sys.stderr.write(__doc__)
        return 2
    for path in write_all(argv[1] if len(argv) == 2 else DEFAULT_OUT):
        print(path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

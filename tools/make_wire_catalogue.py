#!/usr/bin/python3
"""Writes the seed wire catalogue that Kelvarin ships, crossing/data/base_provod.dat.

usage:
  make_wire_catalogue.py [FILE]      write the catalogue (default: crossing/data/base_provod.dat)

Record format (the program's catalogue file): a headerless sequence of 61-byte packed
little-endian records: group (int32), name (a length byte and 16 bytes in code page 1251,
unused bytes 0), then five doubles: diameter (mm), cross-section area (mm2), weight per
metre (kg/m), modulus of elasticity (daN/mm2), linear thermal expansion coefficient (1/K).

The records are the standard steel-aluminium wires (marks "АС <aluminium>/<steel>", the
designation of the national standard for bare overhead-line wires, 839-80), group 1 of the
catalogue ("Wires according to National Standard 839-80*Е").

Where the values come from:
- STEEL_ALUMINIUM below: the national standard 839-80, table of the construction data of
  steel-aluminium wires: nominal section, aluminium section (mm2), steel section (mm2),
  wire diameter (mm) and mass of the wire (kg/km). The record's area is the whole section
  the mechanical calculation uses, aluminium + steel; its weight is the mass per km / 1000.
- BY_RATIO below: the rules for electrical installations (chapter on overhead lines above
  1 kV), table of physical-mechanical characteristics of wires and earth wires, rows of
  steel-aluminium wires by the ratio of the aluminium to the steel section: modulus of
  elasticity (given there in 10^4 N/mm2, which is 10^3 daN/mm2) and temperature coefficient
  of linear expansion (10^-6 1/K). Each wire takes the row of its aluminium/steel ratio; every
  wire here falls inside one of the rows listed (checked when the file is written).
Only marks whose construction data and ratio row are known with certainty are listed.
"""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_FILE = HERE.parent / 'crossing' / 'data' / 'base_provod.dat'

RECORD = struct.Struct('<i17s5d')
assert RECORD.size == 61

GROUP_NATIONAL_STANDARD = 1

# Construction data of steel-aluminium wires (national standard 839-80):
# (mark, aluminium section mm2, steel section mm2, wire diameter mm, mass kg/km).
STEEL_ALUMINIUM = [
    ('АС 10/1,8', 10.6, 1.77, 4.5, 42.7),
    ('АС 16/2,7', 16.1, 2.69, 5.6, 64.6),
    ('АС 25/4,2', 24.9, 4.15, 6.9, 100.0),
    ('АС 35/6,2', 36.9, 6.15, 8.4, 148.0),
    ('АС 50/8', 48.2, 8.04, 9.6, 195.0),
    ('АС 70/11', 68.0, 11.3, 11.4, 276.0),
    ('АС 70/72', 68.4, 72.2, 15.4, 755.0),
    ('АС 95/16', 95.4, 15.9, 13.5, 385.0),
    ('АС 95/141', 91.2, 141.0, 19.8, 1357.0),
    ('АС 120/19', 118.0, 18.8, 15.2, 471.0),
    ('АС 120/27', 114.0, 26.6, 15.4, 528.0),
    ('АС 150/19', 148.0, 18.8, 16.8, 554.0),
    ('АС 150/24', 149.0, 24.2, 17.1, 599.0),
    ('АС 150/34', 147.0, 34.3, 17.5, 675.0),
    ('АС 185/24', 187.0, 24.2, 18.9, 705.0),
    ('АС 185/29', 181.0, 29.0, 18.8, 728.0),
    ('АС 185/43', 185.0, 43.1, 19.6, 846.0),
    ('АС 185/128', 187.0, 128.0, 23.1, 1525.0),
    ('АС 240/32', 244.0, 31.7, 21.6, 921.0),
    ('АС 240/39', 236.0, 38.6, 21.6, 952.0),
    ('АС 240/56', 241.0, 56.3, 22.4, 1106.0),
    ('АС 300/39', 301.0, 38.6, 24.0, 1132.0),
    ('АС 300/48', 295.0, 47.8, 24.1, 1186.0),
    ('АС 300/66', 288.0, 65.8, 24.5, 1313.0),
    ('АС 400/51', 394.0, 51.1, 27.5, 1490.0),
    ('АС 400/64', 390.0, 63.5, 27.7, 1572.0),
    ('АС 500/64', 490.0, 63.5, 30.6, 1852.0),
]

# Physical-mechanical characteristics of steel-aluminium wires by the ratio of the aluminium to
# the steel section (rules for electrical installations): (lowest ratio, highest ratio,
# modulus 10^3 daN/mm2, expansion 10^-6 1/K). The table's ratios come from the exact sections
# of the strands; from the rounded sections of the construction table a ratio may lie up to
# 1 % outside its row (120/19: 118/18.8 = 6.28 against 6.25), which cannot reach another row.
BY_RATIO = [
    (0.65, 0.95, 13.4, 14.5),
    (1.46, 1.46, 11.4, 15.5),
    (4.29, 4.39, 8.9, 18.3),
    (6.00, 6.25, 8.25, 19.2),
    (7.71, 8.04, 7.7, 19.8),
]


def characteristics(aluminium, steel):
    ratio = aluminium / steel
    for low, high, modulus, expansion in BY_RATIO:
        if low * 0.99 <= ratio <= high * 1.01:
            # From the decimal text, so that 19.2 becomes the double nearest to 1.92E-5.
            return float(f'{modulus}e3'), float(f'{expansion}e-6')
    raise ValueError(f'no row of the characteristics table for the ratio {ratio}')


def records():
    out = []
    for mark, aluminium, steel, diameter, mass in STEEL_ALUMINIUM:
        modulus, expansion = characteristics(aluminium, steel)
        area = round(aluminium + steel, 2)  # mm2
        weight = round(mass / 1000.0, 4)    # kg/km -> kg/m
        out.append((GROUP_NATIONAL_STANDARD, mark, diameter, area, weight, modulus, expansion))
    return out


def pack(group, name, *numbers):
    raw = name.encode('cp1251')
    if len(raw) > 16:
        raise ValueError(f'the mark {name} is longer than 16 characters')
    return RECORD.pack(group, bytes([len(raw)]) + raw.ljust(16, b'\0'), *numbers)


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith('-')):
        sys.stderr.write(__doc__)
        return 2
    path = pathlib.Path(argv[1]) if len(argv) == 2 else DEFAULT_FILE
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b''.join(pack(*r) for r in records()))
    print(path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

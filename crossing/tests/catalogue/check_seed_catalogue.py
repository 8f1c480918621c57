#!/usr/bin/python3
"""The seed wire catalogue Kelvarin ships, read with Python's struct and checked record by record:
the 61-byte record format, the marks, and every value against physics that needs no table
(strand fill of the diameter, mass from the densities of aluminium and steel, modulus and
expansion of the composite by the rule of mixtures), so that a slip of unit or of table row
shows. Also requires the file to be what tools/make_wire_catalogue.py writes now.

usage: check_seed_catalogue.py FILE
"""
import math
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[3]
RECORD = struct.Struct('<i17s5d')  # group, length byte + 16 name bytes, diameter, area, weight, modulus, expansion
failures = []
checks = 0

# Materials (handbook values): density g/cm3, modulus daN/mm2, expansion 1/K.
ALUMINIUM = (2.703, 6300.0, 23e-6)
STEEL = (7.85, 20000.0, 12e-6)


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
    return condition


def near(value, expected, relative):
    return abs(value - expected) <= relative * abs(expected)


def main(argv):
    path = pathlib.Path(argv[1]) if len(argv) > 1 else ROOT / 'crossing' / 'data' / 'base_provod.dat'
    data = path.read_bytes()
    check(len(data) % 61 == 0, f'{len(data)} bytes is not a whole number of 61-byte records')
    records = list(RECORD.iter_unpack(data[:len(data) - len(data) % 61]))
    check(len(records) >= 20, f'only {len(records)} wires')
    names = []
    by_name = {}
    for index, (group, field, diameter, area, weight, modulus, expansion) in enumerate(records, start=1):
        length = field[0]
        if not check(length <= 16, f'record {index}: name length {length}'):
            continue
        check(field[1 + length:] == bytes(16 - length), f'record {index}: bytes after the name are not 0')
        name = field[1:1 + length].decode('cp1251')
        names.append(name)
        by_name[name] = (diameter, area, weight, modulus, expansion)
        where = f'record {index} ({name})'
        check(group == 1, f'{where}: group {group}, not 1 (the national standard)')
        m = re.fullmatch(r'АС (\d+)/(\d+(?:,\d)?)', name)
        if not check(m is not None, f'{where}: not a steel-aluminium mark "АС <aluminium>/<steel>"'):
            continue
        nominal_al, nominal_st = float(m.group(1)), float(m.group(2).replace(',', '.'))
        values = (diameter, area, weight, modulus, expansion)
        if not check(all(math.isfinite(v) and v > 0 for v in values), f'{where}: values {values}'):
            continue
        # The whole section is near the mark's aluminium + steel numbers.
        check(near(area, nominal_al + nominal_st, 0.06), f'{where}: area {area} mm2 against the mark')
        aluminium = area * nominal_al / (nominal_al + nominal_st)
        steel = area - aluminium
        # Round strands fill 70 to 82 % of the wire's circle.
        fill = area / (math.pi * diameter ** 2 / 4)
        check(0.70 <= fill <= 0.82, f'{where}: diameter {diameter} mm fills {fill:.3f} of its circle')
        # Mass: the strands' volume per metre, stranded (a few per cent longer than the wire);
        # the split by the mark's numbers is good to about 2 %.
        mass = (aluminium * ALUMINIUM[0] + steel * STEEL[0]) / 1000  # kg/m
        check(0.97 <= weight / mass <= 1.05, f'{where}: weight {weight} kg/m against {mass:.4f} of solid strands')
        # Composite modulus and expansion by the rule of mixtures.
        ea, es = aluminium * ALUMINIUM[1], steel * STEEL[1]
        check(near(modulus, (ea + es) / area, 0.10), f'{where}: modulus {modulus} daN/mm2 against '
                                                     f'{(ea + es) / area:.0f} of the mixture')
        mixture = (ea * ALUMINIUM[2] + es * STEEL[2]) / (ea + es)
        check(near(expansion, mixture, 0.06), f'{where}: expansion {expansion} 1/K against {mixture:.3g}')
    check(len(set(names)) == len(names), f'marks repeat: {sorted(n for n in set(names) if names.count(n) > 1)}')
    # The catalogue's own example: 'AC 70/11;11.4;79.3;0.276;8250;1.92E-5'.
    check(by_name.get('АС 70/11') == (11.4, 79.3, 0.276, 8250.0, 1.92e-5),
          f'АС 70/11 is {by_name.get("АС 70/11")}, not 11.4 mm, 79.3 mm2, 0.276 kg/m, 8250 daN/mm2, 1.92E-5 1/K')

    with tempfile.TemporaryDirectory(prefix='catalogue-') as tmp:
        made = pathlib.Path(tmp, 'base_provod.dat')
        r = subprocess.run([sys.executable, str(ROOT / 'tools' / 'make_wire_catalogue.py'), str(made)],
                           capture_output=True, text=True)
        if check(r.returncode == 0, f'make_wire_catalogue.py failed: {r.stderr}'):
            check(made.read_bytes() == data, 'the file differs from what tools/make_wire_catalogue.py writes')

    for f in failures:
        print('FAILED:', f)
    print(f'{checks - len(failures)} passed, {len(failures)} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

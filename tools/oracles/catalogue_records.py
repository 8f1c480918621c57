#!/usr/bin/python3
"""Independent reader and writer of the wire catalogue record file.

Each record is 61 packed little-endian bytes: int32 group, a length byte and 16
name bytes in cp1251, then five doubles (diameter, area, weight, modulus,
expansion).

  catalogue_records.py read FILE
      prints one line per record: group, name (UTF-8) and the five doubles as
      the unsigned 64-bit integers of their bits, separated by tabs.
  catalogue_records.py write FILE RECORD...
      RECORD is "group|name|diameter|area|weight|modulus|expansion" (numbers as
      Python float text); the bytes after each name are filled with 0xAA.
"""
import struct
import sys

RECORD = struct.Struct('<i17s5d')
assert RECORD.size == 61


def bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def read(path):
    data = open(path, 'rb').read()
    if len(data) % RECORD.size:
        print(f'length {len(data)} is not a multiple of 61', file=sys.stderr)
        return 1
    out = []
    for (group, name, *numbers) in RECORD.iter_unpack(data):
        length = name[0]
        if length > 16:
            print(f'name length {length}', file=sys.stderr)
            return 1
        text = name[1:1 + length].decode('cp1251')
        out.append('\t'.join([str(group), text] + [str(bits(x)) for x in numbers]))
    sys.stdout.buffer.write(('\n'.join(out) + ('\n' if out else '')).encode('utf-8'))
    return 0


def write(path, records):
    with open(path, 'wb') as f:
        for r in records:
            group, name, *numbers = r.split('|')
            raw = name.encode('cp1251')
            field = bytes([len(raw)]) + raw + b'\xaa' * (16 - len(raw))
            f.write(RECORD.pack(int(group), field, *(float(x) for x in numbers)))
    return 0


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == 'read':
        sys.exit(read(sys.argv[2]))
    if len(sys.argv) >= 3 and sys.argv[1] == 'write':
        sys.exit(write(sys.argv[2], sys.argv[3:]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)

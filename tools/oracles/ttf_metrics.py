#!/usr/bin/python3
# Reads a TrueType file's tables with nothing but the standard library, as an outside check of the
# Qt font engine's metrics. Usage: ttf_metrics.py <font file> <code point>...
# Output: "upem <unitsPerEm>", "hhea <ascender> <descender>", "win <usWinAscent> <usWinDescent>", then
# "adv <code point> <advance width in font units>" per code point (glyph 0 when the cmap lacks it), and
# "hdmx <ppem> <code point> <pixels>" for each pixel size the font's hdmx table (the maker's hinted
# advances) lists.
import struct
import sys

data = open(sys.argv[1], 'rb').read()
num_tables = struct.unpack('>H', data[4:6])[0]
tables = {}
for i in range(num_tables):
    tag, _checksum, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    tables[tag.decode('latin-1')] = (offset, length)

def table(tag):
    offset, length = tables[tag]
    return data[offset:offset + length]

head = table('head')
upem = struct.unpack('>H', head[18:20])[0]
hhea = table('hhea')
ascender, descender = struct.unpack('>hh', hhea[4:8])
num_hmetrics = struct.unpack('>H', hhea[34:36])[0]
os2 = table('OS/2')
win_ascent, win_descent = struct.unpack('>HH', os2[74:78])
hmtx = table('hmtx')

def advance(glyph):
    i = min(glyph, num_hmetrics - 1)
    return struct.unpack('>H', hmtx[4 * i:4 * i + 2])[0]

# cmap: the Unicode BMP subtable of format 4.
cmap = table('cmap')
n = struct.unpack('>H', cmap[2:4])[0]
sub = None
for i in range(n):
    platform, encoding, offset = struct.unpack('>HHI', cmap[4 + 8 * i:12 + 8 * i])
    if (platform, encoding) in ((3, 1), (0, 3)) and struct.unpack('>H', cmap[offset:offset + 2])[0] == 4:
        sub = cmap[offset:]
        break

def glyph_of(cp):
    if sub is None or cp > 0xFFFF:
        return 0
    segx2 = struct.unpack('>H', sub[6:8])[0]
    seg = segx2 // 2
    ends = struct.unpack('>%dH' % seg, sub[14:14 + segx2])
    starts = struct.unpack('>%dH' % seg, sub[16 + segx2:16 + 2 * segx2])
    deltas = struct.unpack('>%dh' % seg, sub[16 + 2 * segx2:16 + 3 * segx2])
    range_base = 16 + 3 * segx2
    offsets = struct.unpack('>%dH' % seg, sub[range_base:range_base + segx2])
    for i in range(seg):
        if starts[i] <= cp <= ends[i]:
            if offsets[i] == 0:
                return (cp + deltas[i]) & 0xFFFF
            pos = range_base + 2 * i + offsets[i] + 2 * (cp - starts[i])
            g = struct.unpack('>H', sub[pos:pos + 2])[0]
            return (g + deltas[i]) & 0xFFFF if g else 0
    return 0

print('upem', upem)
print('hhea', ascender, descender)
print('win', win_ascent, win_descent)
for arg in sys.argv[2:]:
    cp = int(arg)
    print('adv', cp, advance(glyph_of(cp)))

if 'hdmx' in tables:
    hdmx = table('hdmx')
    num_records, record_size = struct.unpack('>hi', hdmx[2:8])
    for r in range(num_records):
        rec = hdmx[8 + r * record_size:8 + (r + 1) * record_size]
        ppem = rec[0]
        for arg in sys.argv[2:]:
            g = glyph_of(int(arg))
            print('hdmx', ppem, int(arg), rec[2 + g])

#!/usr/bin/python3
"""Reads a compound file with python3-olefile in its strictest mode.

cfile_olefile.py dump FILE OUTDIR
    Writes every stream to OUTDIR/<n>.bin and prints one line per entry:
        S <hex of the UTF-8 path>                      (a storage)
        T <size> <n>.bin <hex of the UTF-8 path>       (a stream)
    Path parts are joined with '/'. Then checks that the directory of every
    storage is a valid red-black tree ordered as the format prescribes
    (shorter names first, then by upper-cased UTF-16 units) and prints
    "tree ok". Exit code 1 with a message on any defect.
"""
import os
import sys

import olefile


def compare(a, b):
    if len(a) != len(b):
        return -1 if len(a) < len(b) else 1
    ua, ub = a.upper(), b.upper()
    return (ua > ub) - (ua < ub)


def check_tree(ole):
    """Every storage's children form a red-black binary search tree."""
    entries = ole.direntries

    def walk(sid, lo, hi, depth, seen):
        """Returns the black height of the subtree; raises on a defect."""
        if sid == olefile.NOSTREAM:
            return 1
        if sid in seen:
            raise ValueError('entry %d reached twice' % sid)
        seen.add(sid)
        e = entries[sid]
        if lo is not None and compare(entries[lo].name, e.name) >= 0:
            raise ValueError('entry %r out of order' % e.name)
        if hi is not None and compare(e.name, entries[hi].name) >= 0:
            raise ValueError('entry %r out of order' % e.name)
        for kid in (e.sid_left, e.sid_right):
            if kid != olefile.NOSTREAM and e.color == 0 and entries[kid].color == 0:
                raise ValueError('red entry %r has a red child' % e.name)
        hl = walk(e.sid_left, lo, sid, depth + 1, seen)
        hr = walk(e.sid_right, sid, hi, depth + 1, seen)
        if hl != hr:
            raise ValueError('black heights differ below %r' % e.name)
        return hl + (1 if e.color == 1 else 0)

    for e in entries:
        if e is None or e.entry_type not in (olefile.STGTY_ROOT, olefile.STGTY_STORAGE):
            continue
        if e.sid_child != olefile.NOSTREAM and entries[e.sid_child].color != 1:
            raise ValueError('the tree below %r has a red root' % e.name)
        walk(e.sid_child, None, None, 0, set())


def main():
    if len(sys.argv) != 4 or sys.argv[1] != 'dump':
        sys.exit(__doc__)
    path, outdir = sys.argv[2], sys.argv[3]
    if not olefile.isOleFile(path):
        sys.exit('not a compound file (bad signature)')
    try:
        with olefile.OleFileIO(path, raise_defects=olefile.DEFECT_UNSURE) as ole:
            n = 0
            for p in ole.listdir(streams=True, storages=True):
                hexpath = '/'.join(p).encode('utf-8').hex()
                if ole.get_type(p) == olefile.STGTY_STORAGE:
                    print('S', hexpath)
                    continue
                data = ole.openstream(p).read()
                if len(data) != ole.get_size(p):
                    raise ValueError('stream %r: read %d of %d bytes' % (p, len(data), ole.get_size(p)))
                name = '%d.bin' % n
                n += 1
                with open(os.path.join(outdir, name), 'wb') as f:
                    f.write(data)
                print('T', len(data), name, hexpath)
            check_tree(ole)
            print('tree ok')
    except (OSError, ValueError) as e:
        sys.exit('defect: %s' % e)


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Reads a DXF file with ezdxf (strict reader, then audit) and prints its
entities one per line, so that a test can compare them with what it expects.

Usage: dxf_entities.py FILE [ENCODING]   (ENCODING defaults to cp1251)

Output: "audit <errors> <fixes>", then one line per entity of the model space:
  LINE|layer|colour|linetype|x1|y1|x2|y2
  TEXT|layer|colour|linetype|x|y|text|height|rotation|halign
An attribute absent from the file prints as "-". Numbers print with %.10g.
"""
import sys

import ezdxf


def num(v):
    return '%.10g' % v


def attr(e, name, fmt=str):
    return fmt(e.dxf.get(name)) if e.dxf.hasattr(name) else '-'


def main():
    path = sys.argv[1]
    encoding = sys.argv[2] if len(sys.argv) > 2 else 'cp1251'
    doc = ezdxf.readfile(path, encoding=encoding)
    auditor = doc.audit()
    print('audit', len(auditor.errors), len(auditor.fixes))
    for e in doc.modelspace():
        kind = e.dxftype()
        row = [kind, e.dxf.layer, attr(e, 'color'), attr(e, 'linetype')]
        if kind == 'LINE':
            row += [num(e.dxf.start[0]), num(e.dxf.start[1]), num(e.dxf.end[0]), num(e.dxf.end[1])]
        elif kind == 'TEXT':
            row += [num(e.dxf.insert[0]), num(e.dxf.insert[1]), e.dxf.text, attr(e, 'height', num),
                    attr(e, 'rotation', num), attr(e, 'halign', num)]
        print('|'.join(row))


if __name__ == '__main__':
    main()

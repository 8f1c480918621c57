#!/usr/bin/python3
"""Reads a mailto: URL as RFC 6068 and Python's urllib define it.

mailto_parse.py URLFILE OUTDIR reads the URL from the first line of URLFILE and prints:
  TO <the recipients, percent-decoded>
  HEADER <name> <file>    each query field (subject, body...) decoded to bytes, in <file>
"""
import os, sys, urllib.parse

def main():
    url = open(sys.argv[1], encoding='utf-8').read().split('\n')[0]
    out = sys.argv[2]
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != 'mailto':
        print('SCHEME\t%s' % parts.scheme)
        return 1
    print('TO\t%s' % urllib.parse.unquote(parts.path))
    for n, field in enumerate(parts.query.split('&')):
        name, _, value = field.partition('=')
        target = os.path.join(out, 'field-%d' % n)
        with open(target, 'wb') as f:
            f.write(urllib.parse.unquote_to_bytes(value))
        print('HEADER\t%s\t%s' % (name, target))
    return 0

sys.exit(main())

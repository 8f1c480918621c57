#!/usr/bin/python3
"""Decodes HTML character references with Python's html.unescape.

html_unescape.py FILE reads NUL-separated texts (Latin-1) and prints, one line
each, the hex of the decoded text encoded as Latin-1 ("?" for characters past it).
"""
import html, sys

data = open(sys.argv[1], 'rb').read().decode('latin-1')
for text in data.split('\0'):
    print(html.unescape(text).encode('latin-1', 'replace').hex())

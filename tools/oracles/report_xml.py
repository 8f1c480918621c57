"""Reads the XML form of a report log with Python's xml.etree and prints every
element as one line: its path of element names (with the index among its
siblings) and its attributes in document order, each value JSON-encoded.

usage: report_xml.py FILE
  Doc/Log[0]/General[0]/Group[1]/Line[3] ID="2.7" Label="ID" Value="..."
"""
import json
import sys
import xml.etree.ElementTree as ET


def walk(element, path):
    attributes = " ".join("%s=%s" % (k, json.dumps(v, ensure_ascii=False)) for k, v in element.attrib.items())
    print((path + " " + attributes).rstrip())
    for i, child in enumerate(element):
        walk(child, "%s/%s[%d]" % (path, child.tag, i))


def main():
    tree = ET.parse(sys.argv[1])
    root = tree.getroot()
    walk(root, root.tag)


if __name__ == "__main__":
    main()

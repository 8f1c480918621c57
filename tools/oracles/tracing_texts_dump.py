"""Prints the default texts, the catalogue, the report field captions and the
placeholder variable list of the tracing library from a JSON file extracted
from the published tables, one item per line, texts as hex of their UTF-8
bytes so that CR LF survives.

usage: tracing_texts_dump.py TEXTS_JSON
Lines: "T <index> <hex>", "C <index> <hex of name>", "F <bit> <hex>", "V <n> <hex>".
"""
import json
import sys

data = json.load(open(sys.argv[1], encoding="utf-8"))
for i in range(158):
    print("T %d %s" % (i, data["texts"].get(str(i), "").encode("utf-8").hex()))
for row in data["catalogue"]:
    print("C %d %s" % (row["index"], row["name"].encode("utf-8").hex()))
for i, c in enumerate(data["captions"]):
    print("F %d %s" % (i, c.encode("utf-8").hex()))
for i, v in enumerate(data["variables"]):
    print("V %d %s" % (i, v.encode("utf-8").hex()))

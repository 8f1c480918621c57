#!/usr/bin/python3
"""The fuzz script's table names every libFuzzer target the build defines, each
at the path where the build puts it, and no other: a target added to a
CMakeLists.txt but not to the table would never be fuzzed.

    tools/tests/fuzz_list_test.py [ROOT]
"""
import os
import re
import subprocess
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Targets linked with -fsanitize=fuzzer, by the folder of their CMakeLists.txt.
defined = set()
for folder, dirs, files in os.walk(root):
    dirs[:] = [d for d in dirs if not d.startswith(('build', '.'))]
    if 'CMakeLists.txt' not in files:
        continue
    text = open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8').read()
    for name in re.findall(r'target_link_options\(\s*(\w+)\s+PRIVATE\s+-fsanitize=fuzzer\s*\)', text):
        defined.add(os.path.relpath(os.path.join(folder, name), root))

listed = subprocess.run(['bash', os.path.join(root, 'tools', 'fuzz.sh'), '--list', '--paths'],
                        check=True, capture_output=True, text=True).stdout.split()

problems = []
if len(listed) != len(set(listed)):
    problems.append('listed twice: ' + ' '.join(sorted({p for p in listed if listed.count(p) > 1})))
for missing in sorted(defined - set(listed)):
    problems.append('built but not fuzzed: ' + missing)
for extra in sorted(set(listed) - defined):
    problems.append('fuzzed but not built there: ' + extra)
if not defined:
    problems.append('no fuzz target found under ' + root)
for p in problems:
    print(p)
if problems:
    sys.exit(1)
print('%d fuzz targets, each in the table once' % len(defined))

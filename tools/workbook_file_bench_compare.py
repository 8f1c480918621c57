#!/usr/bin/python3
"""Times the workbook file layer as whole processes (start and first call included) beside its peers, side by
side in one run, and prints the ratios:
  - reading a 65,536 x 10 numeric sheet: ours against python3-xlrd, and against walking the same records
    without a model (the record parse alone);
  - writing it: ours against python3-xlwt, and the two files' sizes;
  - opening a one-cell file: ours against a bare start of the same program;
  - reading a damaged file whose damaged records the reader searches the ends of: encrypted against the same
    file in clear text (looking at a body must not decipher it anew at every end tried).
Each task runs RUNS times, the tasks taking turns (in another order each round), and the median counts.

    tools/workbook_file_bench_compare.py [BUILD_DIR] [RUNS]      default build/, 5

Builds bench_workbook_child when needed (the build must have KV_BENCH on).
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build')
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
subprocess.run(['cmake', '--build', build, '--target', 'bench_workbook_child'], check=True, stdout=subprocess.DEVNULL)
child = os.path.join(build, 'bench', 'bench_workbook_child')
python = '/usr/bin/python3'

XLRD_READ = '''
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(sum(sum(sheet.row_values(r)) for r in range(sheet.nrows)))
'''
XLWT_WRITE = '''
import sys, xlwt
book = xlwt.Workbook()
sheet = book.add_sheet('Sheet1')
for r in range(65536):
    row = sheet.row(r)
    for c in range(10):
        row.write(c, r * 0.5 + c)
book.save(sys.argv[1])
'''


def run(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t


with tempfile.TemporaryDirectory() as tmp:
    ours_file = os.path.join(tmp, 'ours.xls')
    xlwt_file = os.path.join(tmp, 'xlwt.xls')
    one_file = os.path.join(tmp, 'one.xls')
    damaged_clear = os.path.join(tmp, 'damaged-clear.xls')
    damaged_secret = os.path.join(tmp, 'damaged-secret.xls')
    tasks = {
        'write ours': [child, 'write', ours_file],
        'write xlwt': [python, '-c', XLWT_WRITE, xlwt_file],
        'read ours': [child, 'read', ours_file],
        'parse ours': [child, 'parse', ours_file],
        'read xlrd': [python, '-c', XLRD_READ, ours_file],
        'open one cell': [child, 'read', one_file],
        'bare start': [child, 'bare'],
        'damaged clear': [child, 'read', damaged_clear],
        'damaged secret': [child, 'read', damaged_secret, 'bench-pw'],
    }
    run(tasks['write ours'])  # the file the reads read, whatever task comes first
    run([child, 'one', one_file])
    run([child, 'damaged', damaged_clear])
    run([child, 'damaged', damaged_secret, 'bench-pw'])
    times = {name: [] for name in tasks}
    names = list(tasks)
    for round_number in range(runs):
        # Each round takes the tasks in another order (the same orders every time the script runs), so that
        # no task always follows the same one. On a virtual machine the memory a long run (xlwt's two
        # seconds) gave back is returned to the host meanwhile, and the next process to take fresh memory
        # pays for the host handing it out again: in a fixed order that was always the read after xlwt.
        order = names[:]
        random.Random(round_number).shuffle(order)
        for name in order:
            times[name].append(run(tasks[name]))
    t = {name: statistics.median(v) for name, v in times.items()}
    for name in tasks:
        print(f'{name:14s} {t[name] * 1000:9.1f} ms')
    ours_size, xlwt_size = os.path.getsize(ours_file), os.path.getsize(xlwt_file)
    print(f'read:  ours / xlrd            {t["read ours"] / t["read xlrd"]:.3f}   (at most 0.1)')
    print(f'read:  ours / record parse    {t["read ours"] / t["parse ours"]:.2f}    (at most 3)')
    print(f'write: ours / xlwt            {t["write ours"] / t["write xlwt"]:.3f}   (at most 0.1)')
    print(f'write: file size ours / xlwt  {ours_size / xlwt_size:.3f}   ({ours_size} / {xlwt_size} bytes, at most 1)')
    print(f'open one cell / bare start    {t["open one cell"] / t["bare start"]:.2f}    (at most 2)')
    print(f'damaged: encrypted / clear    {t["damaged secret"] / t["damaged clear"]:.2f}    (at most 1.5)')

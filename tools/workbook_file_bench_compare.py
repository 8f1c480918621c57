#!/usr/bin/python3
"""Times our workbook file layer (bench_workbook_file, Google Benchmark) against python3-xlrd reading and
python3-xlwt writing the same 65,536 x 10 numeric sheet, side by side, and prints the ratios.

    tools/workbook_file_bench_compare.py [BUILD_DIR]      default build/

Builds bench_workbook_file when needed (the build must have KV_BENCH on).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import xlrd
import xlwt

ROWS, COLS = 65536, 10
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build')
subprocess.run(['cmake', '--build', build, '--target', 'bench_workbook_file'], check=True, stdout=subprocess.DEVNULL)


def timed(work, runs=3):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        work()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, 'numeric.xls')
    out = os.path.join(tmp, 'bench.json')
    subprocess.run([os.path.join(build, 'bench', 'bench_workbook_file'), '--benchmark_repetitions=3',
                    '--benchmark_out=' + out, '--benchmark_out_format=json'],
                   check=True, env=dict(os.environ, KV_BENCH_FILE=path), stdout=subprocess.DEVNULL)
    with open(out) as f:
        runs = json.load(f)['benchmarks']

    def ours(name):
        return statistics.median(r['real_time'] / 1000.0 for r in runs
                                 if r['name'].startswith(name) and r.get('run_type') == 'iteration')

    peak = max(r.get('peak_rss_mb', 0) for r in runs)
    memory = [r for r in runs if r.get('run_type') == 'iteration' and 'model_mb' in r]
    model = statistics.median(r['model_mb'] for r in memory) if memory else 0
    read_peak = statistics.median(r['read_peak_mb'] for r in memory) if memory else 0

    def read_xlrd():
        book = xlrd.open_workbook(path)
        sheet = book.sheet_by_index(0)
        total = 0.0
        for r in range(sheet.nrows):
            for v in sheet.row_values(r):
                total += v
        return total

    def write_xlwt():
        book = xlwt.Workbook()
        sheet = book.add_sheet('Sheet1')
        for r in range(ROWS):
            row = sheet.row(r)
            for c in range(COLS):
                row.write(c, r * 0.5 + c)
        book.save(os.path.join(tmp, 'xlwt.xls'))

    read_ours, write_ours = ours('BM_ReadNumericSheet'), ours('BM_WriteNumericSheet')
    read_theirs, write_theirs = timed(read_xlrd), timed(write_xlwt)
    print(f'read  {ROWS} x {COLS}: ours {read_ours:.3f} s, xlrd {read_theirs:.3f} s, ratio {read_theirs / read_ours:.1f}')
    print(f'write {ROWS} x {COLS}: ours {write_ours:.3f} s, xlwt {write_theirs:.3f} s, '
          f'ratio {write_theirs / write_ours:.1f}')
    print(f'peak resident size of the benchmark process: {peak:.0f} MiB')
    if model > 0:
        print(f'reading: the workbook holds {model:.0f} MiB, peak while reading {read_peak:.0f} MiB, '
              f'ratio {read_peak / model:.2f}')

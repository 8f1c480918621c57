#!/usr/bin/python3
"""Times reading a 64 MiB stream from one compound file with our reader
(bench_cfile_stream, Google Benchmark) and with python3-olefile, side by side.

    tools/cfile_bench_compare.py [BUILD_DIR]      default build/

Builds bench_cfile_stream when needed; the file is written by our writer.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import olefile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build')
subprocess.run(['cmake', '--build', build, '--target', 'bench_cfile_stream'], check=True, stdout=subprocess.DEVNULL)

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, 'big.xls')
    out = os.path.join(tmp, 'bench.json')
    env = dict(os.environ, KV_BENCH_FILE=path)
    subprocess.run([os.path.join(build, 'bench', 'bench_cfile_stream'), '--benchmark_repetitions=5',
                    '--benchmark_out=' + out, '--benchmark_out_format=json'],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    with open(out) as f:
        runs = json.load(f)['benchmarks']

    def ours(name):
        return [r['real_time'] / 1000.0 for r in runs
                if r['name'].startswith(name) and r.get('run_type') == 'iteration']

    theirs = []
    for _ in range(5):
        t = time.perf_counter()
        with olefile.OleFileIO(path) as ole:
            data = ole.openstream('Workbook').read()
        theirs.append(time.perf_counter() - t)
        assert len(data) == 64 << 20

def median(name):
    return statistics.median(ours(name + '/'))

read_theirs = statistics.median(theirs)
print('64 MiB stream in one compound file, median of 5 runs each')
print('  write, ours (to disk, synced):          %8.1f ms' % (median('BM_WriteStream64MiB') * 1000))
print('  read,  ours, into a reused buffer:      %8.1f ms' % (median('BM_ReadStream64MiB') * 1000))
print('  read,  ours, into a new buffer:         %8.1f ms' % (median('BM_ReadStream64MiBFreshBuffer') * 1000))
print('  read,  ours, record by record:          %8.1f ms' % (median('BM_ReadRecords64MiB') * 1000))
print('  read,  python3-olefile 0.46 (bytes):    %8.1f ms' % (read_theirs * 1000))
for name, label in (('BM_ReadStream64MiB', 'reused buffer'), ('BM_ReadStream64MiBFreshBuffer', 'new buffer'),
                    ('BM_ReadRecords64MiB', 'record by record')):
    print('  olefile / ours (%s): %.1f' % (label, read_theirs / median(name)))

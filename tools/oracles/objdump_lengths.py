#!/usr/bin/python3
"""Instruction lengths of a raw code file as binutils' objdump decodes them.

Usage: objdump_lengths.py ARCH FILE
  ARCH is objdump's machine name (i386, i386:x86-64).
Prints one line per instruction: "<offset> <length> <ok|bad>", offsets and
lengths in decimal; "bad" when objdump calls the bytes undecodable.
"""
import re
import subprocess
import sys


def main():
    arch, path = sys.argv[1], sys.argv[2]
    # -z: also decode runs of zero bytes; a wide byte column keeps every
    # instruction on one line.
    proc = subprocess.run(
        ["objdump", "-D", "-z", "-b", "binary", "-m", arch, "--insn-width=16", path],
        check=True, capture_output=True, text=True)
    line_re = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")
    out = []
    for line in proc.stdout.splitlines():
        m = line_re.match(line)
        if not m:
            continue
        offset = int(m.group(1), 16)
        length = len(m.group(2).split())
        text = m.group(3)
        out.append("%d %d %s" % (offset, length, "bad" if "(bad)" in text else "ok"))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Instruction lengths of a raw code file as binutils' objdump decodes them.

Usage: objdump_lengths.py ARCH FILE [STRIDE]
  ARCH is objdump's machine name (i386, i386:x86-64).
Prints one line per instruction: "<offset> <length> <ok|bad>", offsets and
lengths in decimal; "bad" when objdump calls the bytes undecodable. With
STRIDE, only instructions starting at a multiple of STRIDE are listed (a corpus
of one case per slot, padded with NOPs).
"""
import subprocess
import sys


def main():
    arch, path = sys.argv[1], sys.argv[2]
    stride = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    # -z: also decode runs of zero bytes; a wide byte column keeps every
    # instruction on one line: "<offset>:\t<bytes>\t<text>".
    proc = subprocess.run(
        ["objdump", "-D", "-z", "-b", "binary", "-m", arch, "--insn-width=16", path],
        check=True, capture_output=True, text=True)
    out = []
    for line in proc.stdout.split("\n"):
        parts = line.split("\t")
        if len(parts) < 2:
            continue
        address = parts[0].strip()
        if not address.endswith(":"):
            continue
        try:
            offset = int(address[:-1], 16)
        except ValueError:
            continue
        if stride and offset % stride:
            continue
        length = len(parts[1].split())
        bad = len(parts) > 2 and "(bad)" in parts[2]
        out.append("%d %d %s" % (offset, length, "bad" if bad else "ok"))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

"""Reads a zip archive with Python's zipfile and prints one line per entry, in
archive order: name, compression method, encryption bit, CRC-32 (hex), size,
DOS date-time and the CRC-32 of the bytes read back (with the password when
given). Exits 1 when an entry cannot be read.

usage: zip_check.py ARCHIVE [PASSWORD]
"""
import sys
import zipfile
import zlib


def main():
    password = sys.argv[2].encode() if len(sys.argv) > 2 else None
    with zipfile.ZipFile(sys.argv[1]) as z:
        if password:
            z.setpassword(password)
        for info in z.infolist():
            data = z.read(info.filename)
            print("%s %d %d %08X %d %04d-%02d-%02d %02d:%02d:%02d %08X" % (
                (info.filename, info.compress_type, info.flag_bits & 1, info.CRC, info.file_size)
                + info.date_time + (zlib.crc32(data) & 0xFFFFFFFF,)))


if __name__ == "__main__":
    main()

"""Checksums and encodings of byte strings, computed by Python's own libraries
(binascii, hashlib, base64), and the library's block cipher written afresh from
its published formulas (TEA-like rounds with additions in place of XORs, key =
MD5 of the password as four big-endian words, CBC from an all-0xFF block, tail
XORed with the enciphered chaining block).

usage: tracing_codecs.py FILE
FILE holds one hex-encoded input per line; for each line one output line:
  crc16-hex md5-hex base64 decrypt-hex(password "pw")
"""
import base64
import binascii
import hashlib
import struct
import sys

M = 0xFFFFFFFF


def key_of(password):
    d = hashlib.md5(password).digest()
    return struct.unpack(">4I", d)


def encipher(block, k):
    l, r = struct.unpack(">2I", block)
    s = 0
    for _ in range(32):
        s = (s + 0x9E3779B9) & M
        l = (l + (((r << 4) & M) + (r ^ k[0]) + ((r >> 5) ^ s) + k[1])) & M
        r = (r + (((l << 4) & M) + (l ^ k[2]) + ((l >> 5) ^ s) + k[3])) & M
    return struct.pack(">2I", l, r)


def decipher(block, k):
    l, r = struct.unpack(">2I", block)
    s = 0xC6EF3720
    for _ in range(32):
        r = (r - ((((l << 4) & M) + (l ^ k[2]) + ((l >> 5) ^ s) + k[3]) & M)) & M
        l = (l - ((((r << 4) & M) + (r ^ k[0]) + ((r >> 5) ^ s) + k[1]) & M)) & M
        s = (s - 0x9E3779B9) & M
    return struct.pack(">2I", l, r)


def decrypt(data, k):
    chain = b"\xff" * 8
    out = bytearray()
    whole = len(data) // 8 * 8
    for i in range(0, whole, 8):
        src = data[i:i + 8]
        plain = decipher(src, k)
        out += bytes(a ^ b for a, b in zip(plain, chain))
        chain = src
    if whole < len(data):
        chain = encipher(chain, k)
        out += bytes(a ^ b for a, b in zip(data[whole:], chain))
    return bytes(out)


k = key_of(b"pw")
with open(sys.argv[1]) as f:
    for line in f:
        data = bytes.fromhex(line.strip())
        print("%04X %s %s %s" % (binascii.crc_hqx(data, 0), hashlib.md5(data).hexdigest(),
                                  base64.b64encode(data).decode(), decrypt(data, k).hex()))

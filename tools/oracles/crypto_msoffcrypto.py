#!/usr/bin/python3
"""crypto_msoffcrypto.py FILE PASSWORD OUT

Decrypts the RC4-encrypted Workbook stream of FILE with python3-msoffcrypto-tool
and writes the decrypted stream to OUT. msoffcrypto verifies the password
against the FILEPASS verifier first (exit 2, "wrong password", when it does not
fit) and replaces the FILEPASS record of its output by zeros. Then, when xlrd
can read the decrypted workbook, prints its sheet names and the first cell of
the first sheet.
"""
import io
import os
import sys

import msoffcrypto
import olefile


def main():
    path, password, out = sys.argv[1:4]
    with open(path, 'rb') as f:
        office = msoffcrypto.OfficeFile(f)
        try:
            office.load_key(password=password)
        except msoffcrypto.exceptions.InvalidKeyError as e:
            print('wrong password:', e)
            sys.exit(2)
        decrypted = io.BytesIO()
        office.decrypt(decrypted)
    with olefile.OleFileIO(decrypted.getvalue()) as ole:
        stream = ole.openstream('Workbook').read()
    with open(out, 'wb') as f:
        f.write(stream)
    print('decrypted', len(stream))
    try:
        import xlrd
        book = xlrd.open_workbook(file_contents=decrypted.getvalue(), logfile=open(os.devnull, 'w'))
        print('sheets', book.sheet_names())
        print('A1', repr(book.sheet_by_index(0).cell_value(0, 0)))
    except Exception as e:  # the stream is a minimal one; xlrd's verdict is extra information
        print('xlrd:', type(e).__name__, e)


if __name__ == '__main__':
    main()

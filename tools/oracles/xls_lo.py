#!/usr/bin/python3
"""LibreOffice (headless) as an outside writer and reader of .xls files.

usage:
  xls_lo.py convert FORMAT OUTDIR SRC...     convert files (e.g. xls from .fods, fods from .xls) in one call
  xls_lo.py encrypt SRC.fods OUT.xls PASSWORD save SRC as an RC4-encrypted .xls through UNO
  xls_lo.py notes SRC.xls                      print every sheet's comments through UNO, one a line:
                                              NOTE <sheet> <row> <col> <author>|<text>, and the pictures:
                                              IMAGE <sheet> <anchor cell or page> <width 1/100 mm> <height>
  xls_lo.py open SRC.xls PASSWORD OUT.csv ... open each SRC with its PASSWORD through UNO (one office for all)
                                              and write its first sheet as CSV to OUT, or the line
                                              "not opened" when the document does not open
  xls_lo.py runs SRC...                        print the fonts of every text cell of each SRC through UNO (one office
                                              for all), in spans of characters of the same font, one cell a line:
                                              RUNS <file> <sheet> <row> <col> <first>-<last> <name>|<points>|
                                              <weight>|<posture>|<underline>|<strikeout>|<escapement>|<colour>;...
Each call uses its own profile and HOME. soffice exits 0 even when it fails, so success is checked by the
files it wrote. No office process outlives a call (lo_process).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import lo_process


def convert(fmt, outdir, sources):
    outdir = pathlib.Path(outdir)
    outdir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix='lo-') as tmp:
        env = dict(os.environ, HOME=tmp)
        args = [f'-env:UserInstallation=file://{tmp}/profile', '--headless', '--norestore', '--nologo',
                '--convert-to', fmt, '--outdir', str(outdir)] + [str(pathlib.Path(s).resolve()) for s in sources]
        _, out, err = lo_process.run(args, env, timeout=300)
    ext = fmt.split(':')[0]
    missing = [s for s in sources if not (outdir / (pathlib.Path(s).stem + '.' + ext)).exists()]
    if missing:
        sys.stderr.write(f'LibreOffice did not convert {missing}: {out} {err}\n')
        return 1
    return 0


def with_office(work):
    """Starts soffice listening on a private pipe, runs work(desktop, uno), stops soffice."""
    import uno  # noqa: E402  (python3-uno)
    tmp = tempfile.mkdtemp(prefix='lo-')
    pipe = f'xlsoracle{os.getpid()}'
    env = dict(os.environ, HOME=tmp)
    proc = lo_process.start([f'-env:UserInstallation=file://{tmp}/profile', '--headless', '--invisible',
                             '--norestore', '--nolockcheck', f'--accept=pipe,name={pipe};urp;'], env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        ctx = None
        # A busy machine (tests and builds in parallel) can keep the office from answering for a while.
        deadline = time.monotonic() + 240
        while time.monotonic() < deadline and proc.poll() is None:
            try:
                ctx = resolver.resolve(f'uno:pipe,name={pipe};urp;StarOffice.ComponentContext')
                break
            except Exception:
                time.sleep(0.2)
        if ctx is None:
            raise RuntimeError('soffice did not answer')
        desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        return work(desktop, uno)
    finally:
        lo_process.stop(proc)
        shutil.rmtree(tmp, ignore_errors=True)


def prop(uno, name, value):
    from com.sun.star.beans import PropertyValue
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def encrypt(src, out, password):
    def work(desktop, uno):
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(str(pathlib.Path(src).resolve())), '_blank', 0,
                                           (prop(uno, 'Hidden', True),))
        doc.storeToURL(uno.systemPathToFileUrl(str(pathlib.Path(out).resolve())),
                       (prop(uno, 'FilterName', 'MS Excel 97'), prop(uno, 'Password', password)))
        doc.close(True)
        return 0
    return with_office(work)


def open_with(triples):
    def work(desktop, uno):
        for src, password, out in triples:
            args = [prop(uno, 'Hidden', True), prop(uno, 'FilterName', 'MS Excel 97')]
            if password:
                args.append(prop(uno, 'Password', password))
            doc = None
            try:
                doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(str(pathlib.Path(src).resolve())),
                                                   '_blank', 0, tuple(args))
            except Exception as e:
                sys.stderr.write(f'not opened: {e}\n')
            with open(out, 'w', encoding='utf-8') as f:
                if doc is None:
                    f.write('not opened\n')
                    continue
                sheet = doc.Sheets.getByIndex(0)
                cursor = sheet.createCursor()
                cursor.gotoEndOfUsedArea(False)
                addr = cursor.RangeAddress
                rows = sheet.getCellRangeByPosition(0, 0, addr.EndColumn, addr.EndRow).DataArray
                for row in rows:
                    f.write(','.join(str(v) for v in row) + '\n')
                doc.close(True)
        return 0
    return with_office(work)


def notes(src):
    def work(desktop, uno):
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(str(pathlib.Path(src).resolve())), '_blank', 0,
                                           (prop(uno, 'Hidden', True), prop(uno, 'FilterName', 'MS Excel 97')))
        for si in range(doc.Sheets.Count):
            sheet = doc.Sheets.getByIndex(si)
            for i in range(sheet.Annotations.Count):
                a = sheet.Annotations.getByIndex(i)
                text = a.String.replace('\n', '\\n')
                print(f'NOTE {si} {a.Position.Row} {a.Position.Column} {a.Author}|{text}')
            page = sheet.DrawPage
            for i in range(page.Count):
                shape = page.getByIndex(i)
                if not shape.supportsService('com.sun.star.drawing.GraphicObjectShape'):
                    continue
                anchor = shape.Anchor
                where = 'page'
                if anchor is not None and hasattr(anchor, 'CellAddress'):
                    where = f'{anchor.CellAddress.Row},{anchor.CellAddress.Column}'
                print(f'IMAGE {si} {where} {shape.Size.Width} {shape.Size.Height}')
        doc.close(True)
        return 0
    return with_office(work)


def runs(sources):
    def work(desktop, uno):
        from com.sun.star.table.CellContentType import TEXT
        for fi, src in enumerate(sources):
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(str(pathlib.Path(src).resolve())), '_blank',
                                               0, (prop(uno, 'Hidden', True), prop(uno, 'FilterName', 'MS Excel 97')))
            for si in range(doc.Sheets.Count):
                sheet = doc.Sheets.getByIndex(si)
                cursor = sheet.createCursor()
                cursor.gotoEndOfUsedArea(False)
                addr = cursor.RangeAddress
                for r in range(addr.EndRow + 1):
                    for c in range(addr.EndColumn + 1):
                        cell = sheet.getCellByPosition(c, r)
                        if cell.Type != TEXT:
                            continue
                        fonts = []  # one entry a character
                        for para in cell.Text.createEnumeration():
                            for portion in para.createEnumeration():
                                key = '|'.join(str(v) for v in (
                                    portion.CharFontName, portion.CharHeight, portion.CharWeight,
                                    portion.CharPosture.value, portion.CharUnderline, portion.CharStrikeout,
                                    portion.CharEscapement, portion.CharColor))
                                fonts += [key] * len(portion.String)
                        spans, start = [], 0
                        for i in range(1, len(fonts) + 1):
                            if i == len(fonts) or fonts[i] != fonts[start]:
                                spans.append(f'{start}-{i - 1} {fonts[start]}')
                                start = i
                        print(f'RUNS {fi} {si} {r} {c} ' + ';'.join(spans))
            doc.close(True)
        return 0
    return with_office(work)


def main():
    cmd = sys.argv[1]
    if cmd == 'convert':
        return convert(sys.argv[2], sys.argv[3], sys.argv[4:])
    if cmd == 'encrypt':
        return encrypt(*sys.argv[2:5])
    if cmd == 'notes':
        return notes(sys.argv[2])
    if cmd == 'runs':
        return runs(sys.argv[2:])
    if cmd == 'open':
        rest = sys.argv[2:]
        return open_with([rest[i:i + 3] for i in range(0, len(rest) - 2, 3)])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Workbooks written by LibreOffice for the reader's tests: the .fods text below is converted by LibreOffice
(headless) into .xls, so the fixture's bytes come from a program nobody here wrote.

usage: xls_lo_fixtures.py rich OUTDIR                 OUTDIR/rich.xls (and rich.fods)
       xls_lo_fixtures.py encrypted OUTDIR PASSWORD   OUTDIR/encrypted.xls, RC4-encrypted through UNO
       xls_lo_fixtures.py formulas OUTDIR             OUTDIR/formulas.xls (and formulas.fods)
       xls_lo_fixtures.py names OUTDIR                OUTDIR/names.xls (and names.fods): names built with operators
       xls_lo_fixtures.py print OUTDIR                OUTDIR/print.xls (and print.fods): print areas and titles

The "rich" workbook (OUTDIR/picture.png is the picture it holds): sheet "Data" (a picture at G2, a comment on
B1, numbers, a custom number format with a bold 14-point font, dates around
1900-03-01, a Boolean, formulas with number and string results, a reference to the other sheet, a merged
area, a hidden row and column, column widths, a row height, a hyperlink, a validation, 300 shared strings
of more than 8,224 bytes, half of them Cyrillic) and the hidden sheet "Second".
"""
import base64
import os
import pathlib
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_lo  # noqa: E402

HEAD = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
'''

STYLES = '''<office:automatic-styles>
<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>
<style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="2cm"/></style:style>
<style:style style:name="ro1" style:family="table-row"><style:table-row-properties style:row-height="1cm" style:use-optimal-row-height="false"/></style:style>
<style:style style:name="ta1" style:family="table"><style:table-properties table:display="true"/></style:style>
<style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style>
<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<number:number-style style:name="N2"><number:number number:decimal-places="3" number:min-integer-digits="1" number:grouping="true"/><number:text> kN</number:text></number:number-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"><style:text-properties fo:font-weight="bold" style:font-name="Liberation Serif" fo:font-size="14pt"/></style:style>
<style:style style:name="ce3" style:family="table-cell"><style:table-cell-properties fo:border-bottom="0.74pt solid #000000"/></style:style>
</office:automatic-styles>
'''


def cell(value, kind='float', style=None, formula=None, extra=''):
    attrs = f' table:style-name="{style}"' if style else ''
    if formula:
        attrs += f' table:formula="{formula}"'
    if kind == 'float':
        attrs += f' office:value-type="float" office:value="{value}"'
    elif kind == 'date':
        attrs += f' office:value-type="date" office:date-value="{value}"'
    elif kind == 'boolean':
        attrs += f' office:value-type="boolean" office:boolean-value="{value}"'
    elif kind == 'string':
        attrs += f' office:value-type="string" office:string-value="{value}"'
    return f'<table:table-cell{attrs}{extra}><text:p>{value}</text:p></table:table-cell>'


def png(width, height):
    """A solid-colour RGB PNG."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + b'\x20\x80\xC0' * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def rich_fods(picture):
    strings = ''.join(
        '<table:table-row>' + cell(f'Shared string number {i:04d} with some padding text to fill the table', 'string')
        + cell(f'Строка номер {i} — кириллица', 'string') + '</table:table-row>' for i in range(150))
    body = f'''<office:body><office:spreadsheet>
<table:content-validations><table:content-validation table:name="val1" table:condition="of:cell-content-is-whole-number() and cell-content-is-between(1,10)" table:allow-empty-cell="true" table:base-cell-address="Data.E1"><table:error-message table:message-type="stop" table:display="true" table:title="Bad"><text:p>Between 1 and 10</text:p></table:error-message></table:content-validation></table:content-validations>
<table:table table:name="Data" table:style-name="ta1">
<table:table-column table:style-name="co1"/><table:table-column table:style-name="co2"/><table:table-column table:visibility="collapse"/><table:table-column table:number-columns-repeated="3"/>
<table:table-row table:style-name="ro1">{cell(3.5)}<table:table-cell office:value-type="float" office:value="42"><office:annotation><dc:creator>Reviewer</dc:creator><text:p>Check this span</text:p></office:annotation><text:p>42</text:p></table:table-cell>{cell(-1234567.891)}{cell(12.5, style='ce2')}{cell(5, extra=' table:content-validation-name="val1"')}</table:table-row>
<table:table-row>{cell('1900-02-28', 'date', 'ce1')}{cell('1900-03-01', 'date', 'ce1')}{cell('2024-05-17T12:00:00', 'date', 'ce1')}{cell('true', 'boolean')}<table:table-cell table:number-columns-repeated="2"/><table:table-cell><draw:frame draw:name="Picture" table:end-cell-address="Data.H4" table:end-x="0.5cm" table:end-y="0.2cm" svg:x="0.1cm" svg:y="0.1cm" svg:width="2cm" svg:height="1.5cm"><draw:image><office:binary-data>{base64.b64encode(picture).decode()}</office:binary-data></draw:image></draw:frame></table:table-cell></table:table-row>
<table:table-row table:visibility="collapse">{cell(49, formula='of:=[.A1]*2+[.B1]')}{cell(45.5, formula='of:=SUM([.A1:.B1])')}{cell('big', 'string', formula='of:=IF([.A1]&gt;1;&quot;big&quot;;&quot;small&quot;)')}{cell(7, formula='of:=[$Second.A1]')}</table:table-row>
<table:table-row><table:table-cell table:number-columns-spanned="3" table:number-rows-spanned="2" table:style-name="ce3" office:value-type="string"><text:p>merged</text:p></table:table-cell><table:covered-table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="string"><text:p><text:a xlink:href="https://example.org/page" xlink:type="simple">link</text:a></text:p></table:table-cell></table:table-row>
<table:table-row><table:covered-table-cell table:number-columns-repeated="3"/>{cell('é²±×½ and ünïcode', 'string')}</table:table-row>
{strings}
</table:table>
<table:table table:name="Second" table:style-name="ta2"><table:table-row>{cell(7)}</table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
'''
    return HEAD + STYLES + body


def formula_cell(formula, value=0, extra=''):
    """A formula cell (ODF formula syntax) with a number result."""
    formula = formula.replace('&', '&amp;').replace('"', '&quot;').replace('<', '&lt;').replace('>', '&gt;')
    return (f'<table:table-cell table:formula="of:={formula}" office:value-type="float" office:value="{value}"{extra}>'
            f'<text:p>{value}</text:p></table:table-cell>')


def formulas_fods():
    """Sheet "Data": numbers in A1:B6, then one formula a row in column D (functions beyond the common ones,
    operators, constants, references over several sheets) and a run of like formulas in E1:E6 (written as a
    shared formula), a 2x1 array formula in F1:F2; sheets "S2", "S3", "S4" each with a local name Markup_Cost;
    and a formula using it in C1; "My Sheet"; workbook names: a range, a 3-D range, a formula."""
    d = []
    rows = [
        'PMT(0.05;10;1000)',
        'COUNTIF([.A1:.A6];">3")',
        'TEXT([.A1];"0.00")',
        'SUM(OFFSET([.A1];1;0;2;1))',
        'CHOOSE(2;[.A1];[.B1];[.A2])',
        '[.A1]^2+[.B1]&"x"',
        'SUM([.A1:.A2]~[.B1:.B2])',
        'SUM([.A1:.B3]![.B2:.B6])',
        '[.A2]%*3',
        'IF([.A1]>0;#DIV/0!;#REF!)',
        'SUM({1;2|3;4})',
        'SUM([$S2.A1:$S4.A1])',
        '"Цена €→漢 "&[.A1]',
        '-[.A3]^2',
        'SUM(Rate)+[.A1]',
        'ROUND(RAND();2)+VLOOKUP(2;[.A1:.B6];2;0)',
    ]
    for r in range(max(len(rows), 6)):
        cells = []
        if r < 6:
            cells.append(cell(r + 1))
            cells.append(cell(10 * (r + 1)))
        else:
            cells.append('<table:table-cell table:number-columns-repeated="2"/>')
        cells.append('<table:table-cell/>')
        cells.append(formula_cell(rows[r]) if r < len(rows) else '<table:table-cell/>')
        if r < 6:
            cells.append(formula_cell(f'[.A{r + 1}]*[.B{r + 1}]+[.A$1]', (r + 1) * 10 * (r + 1) + 1))
        else:
            cells.append('<table:table-cell/>')
        if r == 0:
            cells.append(formula_cell('[.A1:.A2]*2', 2,
                                      ' table:number-matrix-columns-spanned="1" table:number-matrix-rows-spanned="2"'))
        elif r == 1:
            cells.append('<table:covered-table-cell office:value-type="float" office:value="4"><text:p>4</text:p>'
                         '</table:covered-table-cell>')
        d.append('<table:table-row>' + ''.join(cells) + '</table:table-row>')
    body = '<office:body><office:spreadsheet>'
    body += '<table:table table:name="Data">' + ''.join(d) + '</table:table>'
    for k, name in enumerate(['S2', 'S3', 'S4']):
        body += (f'<table:table table:name="{name}"><table:table-row>{cell(k + 2)}{cell(0.1 * (k + 1))}'
                 f'{formula_cell("Markup_Cost*2", 0.2 * (k + 1))}</table:table-row>'
                 '<table:named-expressions>'
                 f'<table:named-range table:name="Markup_Cost" table:base-cell-address="${name}.$A$1" '
                 f'table:cell-range-address="${name}.$B$1"/>'
                 '</table:named-expressions></table:table>')
    body += f'<table:table table:name="My Sheet"><table:table-row>{cell(5)}</table:table-row></table:table>'
    body += ('<table:named-expressions>'
             '<table:named-range table:name="Rate" table:base-cell-address="$Data.$A$1" '
             'table:cell-range-address="$Data.$A$1:.$A$3"/>'
             '<table:named-range table:name="Cube" table:base-cell-address="$Data.$A$1" '
             'table:cell-range-address="$S2.$A$1:$S4.$A$1"/>'
             '<table:named-expression table:name="Twice" table:base-cell-address="$Data.$A$1" '
             'table:expression="of:=2*[$\'My Sheet\'.$A$1]"/>'
             '</table:named-expressions>')
    body += '</office:spreadsheet></office:body></office:document>'
    return HEAD + body


# Binary operators of a name between two references and between two ranges: ODF operator, name suffix.
NAME_OPERATORS = [('+', 'Add'), ('-', 'Sub'), ('*', 'Mul'), ('/', 'Div'), ('^', 'Pow'), ('&', 'Cat'), ('=', 'Eq'),
                  ('<', 'Lt'), ('>', 'Gt'), ('<=', 'Le'), ('>=', 'Ge'), ('<>', 'Ne')]


def names_fods():
    """Sheet "Data": 10 and 9 in A1:B1, 4 and 2 in A2:B2. Workbook names of two references joined by each binary
    operator (n<Op> = Data!$A$1 op Data!$B$1), of two ranges so joined (r<Op> = Data!$A$1:$A$2 op Data!$B$1:$B$2),
    the range operator (Span), the intersection (Cross), a list (Both), a chain (Gross, Tax = Gross*Rate,
    Net = Gross-Tax), a constant (Rate), a 3-D range (Cube) and a relative reference (Left: two columns left).
    Sheet "Other" (1 and 2 in A1:A2) holds a local Gross of its own. The first sheet "Calc" uses one name a row in
    column A: =n<Op>, =SUMPRODUCT(r<Op>*1) (a text or truth value times 1), then the others; "Other" uses its
    Gross in B1, "Data" Left in D3."""
    formulas = [f'n{suffix}' for _, suffix in NAME_OPERATORS]
    formulas += [f'SUMPRODUCT(r{suffix}*1)' for _, suffix in NAME_OPERATORS]
    formulas += ['SUM(Span)', 'SUM(Cross)', 'SUM(Both)', 'Gross', 'Tax', 'Net', 'Rate', 'SUM(Cube)']
    calc = ''.join(f'<table:table-row>{formula_cell(f)}</table:table-row>' for f in formulas)
    named = []
    for op, suffix in NAME_OPERATORS:
        named.append((f'n{suffix}', f'[$Data.$A$1]{op}[$Data.$B$1]'))
        named.append((f'r{suffix}', f'[$Data.$A$1:.$A$2]{op}[$Data.$B$1:.$B$2]'))
    named += [('Span', '[$Data.$A$1]:[$Data.$B$2]'), ('Cross', '[$Data.$A$1:.$B$2]![$Data.$B$1:.$B$2]'),
              ('Both', '[$Data.$A$1]~[$Data.$B$2]'), ('Gross', '[$Data.$A$1]*[$Data.$B$1]'), ('Tax', 'Gross*Rate'),
              ('Net', 'Gross-Tax'), ('Rate', '0.2'), ('Cube', '[$Data.$A$1:$Other.$A$1]')]

    def expression(name, text, base='$Data.$A$1'):
        text = text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
        return (f'<table:named-expression table:name="{name}" table:base-cell-address="{base}" '
                f'table:expression="of:={text}"/>')
    body = '<office:body><office:spreadsheet>'
    body += f'<table:table table:name="Calc">{calc}</table:table>'
    body += (f'<table:table table:name="Data"><table:table-row>{cell(10)}{cell(9)}</table:table-row>'
             f'<table:table-row>{cell(4)}{cell(2)}</table:table-row>'
             f'<table:table-row><table:table-cell table:number-columns-repeated="3"/>{formula_cell("Left")}'
             '</table:table-row></table:table>')
    body += (f'<table:table table:name="Other"><table:table-row>{cell(1)}{formula_cell("Gross")}</table:table-row>'
             f'<table:table-row>{cell(2)}</table:table-row><table:named-expressions>'
             + expression('Gross', '[$Other.$A$1]+[$Other.$A$2]') + '</table:named-expressions></table:table>')
    body += ('<table:named-expressions>' + ''.join(expression(n, e) for n, e in named)
             + expression('Left', '[$Data.A3]', '$Data.$C$3') + '</table:named-expressions>')
    body += '</office:spreadsheet></office:body></office:document>'
    return HEAD + body


def print_fods():
    """Sheet "Data": numbers in A2:C7 under a header row; print area A1:C5, print titles row 1. Sheet "Side B": print
    area A1:B2 and D4:E5, print titles column A and rows 1 to 2 (both names written as lists); its name "Side B"
    is written in apostrophes."""
    rows = ''.join(f'<table:table-row>{cell(r)}{cell(r * 2)}{cell(r * 3)}</table:table-row>' for r in range(2, 8))
    head = ''.join(cell(t, 'string') for t in 'abc')
    body = ('<office:body><office:spreadsheet>'
            '<table:table table:name="Data" table:print-ranges="Data.A1:C5">'
            '<table:table-column table:number-columns-repeated="3"/>'
            f'<table:table-header-rows><table:table-row>{head}</table:table-row></table:table-header-rows>'
            f'{rows}</table:table>'
            '<table:table table:name="Side B" table:print-ranges="&apos;Side B&apos;.A1:B2 &apos;Side B&apos;.D4:E5">'
            '<table:table-header-columns><table:table-column/></table:table-header-columns><table:table-column/>'
            f'<table:table-header-rows><table:table-row>{cell(1)}{cell(2)}</table:table-row>'
            f'<table:table-row>{cell(3)}{cell(4)}</table:table-row></table:table-header-rows>'
            f'<table:table-row>{cell(5)}{cell(6)}</table:table-row></table:table>'
            '</office:spreadsheet></office:body></office:document>')
    return HEAD + body


def main():
    kind, outdir = sys.argv[1], pathlib.Path(sys.argv[2])
    outdir.mkdir(parents=True, exist_ok=True)
    if kind in ('formulas', 'names', 'print'):
        src = outdir / f'{kind}.fods'
        src.write_text({'formulas': formulas_fods, 'names': names_fods, 'print': print_fods}[kind](), encoding='utf-8')
        return xls_lo.convert('xls', str(outdir), [str(src)])
    src = outdir / ('rich.fods' if kind == 'rich' else 'encrypted-source.fods')
    picture = png(40, 30)
    (outdir / 'picture.png').write_bytes(picture)
    src.write_text(rich_fods(picture), encoding='utf-8')
    if kind == 'rich':
        return xls_lo.convert('xls', str(outdir), [str(src)])
    if kind == 'encrypted':
        return xls_lo.encrypt(str(src), str(outdir / 'encrypted.xls'), sys.argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())

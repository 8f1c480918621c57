#!/usr/bin/node
// Prints what the npm package `xlsx` (SheetJS, installed in tools/oracles/node by tools/setup.sh) reads
// from an .xls file, in the line format of xls_xlrd_dump.py so the tests compare both with the model:
//   SHEET <index> <visibility> <name>            visibility 0 visible, 1 hidden, 2 very hidden
//   CELL <sheet> <row> <col> <kind> <value>      kind: n number, s text, b boolean, d date number, e blank
//   MERGE <sheet> <r1> <r2> <c1> <c2>            inclusive
//   LINK <sheet> <row> <col> <target>
//   NOTE <sheet> <row> <col> <author>|<text>
//   NAME <name> <sheet-scope or -1> <reference>
//   FORMULA <sheet> <row> <col> <text>           only with --formulas after the file
// Text is written with \n for line breaks; numbers as JavaScript prints them (shortest round trip).
'use strict';
const path = require('path');
const XLSX = require(path.join(__dirname, 'node', 'node_modules', 'xlsx'));

function esc(s) {
    return String(s === undefined || s === null ? '' : s).replace(/\\/g, '\\\\').replace(/\r?\n/g, '\\n');
}

function main() {
    const file = process.argv[2];
    const formulas = process.argv.includes('--formulas');
    const wb = XLSX.readFile(file, { cellNF: true, cellDates: false, sheetStubs: true, cellFormula: true });
    const out = [];
    const sheetsInfo = (wb.Workbook && wb.Workbook.Sheets) || [];
    wb.SheetNames.forEach((name, s) => {
        const hidden = (sheetsInfo[s] && sheetsInfo[s].Hidden) || 0;
        out.push(`SHEET ${s} ${hidden} ${esc(name)}`);
        const ws = wb.Sheets[name];
        for (const addr of Object.keys(ws)) {
            if (addr[0] === '!') continue;
            const cell = ws[addr];
            const { r, c } = XLSX.utils.decode_cell(addr);
            let kind;
            let value;
            switch (cell.t) {
            case 'n':
                kind = cell.z && XLSX.SSF.is_date(cell.z) ? 'd' : 'n';
                value = String(cell.v);
                break;
            case 's': kind = 's'; value = esc(cell.v); break;
            case 'b': kind = 'b'; value = cell.v ? '1' : '0'; break;
            case 'e': kind = 'x'; value = String(cell.v); break;   // an error value
            default: kind = 'e'; value = ''; break;                 // 'z': a blank cell with a format
            }
            out.push(`CELL ${s} ${r} ${c} ${kind} ${value}`);
            if (formulas && cell.f) out.push(`FORMULA ${s} ${r} ${c} ${esc(cell.f)}`);
            if (cell.l && cell.l.Target) out.push(`LINK ${s} ${r} ${c} ${esc(cell.l.Target)}`);
            if (cell.c) for (const note of cell.c) out.push(`NOTE ${s} ${r} ${c} ${esc(note.a)}|${esc(note.t)}`);
        }
        for (const m of ws['!merges'] || []) out.push(`MERGE ${s} ${m.s.r} ${m.e.r} ${m.s.c} ${m.e.c}`);
    });
    for (const n of (wb.Workbook && wb.Workbook.Names) || []) {
        out.push(`NAME ${esc(n.Name)} ${n.Sheet === undefined ? -1 : n.Sheet} ${esc(n.Ref)}`);
    }
    process.stdout.write(out.join('\n') + '\n');
}

try {
    main();
} catch (e) {
    process.stderr.write(`xlsx could not read the file: ${e && e.message}\n`);
    process.exit(1);
}

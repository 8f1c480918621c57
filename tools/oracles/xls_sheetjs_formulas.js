#!/usr/bin/node
// Prints the formulas that the npm package `xlsx` (SheetJS) decodes from an .xls file, one a line:
//   FORMULA <sheet> <row> <col> <formula text>
'use strict';
const path = require('path');
const XLSX = require(path.join(__dirname, 'node', 'node_modules', 'xlsx'));

try {
    const wb = XLSX.readFile(process.argv[2], { cellFormula: true });
    const out = [];
    wb.SheetNames.forEach((name, s) => {
        const ws = wb.Sheets[name];
        for (const addr of Object.keys(ws)) {
            if (addr[0] === '!' || ws[addr].f === undefined) continue;
            const { r, c } = XLSX.utils.decode_cell(addr);
            out.push(`FORMULA ${s} ${r} ${c} ${ws[addr].f}`);
        }
    });
    process.stdout.write(out.join('\n') + '\n');
} catch (e) {
    process.stderr.write(`xlsx could not read the file: ${e && e.message}\n`);
    process.exit(1);
}

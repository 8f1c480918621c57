// The workbook model and python3-xlrd's view of a file in one comparable
// form: facts keyed by sheet and cell (tools/oracles/xls_xlrd_dump.py prints
// xlrd's side line by line).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "workbook/file/xls_reader.h"
#include "workbook/model/cells.h"
#include "workbook/model/ranges.h"
#include "workbook/model/workbook.h"

namespace xls::ftest {

// Reduces a workbook to two maps so that two independent readings of one file can be compared key
// by key. ParseXlrdDump fills them from dump text and ModelFacts from a loaded workbook;
// ExpectSameFacts then turns each difference into a test failure. Both producers must spell a key
// alike, down to its blanks and the order of its numbers, or one fact shows up as both missing and
// unexpected.
struct Facts {
    std::map<std::string, std::string> text;     // "SHEET 0" -> "0 Data", "CELL 0 1 2" -> "s abc", "MERGE 0 ..." -> ""
    std::map<std::string, double> numbers;       // "CELL 0 1 2 n" -> value, also for d
};

// A backslash and the character after it are consumed as a pair, so an escaped backslash followed
// by n gives a backslash and the letter n, not a line break. A lone backslash at the end is kept.
inline std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

// SHEET, CELL (blank cells left out) and MERGE lines of xls_xlrd_dump.py.
inline Facts ParseXlrdDump(const std::string& dump) {
    Facts f;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "SHEET") {
            std::string index, vis, rest;
            in >> index >> vis;
            std::getline(in, rest);
            // The rest of the line still starts with the separating blank; dropping just that one
            // keeps leading blanks that belong to the name.
            f.text["SHEET " + index] = vis + " " + Unescape(rest.substr(1));
        } else if (tag == "CELL") {
            std::string s, r, c, kind, rest;
            in >> s >> r >> c >> kind;
            std::getline(in, rest);
            // A line may end right after the kind, and substr(1) on an empty string would throw.
            rest = rest.empty() ? rest : rest.substr(1);
            const std::string key = "CELL " + s + " " + r + " " + c;
            if (kind == "e") continue;
            if (kind == "n" || kind == "d") {
                // The kind is part of the key, so a date on one side and a plain number on the
                // other never match, even with equal values.
                f.numbers[key + " " + kind] = std::stod(rest);
            } else {
                f.text[key] = kind + " " + Unescape(rest);
            }
        } else if (tag == "MERGE") {
            std::string rest;
            std::getline(in, rest);
            // The rest keeps its leading blank, which gives the same key as ModelFacts builds:
            // rows 0 to 1, columns 2 to 3 of sheet 0 are "MERGE 0 0 1 2 3".
            f.text["MERGE" + rest] = "";
        }
    }
    return f;
}

inline Facts ModelFacts(TWorkbook& wb) {
    Facts f;
    for (int s = 0; s < wb.Sheets().Count(); ++s) {
        TSheet& sheet = wb.Sheets().GetSheet(s);
        f.text["SHEET " + std::to_string(s)] =
            std::string(sheet.Visible ? "0 " : "1 ") + plat::Utf16ToUtf8(sheet.Name());
        for (int i = 0; i < sheet.Cells().Count(); ++i) {
            TItemRef<TCell> cell = sheet.Cells().GetItem(i);
            const TCellValue& v = cell->Value();
            const std::string key =
                "CELL " + std::to_string(s) + " " + std::to_string(cell->Row()) + " " + std::to_string(cell->Col());
            if (v.VarType() == varDate) {
                // The same day has different serials in the 1900 and 1904 systems, so the
                // workbook's own setting goes into the conversion.
                f.numbers[key + " d"] = ExcelDateSerial(v.AsDouble(), wb.Date1904);
            } else if (v.VarType() == varBoolean) {
                f.text[key] = std::string("b ") + (v.AsDouble() != 0 ? "1" : "0");
            } else if (v.IsString()) {
                f.text[key] = "s " + plat::Utf16ToUtf8(v.AsWide());
            } else if (v.IsError()) {
                f.text[key] = "x " + std::to_string(v.ErrorCode());
            } else if (!v.IsEmpty() && v.VarType() != varNull) {
                // Empty and null values leave no fact, to agree with the skipped kind e of the
                // dump.
                f.numbers[key + " n"] = v.AsDouble();
            }
        }
        for (int r = 0; r < sheet.Ranges().Count(); ++r) {
            const TRange& range = sheet.Ranges().Get(r);
            if (!range.Merged()) continue;
            // One range can hold several rectangles, and each becomes a fact of its own.
            for (int k = 0; k < range.Count(); ++k) {
                const TRangeRect rect = range.GetRect(k);
                f.text["MERGE " + std::to_string(s) + " " + std::to_string(rect.Row1) + " " + std::to_string(rect.Row2) +
                       " " + std::to_string(rect.Col1) + " " + std::to_string(rect.Col2)] = "";
            }
        }
    }
    return f;
}

// Every fact of `expected` is in `actual` with the same value (numbers
// exactly, or through `number` when given), and nothing more; differences
// are reported briefly, one per fact.
template <class NumberView = double (*)(const std::string&, double)>
inline void ExpectSameFacts(const Facts& expected, const Facts& actual, NumberView number = nullptr) {
    auto brief = [](const std::string& s) { return s.size() > 80 ? s.substr(0, 80) + "..." : s; };
    for (const auto& [key, value] : expected.text) {
        auto it = actual.text.find(key);
        if (it == actual.text.end()) {
            ADD_FAILURE() << "missing " << key << " " << brief(value);
        } else if (it->second != value) {
            ADD_FAILURE() << key << ": expected " << brief(value) << ", got " << brief(it->second);
        }
    }
    // Shared keys were compared above, so this direction looks only for extra ones.
    for (const auto& [key, value] : actual.text)
        if (!expected.text.count(key)) ADD_FAILURE() << "unexpected " << key << " " << brief(value);
    for (const auto& [key, value] : expected.numbers) {
        auto it = actual.numbers.find(key);
        if (it == actual.numbers.end()) {
            ADD_FAILURE() << "missing " << key << " " << value;
            // Without this the end iterator would be dereferenced below.
            continue;
        }
        // The view is applied to both sides, while the message shows the raw values. A NaN fails
        // even against a NaN.
        const double want = number ? number(key, value) : value;
        const double got = number ? number(key, it->second) : it->second;
        if (want != got) ADD_FAILURE() << key << ": expected " << value << ", got " << it->second;
    }
    for (const auto& [key, value] : actual.numbers)
        if (!expected.numbers.count(key)) ADD_FAILURE() << "unexpected " << key << " " << value;
}

}  // namespace xls::ftest

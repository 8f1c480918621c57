// Rich text: the run-descriptor text that holds the formatting runs of a
// string ("3-7(style:b;color:0000FF;size:12;font:Arial;);"), its making from
// a font of the workbook's font table and its conversion into the formatting
// runs of shared strings (4 bytes a run) and of text objects (8 bytes a run).
#pragma once

#include <string>
#include <string_view>

#include "workbook/model/fonts_formats.h"

namespace xls {

// BIFF font indexes skip 4: table index above 3 is written as index + 1.
constexpr int FontIndexToFile(int index) { return index > 3 ? index + 1 : index; }
constexpr int FontIndexFromFile(int index) { return index > 3 ? index - 1 : index; }

// One descriptor for characters first..last (1-based) in the font of the
// index; empty for an index outside the table.
std::string RunDescriptorOfFont(int first, int last, int fontIndex, TVirtualFontTable& fonts);
// The base font with the attributes of a descriptor body, found or added in
// the table; the base index when the body names none of the keys. A colour or
// size that is not an integer raises the run time's conversion error.
int FontFromDescriptor(std::string_view body, int baseIndex, TVirtualFontTable& fonts);

std::string SstRunsFromDescriptors(std::string_view descriptors, int baseIndex, TVirtualFontTable& fonts);
std::string TxoRunsFromDescriptors(std::string_view descriptors, int baseIndex, TVirtualFontTable& fonts);

// The formatting runs of a shared string as a file held them, kept with the
// cell beside its descriptors: a descriptor can say neither "not bold" nor a
// half point, and its font name is 8-bit text, while the file's own fonts
// (kept whole by the font table) say all of it. Written back in place of the
// descriptors' runs while the text, the descriptors and the cell's font stay.
struct TKeptRuns {
    int BaseFont = 0;   // the cell's font index when the runs were read
    std::string Runs;   // 4 bytes a run: first character (u16), font table index (u16)
    bool Empty() const { return Runs.empty(); }
    bool operator==(const TKeptRuns&) const = default;
    // True when the runs still belong to a cell of font `baseFont` and every
    // run's font is in a table of `fontCount` fonts.
    bool Holds(int baseFont, int fontCount) const;
    // The runs as SST run bytes: font table indexes as the file numbers them.
    std::string SstRuns() const;
    // The same as the runs of a text box (8 bytes a run, the last 4 zero).
    std::string TxoRuns() const;
};

}  // namespace xls

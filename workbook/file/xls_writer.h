// Writing the workbook model as a BIFF8 "Workbook" stream in a new compound
// document: the link table and the shared strings are prepared first, then
// the globals and one substream per sheet are written, and with a password
// the stream is encrypted in a second pass through the record layer.
//
// The whole stream is built in memory before any file is touched: every
// check (sheets present, formulas compile, rich-text runs convert) happens
// first, and the target file is replaced in one step only when the new
// document is complete. A failing save leaves the old file byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/formulas/link_table.h"
#include "workbook/formulas/tokens.h"

namespace xls {

class TWorkbook;
class TSheet;
class TCell;
class TXLSFormulaParser;
class TMSOData;
struct TMSOAnchor;

class TXLSWriter {
public:
    // `opened`: the workbook was read from a file, so its XF table already
    // holds the file's built-in formats and is written as it stands.
    TXLSWriter(TWorkbook& workbook, bool opened, std::function<void(double)> onProgress = {});
    // Takes back what the save added to the link table: every save rebuilds
    // the workbook's own part from the model, what a read file held stays.
    ~TXLSWriter();
    TXLSWriter(const TXLSWriter&) = delete;
    TXLSWriter& operator=(const TXLSWriter&) = delete;

    // Encrypted with the published default password when the workbook is
    // protected, else not encrypted.
    void SaveFile(const std::string& fileName);
    void SaveFileWithPassword(const std::string& fileName, std::u16string_view password);
    // The bytes of the compound document the save would write.
    std::vector<std::uint8_t> SaveToMemory(std::u16string_view password);
    // The "Workbook" stream alone (padded, encrypted with a password). Built
    // in the buffer the container takes over, so a save copies it no more.
    std::vector<std::uint8_t> BuildStream(std::u16string_view password);

private:
    void PrepareLinkTable();
    // The new positions of the EXTERNSHEET entries and names that formulas
    // kept from the read file refer to.
    void BuildRemap();
    // Tokens (2-byte size, tokens, extra data) of a formula kept as read,
    // or of its text compiled.
    std::string CellFormulaTokens(TKeptFormula kept, const std::string& text, const std::u16string& wide,
                                  const TPtgRemap& remap);
    void BuildSst();
    void WriteGlobals(std::vector<std::uint8_t>& out, const std::string& filePass);
    void WriteSst(std::vector<std::uint8_t>& out);
    void WriteSheet(std::vector<std::uint8_t>& out, int sheetIndex);
    // Writes the cell at `cellIndex`, with the cells after it when they go in
    // one record (a run of numbers along the row); returns how many.
    int WriteCell(std::vector<std::uint8_t>& out, TSheet& sheet, int sheetIndex, int cellIndex);
    void Report();
    // Takes the stream's memory from the system a window ahead of what is
    // written: one call per window instead of a fault per page.
    void PrefaultAhead(std::vector<std::uint8_t>& out);
    void PrepareDrawings();
    // The cell in which a pixel offset from the top of `row` (the left of
    // `col`) falls, and the position inside it.
    void AnchorRow(int row, std::int64_t offset, std::int32_t& anchor, std::int32_t& position);
    void AnchorColumn(int col, std::int64_t offset, std::int32_t& anchor, std::int32_t& position);

    TWorkbook& workbook_;
    bool opened_;
    std::function<void(double)> onProgress_;
    std::unique_ptr<TXLSFormulaParser> compiler_;
    TXLSLinkTable::TMark linkMark_;
    TPtgRemap remap_;
    // Per sheet, for its cells' formulas and for its local names' formulas as
    // read (a copy's differ from remap_).
    std::vector<TPtgRemap> cellRemaps_;
    std::vector<TPtgRemap> nameRemaps_;
    int xfBase_ = 0;
    double progress_ = 0;
    double progressStep_ = 0;
    const std::uint8_t* prefaultBase_ = nullptr;  // the stream's memory that PrefaultAhead has seen
    std::size_t prefaultedTo_ = 0;                // and the end of what it took

    std::vector<std::string> sst_;                       // entry images in first-appearance order
    std::unordered_map<std::string, std::uint32_t> sstIndex_;
    std::vector<std::vector<std::uint32_t>> sheetStrings_;  // per sheet, per cell: SST index
    // Per sheet, by cell list index: the tokens of the cells with a formula,
    // their size (2 bytes) first (few cells have one; a big sheet has very many cells).
    std::vector<std::unordered_map<int, std::string>> sheetFormulas_;
    std::vector<std::size_t> sheetOffsets_;              // BOUNDSHEET offset fields in the stream
    std::unique_ptr<TMSOData> drawing_;
    TSheet* currentSheet_ = nullptr;  // the sheet being anchored
};

}  // namespace xls

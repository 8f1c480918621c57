// Reading a BIFF8 workbook file into the workbook model: the record loop over
// the "Workbook" stream with its CONTINUE handling, the handlers of the
// globals and of the sheet records, and the passes that finish the model
// after the loop (defined names, formulas, default format).
//
// A damaged or hostile file never crashes the reader, never makes it loop or
// allocate without bound: every index, count and size from the file is
// checked against what is present. A file that cannot be read ends in an
// EXLSError, an ECFileError or an EXLSReadError (the fixed messages of the
// encryption checks) and leaves the workbook empty, never half-read. A damaged
// part the rest does not depend on (a drawing, a hyperlink, a defined name
// the model cannot take) is skipped instead, with a warning the caller reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/exceptions.h"
#include "workbook/records/record_rules.h"

namespace xls {

class TWorkbook;
class TSheet;
class TCFile;
class TBIFFStream;
class TPtgParser;
class TCell;
class TCellValue;
class TMSOData;

struct TXLSReadOptions {
    bool ReadBlankCells = true;   // BLANK and MULBLANK records make formatted empty cells
    bool ReadRowInfo = true;      // ROW records: heights, hidden rows, row formats
    bool ReadColumnInfo = true;   // COLINFO records
    bool ReadFormulas = true;     // cell formulas kept as text
    bool StrictFormulas = false;  // an undecodable formula raises EXLSError 13
    bool ReadDrawings = true;     // pictures and comments
};

// The fixed texts of the reader's own failures.
inline constexpr std::string_view kMsgUnsupportedEncryption =
    "Error: data is protected, and this encryption type not supported.";
inline constexpr std::string_view kMsgStrongEncryption = "Error: strong encryption not supported.";
inline constexpr std::string_view kMsgWrongPassword = "Error: file is protected, and password is invalid!";
inline constexpr std::string_view kMsgRecordNotProcessed = "Error: BIFF record can not be processed";

// A file the reader cannot read for one of the fixed reasons above (an
// encryption it does not know, a wrong password, a record it cannot get past).
class EXLSReadError : public plat::Exception {
public:
    explicit EXLSReadError(std::string_view message) : plat::Exception(std::string(message)) {}
};

class TXLSReader {
public:
    TXLSReader(TWorkbook& workbook, TXLSReadOptions options, std::function<void(double)> onProgress = {});
    ~TXLSReader();
    TXLSReader(const TXLSReader&) = delete;
    TXLSReader& operator=(const TXLSReader&) = delete;

    // Empties the workbook and reads the file into it. On any failure the
    // workbook is emptied again and the exception passes on.
    void ReadFile(const std::string& fileName, std::u16string_view password);
    // The same for a compound document held in memory.
    void ReadMemory(std::span<const std::uint8_t> bytes, std::u16string_view password);

    // What the last read skipped as damaged or beyond the model (a defined
    // name it cannot take, an undecodable drawing object, a hyperlink it
    // cannot parse ...), one text per part, in the order met.
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    template <class Open>
    void Read(Open open, std::u16string_view password);
    void ReadWorkbookStream(TCFile& document);
    void RunPostPasses();

    bool NextRecord();
    // One step of the record walk: takes the record at the cursor with the
    // length that leads to a place where the walk goes on in step, skipping
    // what cannot be read, each with a warning. False at the end of the records.
    bool WalkNext();
    // Whether a record can begin at `at`: the end of the stream, the zeros
    // that pad it, or a record that fits its kind and the stream (one of a
    // number the format does not define only when a record that fits follows).
    bool Plausible(std::int64_t at, bool knownOnly = false);
    // Whether the walk is in step at `at`: `records` records of known numbers
    // that fit their kinds one after the other there, followed by a plausible
    // one (or the end).
    bool InStep(std::int64_t at, int records = 1, bool knownOnly = false);
    std::int64_t SearchBudget();
    // Where the walk is, for a warning: " in the workbook's globals", " on sheet "One"" ...
    std::string WalkPlace();
    // Where the walk goes on after skipped bytes, from the first place in step q found after them.
    std::int64_t FinerStart(std::int64_t q);
    bool ContinueNext();
    void Dispatch();
    TSheet* CurrentSheet();

    // Globals.
    void ReadBofEof(bool bof);
    void ReadBoundSheet();
    void ReadSst();
    void ReadFont();
    void ReadFormat();
    void ReadXF();
    void ReadPalette();
    void ReadPassword();
    void ReadFilePass();
    void ReadNameRecord();

    // Sheet records.
    void ApplyCellXF(int row, int col, int xf);
    void ApplyCellXF(TCell& cell, int xf);
    // Whether the look's number format shows dates; xf must be in the table.
    // The last answer is kept: a sheet's cells mostly share a few looks.
    bool IsDateXF(int xf) { return xf == cachedXF_ ? cachedDate_ : LookUpDateXF(xf); }
    bool LookUpDateXF(int xf);
    void SetCellValue(TSheet& sheet, int row, int col, const TCellValue& value, int xf);
    void SetCellNumber(TSheet& sheet, int row, int col, double number, int xf);
    void ReadDimensions(TSheet& sheet);
    void ReadLabelSst(TSheet& sheet);
    // A shared string's formatting runs: as read until a cell takes the
    // string; from then on its run descriptors and the runs that describe a
    // character, with font table indexes. A run of a font the file does not
    // have is dropped with a warning.
    struct TSstRuns {
        std::string Runs;
        std::string Descriptors;
        bool Made = false;
    };
    const TSstRuns& SstRuns(std::uint32_t index);
    // The runs as kept of formatting runs read from a file (4 bytes each) of
    // a text of `textLength` characters, with their run descriptors appended
    // to `descriptors`; `what` names the text in a warning.
    std::string KeptRunsOf(std::string_view read, std::size_t textLength, const std::string& what,
                           std::string& descriptors);
    void ReadRString(TSheet& sheet);
    void ReadLabel(TSheet& sheet);
    void ReadRk(TSheet& sheet);
    void ReadMulRk(TSheet& sheet);
    void ReadNumber(TSheet& sheet);
    void ReadBlank(TSheet& sheet);
    void ReadMulBlank(TSheet& sheet);
    void ReadBoolErr(TSheet& sheet);
    void ReadFormula(TSheet& sheet);
    void ReadString(TSheet& sheet);
    void ReadSharedFormula();
    void ReadRow(TSheet& sheet);
    void ReadColInfo(TSheet& sheet);
    void ReadMergedCells(TSheet& sheet);
    void ReadSetup(TSheet& sheet);
    void ReadHeaderFooter(TSheet& sheet, bool header);
    void ReadPane(TSheet& sheet);
    void ReadScl(TSheet& sheet);
    void ReadWindow2(TSheet& sheet);
    void ReadFeatHdr(TSheet& sheet);
    void ReadDV(TSheet& sheet);
    void ReadHlink(TSheet& sheet);
    void ReadDrawingGroup();
    void ReadObj();
    void ReadTxo();
    // A picture in the older form: an OBJ of the older layout that places it
    // (its anchor in the OBJ itself), then IMDATA with the bitmap. It becomes
    // a picture of the sheet; one that cannot is left out with a warning.
    void ReadLegacyObj();
    void ReadImData();
    void PlaceDrawings();

    // Text that may continue in CONTINUE records: `count` characters, the
    // first piece's width given by `flags` bit 0, every later piece starting
    // with its own option byte. False when the records end first (the text
    // read so far is kept).
    bool ReadContinuedChars(std::uint32_t count, std::uint8_t flags, std::u16string& text);
    // Header bytes of an entry, crossing into the next CONTINUE record when the
    // current one is exhausted.
    bool ReadContinuedBytes(std::uint8_t* out, std::size_t n);
    bool SkipContinued(std::uint64_t n);

    void NamesToRanges();
    // After the record walk: a sheet whose records were not met where its
    // BOUNDSHEET puts them, or not at all, and records of no sheet mean that a
    // damaged record length made the walk lose its way. Such a read is not
    // passed off as whole.
    void CheckWalk();
    void Warn(std::string text);
    // Runs a handler of a part the rest of the file does not depend on: a
    // damaged part (the library's own error) is skipped with a warning.
    template <class Handler>
    void Skippable(const char* part, Handler handler);
    void DecodeFormulas();
    TPtgParser& Decoder();
    // Reserves `cells` more cells made by area records (merges, hyperlinks);
    // false when the file asks for more than any sheet can reasonably hold.
    bool ReserveAreaCells(std::uint64_t cells);

    TWorkbook& workbook_;
    TXLSReadOptions options_;
    std::function<void(double)> onProgress_;
    std::u16string password_;

    TBIFFStream* records_ = nullptr;
    bool ended_ = false;
    TTextPieces textPieces_;  // what the CONTINUE records after the last text object's record still hold
    bool aheadWaiting_ = false;  // the last read-ahead met another record, which waits
    bool firstRecord_ = true;
    int depth_ = 0;
    bool globalsDone_ = false;
    int sheetIndex_ = 0;
    bool consumed_ = true;
    int retries_ = 0;
    bool fontsCleared_ = false;
    bool xfsCleared_ = false;
    int pendingRow_ = -1, pendingCol_ = -1, pendingXF_ = -1;
    int cachedXF_ = -1;
    bool cachedDate_ = false;
    bool frozenPanes_ = false;
    // Inside a sheet's custom view (USERSVIEWBEGIN to USERSVIEWEND), whose page
    // setup and view records are the view's, not the sheet's.
    bool inCustomView_ = false;
    std::uint64_t areaCells_ = 0;
    // By sheet: the stream offset its BOUNDSHEET gives for its BOF (0: not
    // given), and where the walk met the BOF of its records (-1: never).
    std::vector<std::uint32_t> declaredAt_;
    std::vector<std::int64_t> foundAt_;
    int strayParts_ = 0;  // substreams after the globals beyond the last sheet
    int strayRecords_ = 0;  // records between the sheets' parts, of no sheet
    std::int64_t strayFirst_ = -1;
    std::int64_t cursor_ = 0;  // where the walk expects the next record
    std::int64_t searchWork_ = 0;  // places looked at for the end of damaged records
    // A run of empty records of number 0 is as plausible as what follows it. The walk takes such a run a
    // record at a time and asks at each: the next record of the run last looked through, and its verdict.
    std::int64_t zeroRunNext_ = -1;
    bool zeroRunVerdict_ = false;
    int missingStrings_ = 0;  // text cells of a shared string past the table
    // Pictures in the older form, placed with the other drawings after the
    // walk: the sheet, the anchor (first column and its offset in 1/1024 of
    // the column, first row and its offset in 1/256 of the row, then the same
    // of the last cell) and the picture as a BMP file.
    struct TLegacyPicture {
        int Sheet = 0;
        std::int32_t Anchor[8] = {};
        std::string Bitmap;
    };
    std::vector<TLegacyPicture> legacyPictures_;
    bool legacyPlaced_ = false;  // an OBJ of the older layout waits for its IMDATA
    TLegacyPicture legacyPending_;

    std::vector<std::string> warnings_;
    std::vector<std::u16string> strings_;
    // Formatting runs of the shared strings that have any (few have), by
    // index.
    std::unordered_map<std::uint32_t, TSstRuns> sstRuns_;
    // Per FORMULA record: its option flags, the size of its tokens (2 bytes
    // each), the tokens and the data after them.
    std::vector<std::string> formulas_;
    // TABLE record bodies of data tables, by sheet; each goes to the table's first cell.
    std::vector<std::pair<int, std::string>> tables_;
    int unreadableFormulas_ = 0;
    std::unique_ptr<TPtgParser> decoder_;
    std::unique_ptr<TMSOData> drawing_;
};

// The published RK number of a 4-byte RK value.
double RkToDouble(std::uint32_t rk);
// The RK value that gives exactly `v` back (bit for bit, so -0 stays -0);
// false when no RK form holds it.
bool NumberToRk(double v, std::uint32_t& rk);

}  // namespace xls

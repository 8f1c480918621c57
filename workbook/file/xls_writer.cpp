/*
 * Turns a workbook model into the bytes of a BIFF8 "Workbook" stream and stores it in a compound
 * document, on disk or in memory. Construction fills the workbook's link table and turns formulas
 * into tokens, so that names and sheet references have their entries before the globals that list
 * them are written. BuildStream then collects the shared strings and the drawings, writes the
 * globals and after them the sheets, and last encrypts or pads the result. Cells find their
 * strings and formula tokens through tables indexed by sheet and cell position, so the workbook
 * must not change between construction and saving. Destruction rolls the link table back to its
 * state before the writer.
 */
#include "workbook/file/xls_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/base/pages.h"
#include "platform/base/text.h"
#include "workbook/records/biff_stream.h"
#include "workbook/records/byte_reader.h"
#include "workbook/records/record_types.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_drawing.h"
#include "workbook/file/xls_reader.h"
#include "workbook/model/cells.h"
#include "workbook/records/crypto.h"
#include "workbook/common/errors.h"
#include "workbook/formulas/compiler.h"
#include "workbook/model/comments.h"
#include "workbook/model/hyperlinks.h"
#include "workbook/model/images.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rich_text.h"
#include "workbook/model/rows_columns.h"
#include "workbook/common/strings.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"

namespace xls {

namespace {

// The largest body a BIFF8 record may have. Longer texts, string tables and drawing groups are cut
// at this size and go on in CONTINUE records; a hyperlink that would exceed it is left out.
constexpr std::size_t kMaxBody = 8224;

// Takes two hex digits at every third character, so the input must be pairs with exactly one
// separator between them: "00 00 FF 00" is read at 0, 3, 6 and 9 and gives four bytes. Text that
// is no hex number makes std::stoi throw.
std::string Hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Appends a four-byte header (type and body length, both little-endian 16-bit) and the body. The
// length is narrowed to 16 bits, so callers split long data first. The body must not be a view
// into the output itself, because the resize may move that memory before the copy.
void Record(std::vector<std::uint8_t>& out, unsigned type, std::string_view body) {
    const std::size_t at = out.size();
    out.resize(at + 4 + body.size());
    plat::WriteLE16(out.data() + at, static_cast<std::uint16_t>(type));
    plat::WriteLE16(out.data() + at + 2, static_cast<std::uint16_t>(body.size()));
    if (!body.empty()) std::memcpy(out.data() + at + 4, body.data(), body.size());
}

// Makes the 16-byte BOF body. WriteGlobals passes 0x0005 for the workbook's globals and WriteSheet
// passes 0x0010 for a worksheet; the rest is the same for both.
std::string Bof(unsigned kind) {
    std::string b;
    PutU16(b, 0x0600);
    PutU16(b, kind);
    PutU16(b, 0x1846);
    PutU16(b, 0x07CD);
    PutU32(b, 0x000040C1);
    PutU32(b, 0x00000106);
    return b;
}

std::string Word(unsigned v) {
    std::string b;
    PutU16(b, v);
    return b;
}

std::string Double(double v) {
    std::string b;
    PutDouble(b, v);
    return b;
}

// The number a cell of a number or date kind stores in the file: a date
// read from a file and not changed since, with the serial it was read with.
double CellNumber(const TCells& cells, int index, const TCellValue& v, bool date1904) {
    if (v.VarType() != varDate) return v.AsDouble();
    double serial = 0;
    if (cells.FileSerialAt(index, date1904, serial)) return serial;
    return ExcelDateSerial(v.AsDouble(), date1904);
}

// A text record (STRING) whose characters continue in CONTINUE records, each
// piece starting with its option byte and never cutting a character.
void WriteStringRecord(std::vector<std::uint8_t>& out, std::u16string_view text) {
    // The count in the first piece covers the whole text, not just that piece. With two bytes per
    // character the first record holds (8224 - 3) / 2 = 4110 characters and each CONTINUE up to
    // 4111, so a text of 5000 characters makes a STRING with 4110 and one CONTINUE with 890.
    std::string first;
    PutU16(first, static_cast<unsigned>(text.size()));
    PutU8(first, 1);
    std::size_t at = 0;
    std::size_t room = (kMaxBody - first.size()) / 2;
    std::size_t n = std::min(room, text.size());
    first += WideToRawBytes(text.substr(0, n));
    Record(out, rtString, first);
    at = n;
    while (at < text.size()) {
        std::string piece;
        PutU8(piece, 1);
        n = std::min((kMaxBody - 1) / 2, text.size() - at);
        piece += WideToRawBytes(text.substr(at, n));
        Record(out, rtContinue, piece);
        at += n;
    }
}

// Joins the three parts with the format's section codes &L, &C and &R. An empty part gets no code,
// and three empty parts give an empty text, which WriteSheet takes as a sign to write no record.
std::u16string HeaderText(const std::u16string& left, const std::u16string& centre, const std::u16string& right) {
    std::u16string t;
    if (!left.empty()) t += u"&L" + left;
    if (!centre.empty()) t += u"&C" + centre;
    if (!right.empty()) t += u"&R" + right;
    return t;
}

// The cell along one axis (rows or columns) in which a pixel offset from the start of cell `first` falls,
// and the position inside it as `toPosition` gives it from the pixels into the cell and the cell's size.
// An offset beyond the axis's last cell ends in that cell at `farEdge`.
template <class Extent>
void AnchorAlong(int first, int last, std::int64_t offset, const Extent& extent,
                 std::int32_t (*toPosition)(std::int32_t pixels, std::int32_t size), std::int32_t farEdge,
                 std::int32_t& anchor, std::int32_t& position) {
    // Walks cell by cell and subtracts sizes until the offset falls inside one. With cells of 20
    // pixels, an offset of 45 from cell 3 ends in cell 5, 5 pixels in. The comparison is strict,
    // so an offset of 40 stays at the far edge of cell 4 rather than the start of cell 5. The sum
    // is 64-bit so that many large cells cannot overflow it.
    std::int64_t sum = 0;
    // A start outside the axis is pulled to its nearest cell, so extent is asked for cells 0 to
    // last and no others; the check on i + 1 below ends the loop at the last cell at the latest.
    for (int i = std::clamp(first, 0, last);; ++i) {
        const std::int32_t size = extent(i);
        if (sum + size < offset) {
            if (i + 1 > last) {
                anchor = i;
                position = farEdge;
                return;
            }
            sum += size;
            continue;
        }
        anchor = i;
        position = toPosition(static_cast<std::int32_t>(offset - sum), size);
        return;
    }
}

}  // namespace

// The compiler works directly on the workbook's link table, and the writer keeps a reference to
// the workbook, so the workbook must outlive it. PrepareLinkTable runs here rather than at saving,
// which means that a formula error can already come out of the constructor.
TXLSWriter::TXLSWriter(TWorkbook& workbook, bool opened, std::function<void(double)> onProgress)
    : workbook_(workbook), opened_(opened), onProgress_(std::move(onProgress)),
      compiler_(std::make_unique<TXLSFormulaParser>(workbook.LinkTable())) {
    // The model's formats start after the formats WriteGlobals puts before them for a workbook not
    // opened from a file: 15 + 1 + 5 = 21. Cells, rows and columns add this base to their format
    // index, so the number must change together with those records.
    xfBase_ = opened_ ? 0 : 21;
    linkMark_ = workbook_.LinkTable().Mark();
    // A constructor that throws never gets its destructor run, so the rollback has to be done by
    // hand here; otherwise a failed save would leave the added sheets and names in the workbook's
    // link table.
    try {
        PrepareLinkTable();
    } catch (...) {
        workbook_.LinkTable().Rollback(linkMark_);
        throw;
    }
}

TXLSWriter::~TXLSWriter() { workbook_.LinkTable().Rollback(linkMark_); }

// Works on currentSheet_, so it may be called only while PrepareDrawings has one set. A row
// without an item of its own counts with the default height of the current screen metrics.
// Positions inside a row run in 1/256 of its height, hence 256 for the bottom edge.
void TXLSWriter::AnchorRow(int row, std::int64_t offset, std::int32_t& anchor, std::int32_t& position) {
    TRows& rows = currentSheet_->Rows();
    const auto height = [&](int r) {
        TItemRef<TRow> item = rows.FindItem(r);
        return item.Expired() ? CurrentScreenMetrics().defaultRowHeight : item->GetPixelHeight();
    };
    // Past the last row: its bottom edge.
    AnchorAlong(row, 65535, offset, height, PixelsToRowOffset, 256, anchor, position);
}

// The counterpart of AnchorRow for columns: 255 is the last column, and positions inside a column
// run in 1/1024 of its width.
void TXLSWriter::AnchorColumn(int col, std::int64_t offset, std::int32_t& anchor, std::int32_t& position) {
    TColumns& columns = currentSheet_->Columns();
    const auto width = [&](int c) {
        TItemRef<TColumn> item = columns.FindItem(c);
        return item.Expired() ? CurrentScreenMetrics().defaultColumnWidth : item->GetPixelWidth();
    };
    // Past the last column: its right edge.
    AnchorAlong(col, 255, offset, width, PixelsToColumnOffset, 1024, anchor, position);
}

// Must run before WriteGlobals, because the drawing group there describes the pictures and shapes
// of the whole workbook. The pictures of all sheets are added first, then the comments of all
// sheets, and MapShapes comes once no more shapes are added.
void TXLSWriter::PrepareDrawings() {
    drawing_ = std::make_unique<TMSOData>();
    TSheets& sheets = workbook_.Sheets();
    for (int s = 0; s < sheets.Count(); ++s) {
        currentSheet_ = &sheets.GetSheet(s);
        TXLSImages& images = currentSheet_->Images();
        for (int i = 0; i < images.Count(); ++i) {
            const TXLSImage& picture = images.Get(i);
            // AddBlip fills these with the size of the picture itself. They serve below as a
            // fallback when the model gives no positive width or height.
            std::int32_t width = 0, height = 0;
            const int blip = drawing_->AddBlip(picture.FileName, picture.Data ? std::string_view(*picture.Data) : std::string_view(),
                                               width, height, picture.PictureId);
            TMSOAnchor a;
            AnchorRow(picture.Row1, picture.RowOffset, a.Row1, a.Row1Offset);
            AnchorColumn(picture.Col1, picture.ColOffset, a.Col1, a.Col1Offset);
            // Either end cell missing: the picture keeps its size.
            if (picture.Row2 < 0 || picture.Col2 < 0) {
                // The far corner is found by measuring from the same start cell: an offset of 5
                // and a height of 100 ask for the row 105 pixels below the top of Row1. The offset
                // is widened to 64 bits first, so that the addition cannot overflow.
                AnchorRow(picture.Row1, static_cast<std::int64_t>(picture.RowOffset) + (picture.Height > 0 ? picture.Height : height),
                          a.Row2, a.Row2Offset);
                AnchorColumn(picture.Col1, static_cast<std::int64_t>(picture.ColOffset) + (picture.Width > 0 ? picture.Width : width),
                             a.Col2, a.Col2Offset);
            } else {
                // The cell after the end cell, at its start; the sheet's last cell at its far edge.
                a.Row2 = picture.Row2 + 1 > 65535 ? 65535 : picture.Row2 + 1;
                // Row2 and Col2 name the last cell the picture covers, while the anchor names the
                // point where it ends. Row2 = 9 becomes row 10 at offset 0; Row2 = 65535 has no
                // next row and becomes row 65535 at offset 256.
                a.Row2Offset = picture.Row2 + 1 > 65535 ? 256 : 0;
                a.Col2 = picture.Col2 + 1 > 255 ? 255 : picture.Col2 + 1;
                a.Col2Offset = picture.Col2 + 1 > 255 ? 1024 : 0;
            }
            drawing_->AddImageShape(s, blip, a);
        }
    }
    for (int s = 0; s < sheets.Count(); ++s) {
        currentSheet_ = &sheets.GetSheet(s);
        TCellComments& comments = currentSheet_->Comments();
        for (int i = 0; i < comments.Count(); ++i) {
            TItemRef<TCellComment> comment = comments.Get(i);
            const int r = comment->Row(), c = comment->Col();
            // The box sits one row above and one column right of its cell, and is moved back near
            // the sheet's end to leave it room. Row 5 gives 4, row 0 stays 0 and row 65530 gives
            // 65520; column 250 gives 251, but column 251 gives 245.
            const int row = r == 0 ? 0 : r >= 65527 ? r - 10 : r - 1;
            const int col = c > 250 ? c - 6 : c + 1;
            TMSOAnchor a;
            // The box starts 10 pixels down and 15 pixels into its first cell. The same 10 and 15
            // are added to the height and width below, since the end is measured from the start of
            // that cell too; without them the box would shrink by the inset.
            AnchorRow(row, 10, a.Row1, a.Row1Offset);
            AnchorColumn(col, 15, a.Col1, a.Col1Offset);
            AnchorRow(row, comment->GetHeight() + 10, a.Row2, a.Row2Offset);
            AnchorColumn(col, comment->GetWidth() + 15, a.Col2, a.Col2Offset);
            const std::u16string& text = comment->GetText();
            std::string runs;
            if (!text.empty()) {
                const TKeptRuns& kept = comment->GetKeptRuns();
                // The runs read from a file are used only while they still hold for the comment
                // and the present number of fonts. Otherwise they are made anew from the rich
                // format's descriptors.
                runs = kept.Holds(0, workbook_.Fonts().Count())
                           ? kept.TxoRuns()
                           : TxoRunsFromDescriptors(comment->GetRichFormat(), 0, workbook_.Fonts());
                // A closing run is eight bytes: the text's length and six zeros. A text of 5
                // characters without formatting therefore gets eight zero bytes for the run at
                // character 0, then 05 00 and six zeros, 16 bytes in all. Runs that already end in
                // the closing run do not get a second one.
                std::string closing;
                PutU16(closing, static_cast<unsigned>(text.size()));
                closing.append(6, '\0');
                // Other readers want at least a first and a closing run.
                if (runs.empty()) runs = std::string(8, '\0');
                if (runs.size() < 8 || runs.compare(runs.size() - 8, 8, closing) != 0) runs += closing;
            }
            drawing_->AddCommentShape(s, r, c, text, comment->GetAuthor(), runs, a);
        }
    }
    // The pointer is valid only for the loops above; it is cleared so that no later call measures
    // against a stale sheet.
    currentSheet_ = nullptr;
    drawing_->MapShapes();
}

void TXLSWriter::PrefaultAhead(std::vector<std::uint8_t>& out) {
    // The reserve is a generous guess (a run of numbers takes far less than a
    // record each), so its memory is not taken all at once.
    constexpr std::size_t kWindow = std::size_t{128} << 10;
    // A changed base address means the vector has moved to a new buffer, where nothing has been
    // touched ahead yet. Counting starts again at the bytes already written.
    if (out.data() != prefaultBase_) {
        prefaultBase_ = out.data();
        prefaultedTo_ = out.size();
    }
    // Acts only when less than half a window of prepared memory is left. With memory prepared up
    // to 300 KiB, a stream of 200 KiB waits, as 200 + 64 is below 300, while one of 240 KiB
    // prepares the next 128 KiB. The range lies past size() but stays within capacity(), and the
    // vector's size does not change.
    if (out.size() + kWindow / 2 < prefaultedTo_ || prefaultedTo_ >= out.capacity()) return;
    const std::size_t bytes = std::min(kWindow, out.capacity() - prefaultedTo_);
    plat::PrefaultPages(out.data() + prefaultedTo_, bytes);
    prefaultedTo_ += bytes;
}

// The progress is a sum of many small fractions that rounding can push slightly past its goal, so
// it is clamped before the caller sees it.
void TXLSWriter::Report() {
    if (onProgress_) onProgress_(std::clamp(progress_, 0.0, 1.0));
}

// The order of the steps matters. Sheets come first, since names and references point at them by
// position; then all names are entered; then BuildRemap works out where read names and sheets are
// now; and only after that are formulas remapped or compiled.
void TXLSWriter::PrepareLinkTable() {
    TXLSLinkTable& links = workbook_.LinkTable();
    TSheets& sheets = workbook_.Sheets();
    for (int s = 0; s < sheets.Count(); ++s) links.OwnDocument().AddSheetName(sheets.GetSheet(s).Name());
    links.AddOwnSheetRefs();
    // Names go in the order of their sheets' names.
    std::vector<int> order(static_cast<std::size_t>(sheets.Count()));
    for (int s = 0; s < sheets.Count(); ++s) order[static_cast<std::size_t>(s)] = s;
    // Only the order in which names are added follows the sorted sheet names. Each entry of the
    // order is still the sheet's real position, and that is what goes into the link table as its
    // index.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return sheets.GetSheet(a).Name() < sheets.GetSheet(b).Name(); });
    for (int s : order) {
        TSheet& sheet = sheets.GetSheet(s);
        const auto index = static_cast<std::uint16_t>(s);
        for (int r = 0; r < sheet.Ranges().Count(); ++r) {
            const TRange& range = sheet.Ranges().Get(r);
            if (range.Name().empty()) continue;
            const int at = links.OwnDocument().AddName(range.Name(), &range, index, 0);
            if (range.LocalName()) links.OwnDocument().GetName(at).LocalSheet = index;
        }
        TPageSetup& ps = sheet.PageSetup();
        // Built-in names have no text and are told apart by the last argument: 7 for the print
        // area, 8 for the print titles. The 0 given for a named range above stands for an ordinary
        // name.
        if (!ps.PrintArea.IsEmpty()) links.OwnDocument().AddName(u"", &ps.PrintArea, index, 7);
        // Title columns before title rows, as other programs write them.
        TRangeRects titles;
        // Title columns span all 65536 rows and title rows all 256 columns. Each pair counts only
        // when both its ends are set, and a sheet with both gets one name with two rectangles.
        if (ps.TitleCol1 >= 0 && ps.TitleCol2 >= 0)
            titles.AddRect(0, 65535, static_cast<std::uint8_t>(ps.TitleCol1), static_cast<std::uint8_t>(ps.TitleCol2));
        if (ps.TitleRow1 >= 0 && ps.TitleRow2 >= 0)
            titles.AddRect(static_cast<std::uint16_t>(ps.TitleRow1), static_cast<std::uint16_t>(ps.TitleRow2), 0, 255);
        if (titles.Count() > 0) links.OwnDocument().AddName(u"", &titles, index, 8);
    }
    // The names no sheet holds (functions and macros that formulas call by
    // name, constants, formulas): every name is listed before any formula is
    // compiled, so that formulas and names may refer to each other.
    std::vector<int> kept;
    // The names are entered without a formula at first. The positions in kept run parallel to
    // DefinedNames, so that the second loop can find each entry again and fill in its formula.
    for (const TDefinedName& defined : workbook_.DefinedNames) {
        const int at = links.OwnDocument().AddName(defined.Name, nullptr, defined.LocalSheet, defined.BuiltIn);
        TXLSLinkName& name = links.OwnDocument().GetName(at);
        name.Options = defined.Options;
        name.LocalSheet = defined.LocalSheet;
        kept.push_back(at);
    }
    // Has to come after the last AddName, because it looks up the present position of each read
    // name, and before the first RemapPtgIndexes, which needs those positions.
    BuildRemap();
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const TDefinedName& defined = workbook_.DefinedNames[k];
        TXLSLinkName& name = links.OwnDocument().GetName(kept[k]);
        // A name that belongs to a sheet is compiled in that sheet's scope and remapped with that
        // sheet's table; a sheet index outside the workbook makes it a name of the whole workbook
        // for both purposes.
        const bool local = defined.LocalSheet < sheets.Count();
        compiler_->SetScopeSheet(local ? defined.LocalSheet : kNoIndex);
        // The tokens read from the file are reused only while the formula text still matches them.
        // They are copied first, since the remapping rewrites indexes in place and the model's own
        // tokens must stay as they were read.
        if (defined.Kept.Holds(plat::Utf16ToUtf8(defined.Formula))) {
            std::string tokens = defined.Kept.Tokens;
            // Written as read; tokens this library does not know are written as
            // they are when there is no text to compile instead.
            if (RemapPtgIndexes(tokens, local ? nameRemaps_[defined.LocalSheet] : remap_) || defined.Formula.empty()) {
                name.Formula = std::move(tokens);
                name.FormulaExtra = defined.Kept.Extra;
                continue;
            }
        }
        if (!defined.Formula.empty()) name.Formula = compiler_->CompileWide(defined.Formula);
    }
    // Every formula and rule once, so that everything they refer to has its
    // entry before the globals are written; the tokens are kept for the cells.
    sheetFormulas_.assign(static_cast<std::size_t>(sheets.Count()), {});
    for (int s = 0; s < sheets.Count(); ++s) {
        TSheet& sheet = sheets.GetSheet(s);
        auto& tokens = sheetFormulas_[static_cast<std::size_t>(s)];
        // Formulas are compiled in the scope of their sheet, so that a name local to it can be
        // found. The scope is state of the shared compiler and therefore is set anew for each
        // sheet and taken back after the loop.
        compiler_->SetScopeSheet(static_cast<std::uint16_t>(s));
        const TPtgRemap& remap = cellRemaps_[static_cast<std::size_t>(s)];
        for (int i = 0; i < sheet.Cells().Count(); ++i) {
            // Most cells have no extras, and no item either.
            const TCellExtras* extras = sheet.Cells().ExtrasAt(i);
            if (extras && extras->HasFormula())
                tokens[i] = CellFormulaTokens(extras->KeptFormula(), extras->Formula, extras->FormulaText16(), remap);
        }
        // The returned record bodies are dropped here. The calls are made for the link table
        // entries they add; WriteSheet builds the bodies again when it writes them.
        for (int v = 0; v < sheet.Validations().Count(); ++v)
            sheet.Validations().Get(v).BuildDV(*compiler_, &remap_);
    }
    compiler_->SetScopeSheet(kNoIndex);
}

// The result starts with a 16-bit size that counts the tokens but not the extra data after them:
// 12 bytes of tokens with 4 bytes of extra data give 0C 00, the 12 and the 4. The kept formula is
// taken by value because the remapping changes its tokens.
std::string TXLSWriter::CellFormulaTokens(TKeptFormula kept, const std::string& text, const std::u16string& wide,
                                          const TPtgRemap& remap) {
    std::string out;
    // Kept tokens are written when their indexes could be remapped, or when there is no text to
    // compile in their place. In the remaining cases the formula is compiled from its text.
    if (kept.Holds(text) && (RemapPtgIndexes(kept.Tokens, remap) || kept.Text.empty())) {
        PutU16(out, static_cast<unsigned>(kept.Tokens.size()));
        return out + kept.Tokens + kept.Extra;
    }
    // The narrow text is compiled when widening it gives exactly the wide text. If they differ,
    // the wide text holds characters the narrow one lost, and it is compiled instead.
    const std::string tokens = wide == AnsiToWideCP(text) ? compiler_->Compile(text) : compiler_->CompileWide(wide);
    PutU16(out, static_cast<unsigned>(tokens.size()));
    return out + tokens;
}

void TXLSWriter::BuildRemap() {
    TXLSLinkTable& links = workbook_.LinkTable();
    TXLSLinkDocument& own = links.OwnDocument();
    TSheets& sheets = workbook_.Sheets();
    const std::uint16_t ownIndex = links.OwnDocumentIndex();
    // Where each read sheet is now: copies inserted before it have moved it;
    // one that is no longer there is gone.
    const std::size_t readSheets = links.ReadSheets().size();
    // Maps a sheet's position at reading to its position now, with -1 for one that is gone. If A,
    // B and C were read, B was deleted and a new sheet put in front, the sheets are now new, A, C
    // and the map is 1, -1, 2. A new sheet has no place in the map.
    std::vector<int> sheetNow(readSheets, -1);
    for (int s = 0; s < sheets.Count(); ++s) {
        const int read = sheets.GetSheet(s).ReadPosition();
        if (read >= 0 && static_cast<std::size_t>(read) < readSheets) sheetNow[static_cast<std::size_t>(read)] = s;
    }
    bool sameSheets = true;
    // Sheets added behind the read ones do not disturb this test. When it holds, externNow stays
    // empty and the ExternSheet function below passes each index through unchanged.
    for (std::size_t i = 0; i < readSheets; ++i)
        if (sheetNow[i] != static_cast<int>(i)) sameSheets = false;
    std::vector<int> externNow;
    if (!sameSheets) {
        // The entries as read: formulas kept as read refer to no other.
        const auto count = static_cast<int>(linkMark_.ExternSheets);
        // Covers the entries that were there before this writer added its own. An entry of another
        // document, or one whose sheet numbers are outside the read sheets, keeps its index. One
        // whose first or last sheet is gone becomes -1, and one whose sheets moved gets an entry
        // for the new positions. The entry is copied, as FindOrAddExternSheet can extend the same
        // table.
        for (int k = 0; k < count; ++k) {
            const TXLSExternSheet e = links.GetExternSheet(k);
            int to = k;
            if (e.Document == ownIndex && e.FirstSheet < sheetNow.size() && e.LastSheet < sheetNow.size()) {
                const int first = sheetNow[e.FirstSheet], last = sheetNow[e.LastSheet];
                if (first < 0 || last < 0) to = -1;
                else if (first != e.FirstSheet || last != e.LastSheet)
                    to = links.FindOrAddExternSheet(ownIndex, static_cast<std::uint16_t>(first),
                                                    static_cast<std::uint16_t>(last), 1);
            }
            externNow.push_back(to);
        }
    }
    // Names by text, scope and built-in index: the position each read name has now.
    auto key = [](const std::u16string& name, int scope, int builtIn) {
        // The scope is shifted by one so that the workbook's -1 becomes 0 and sheet 0 becomes 1.
        // The two last characters have a fixed place, so names with the same text but another
        // scope or built-in index get different keys.
        return name + u'\0' + std::u16string(1, static_cast<char16_t>(scope + 1)) + std::u16string(1, static_cast<char16_t>(builtIn));
    };
    auto namesNow = std::make_shared<std::unordered_map<std::u16string, int>>();
    for (int n = 0; n < own.NameCount(); ++n) {
        const TXLSLinkName& name = own.GetName(n);
        // Built-in names are looked up by the sheet they describe, other names by the sheet they
        // are local to; -1 stands for the workbook.
        const int scope = name.BuiltIn != 0 ? name.SheetIndex
                          : name.LocalSheet == kNoIndex ? -1 : name.LocalSheet;
        // Name tokens count from 1, hence n + 1. Should two names share a key, emplace keeps the
        // first.
        namesNow->emplace(key(name.Name, scope == kNoIndex ? -1 : scope, name.BuiltIn), n + 1);
    }
    auto nameNow = std::make_shared<std::vector<int>>();
    // Adds exactly one entry for each read name, also when it is not found, because the Name
    // function below uses the old name index directly as a position in this list.
    for (const TXLSReadName& read : links.ReadNames()) {
        int scope = -1;
        if (read.LocalSheet != kNoIndex) scope = read.LocalSheet < sheetNow.size() ? sheetNow[read.LocalSheet] : -2;
        const auto found = scope < -1 ? namesNow->end() : namesNow->find(key(read.Name, scope, read.BuiltIn));
        nameNow->push_back(found == namesNow->end() ? -1 : found->second);
    }
    // The EXTERNSHEET entries of the workbook itself, through which external-name
    // tokens reach its own names.
    std::vector<bool> ownEntry;
    for (int k = 0; k < links.ExternSheetCount(); ++k) ownEntry.push_back(links.GetExternSheet(k).Document == ownIndex);
    // The table is moved into the function, so remap_ and the copies made of it stay usable after
    // this method returns.
    remap_.OwnNames = [ownEntry = std::move(ownEntry)](std::uint16_t ixti) {
        return ixti < ownEntry.size() && ownEntry[ixti];
    };
    remap_.ExternSheet = [externNow = std::move(externNow)](std::uint16_t ixti) {
        return ixti < externNow.size() ? externNow[ixti] : static_cast<int>(ixti);
    };
    // The index in a token counts from 1, so index 1 reads element 0. An index of 0 or past the
    // list gives -1, the same answer as for a name that has no place now.
    remap_.Name = [nameNow](std::uint16_t index) {
        return index >= 1 && index <= nameNow->size() ? (*nameNow)[index - 1u] : -1;
    };

    // A copy of a read sheet holds its source's formulas as read: a name they
    // use that the copy has a namesake of (one local to the source, or a
    // workbook name the copy took over) is the copy's. A name's formula also
    // refers to the copy where it referred to the source; a cell's formula
    // keeps its references to other sheets, the source among them.
    cellRemaps_.assign(static_cast<std::size_t>(sheets.Count()), remap_);
    // Each sheet starts with the common table; only copies of read sheets get functions of their
    // own below.
    nameRemaps_.assign(static_cast<std::size_t>(sheets.Count()), remap_);
    const std::vector<TXLSReadName>& readNames = links.ReadNames();
    for (int s = 0; s < sheets.Count(); ++s) {
        const TSheet& sheet = sheets.GetSheet(s);
        if (!sheet.IsReadCopy()) continue;
        const auto origin = static_cast<std::uint16_t>(sheet.ReadOrigin());
        auto copyName = std::make_shared<std::vector<int>>(*nameNow);
        // A workbook name whose text the source has as a local name has no
        // namesake of its own on the copy.
        std::unordered_set<std::u16string> originLocal;
        // Suppose the source has a local name Rate and the workbook has a Rate too. The copy's own
        // Rate then stems from the local one, so a token for the workbook's Rate must go on
        // pointing at the workbook's. This set is what keeps the two apart in the test below.
        for (const TXLSReadName& read : readNames)
            if (read.LocalSheet == origin && read.BuiltIn == 0) originLocal.insert(read.Name);
        for (std::size_t i = 0; i < readNames.size(); ++i) {
            const TXLSReadName& read = readNames[i];
            const bool ofOrigin = read.LocalSheet == origin;
            const bool ofWorkbook = read.LocalSheet == kNoIndex && read.BuiltIn == 0 && originLocal.count(read.Name) == 0;
            if (!ofOrigin && !ofWorkbook) continue;
            // Looks for the namesake in the scope of the copy. Without one the entry taken over
            // from nameNow stays in force.
            const auto found = namesNow->find(key(read.Name, s, read.BuiltIn));
            if (found != namesNow->end()) (*copyName)[i] = found->second;
        }
        TPtgRemap& cell = cellRemaps_[static_cast<std::size_t>(s)];
        cell.Name = [copyName](std::uint16_t index) {
            return index >= 1 && index <= copyName->size() ? (*copyName)[index - 1u] : -1;
        };
        TPtgRemap& name = nameRemaps_[static_cast<std::size_t>(s)];
        name.Name = cell.Name;
        // Holds, for each entry as read, the one that stands for the copy, or -2 where the common
        // table decides. With the source read at position 0 and the copy now at 3, an entry for
        // sheet 0 alone leads to an entry for sheet 3, while one for sheets 0 to 1 takes the
        // common way. Only names use this; cellRemaps_ keeps the common ExternSheet.
        std::vector<int> toCopy;
        for (int k = 0; k < static_cast<int>(linkMark_.ExternSheets); ++k) {
            const TXLSExternSheet e = links.GetExternSheet(k);
            toCopy.push_back(e.Document == ownIndex && e.FirstSheet == origin && e.LastSheet == origin
                                 ? links.FindOrAddExternSheet(ownIndex, static_cast<std::uint16_t>(s),
                                                              static_cast<std::uint16_t>(s), 1)
                                 : -2);
        }
        name.ExternSheet = [toCopy = std::move(toCopy), base = remap_.ExternSheet](std::uint16_t ixti) {
            return ixti < toCopy.size() && toCopy[ixti] != -2 ? toCopy[ixti] : base(ixti);
        };
    }
}

// Builds each text in its file form: character count, option byte, run count if there are runs,
// characters, runs. That image is also the key for finding duplicates, so two cells share an entry
// only if text, width and formatting runs agree.
void TXLSWriter::BuildSst() {
    TSheets& sheets = workbook_.Sheets();
    sheetStrings_.assign(static_cast<std::size_t>(sheets.Count()), {});
    for (int s = 0; s < sheets.Count(); ++s) {
        TCells& cells = sheets.GetSheet(s).Cells();
        auto& indexes = sheetStrings_[static_cast<std::size_t>(s)];
        for (int i = 0; i < cells.Count(); ++i) {
            TCellValue scratch;
            const TCellValue& v = cells.ValueAt(i, scratch);
            if (!v.IsString()) continue;
            // A sheet of numbers needs no table of string indexes: it would
            // cost four bytes of fresh memory per cell for nothing.
            if (indexes.empty()) indexes.assign(static_cast<std::size_t>(cells.Count()), 0);
            // Bit 0 of the option byte says whether characters take two bytes. A narrow string
            // gets its width from AnsiToBiffStringBody, whose first byte is that option, so the
            // count is halved only if it came back wide; a wide string is stored with two bytes
            // per character. AB with option 0 makes 02 00 00 41 42.
            std::uint8_t option;
            std::string chars;
            std::size_t count;
            if (v.VarType() == varString) {
                const std::string& bytes = std::get<std::string>(v.Data());
                const std::string body = AnsiToBiffStringBody(bytes);
                option = static_cast<std::uint8_t>(body[0]);
                chars = body.substr(1);
                count = option ? chars.size() / 2 : chars.size();
            } else {
                const std::u16string text = v.AsWide();
                option = 1;
                chars = WideToRawBytes(text);
                count = text.size();
            }
            std::string runs;
            // Runs are extras: a text cell without any (most, and all
            // those kept without an item) needs no handle.
            if (const TCellExtras* extras = cells.ExtrasAt(i)) {
                // Runs depend on the font the cell's text starts in, so both the check of the kept
                // runs and the conversion of descriptors take the cell's own font index.
                const int font = cells.GetItem(i)->GetFontIndex();
                if (extras->KeptRuns && extras->KeptRuns->Holds(font, workbook_.Fonts().Count()))
                    runs = extras->KeptRuns->SstRuns();
                else if (!extras->RichFormat.empty())
                    runs = SstRunsFromDescriptors(extras->RichFormat, font, workbook_.Fonts());
            }
            // WriteSst reads this bit to know that the header is five bytes rather than three, so
            // it must agree with the run count written below. A run takes four bytes, hence the
            // division.
            if (!runs.empty()) option |= 0x08;
            std::string image;
            PutU16(image, static_cast<unsigned>(std::min<std::size_t>(count, 0xFFFF)));
            PutU8(image, option);
            if (!runs.empty()) PutU16(image, static_cast<unsigned>(runs.size() / 4));
            image += chars;
            image += runs;
            // The size of sst_ is the index a new text will get. Pushing only when the key was new
            // keeps the map and the list in step.
            auto [it, added] = sstIndex_.emplace(image, static_cast<std::uint32_t>(sst_.size()));
            if (added) sst_.push_back(image);
            indexes[static_cast<std::size_t>(i)] = it->second;
        }
    }
}

// The strings and drawings are collected first because the globals contain them and come before
// any sheet. An empty password means no encryption. A workbook without sheets is refused before
// any output is made.
std::vector<std::uint8_t> TXLSWriter::BuildStream(std::u16string_view password) {
    progress_ = 0;
    Report();
    if (workbook_.Sheets().Count() == 0) throw EXLSError(xeNoSheets);
    BuildSst();
    progress_ = 0.05;
    Report();
    PrepareDrawings();
    progress_ = 0.06;
    Report();
    std::string filePass;
    TFilePass pass;
    if (!password.empty()) {
        pass = MakeFilePassVerifier(password);
        const std::vector<std::uint8_t> body = FilePassBody(pass);
        filePass.assign(body.begin(), body.end());
    }
    std::size_t cells = 0;
    for (int s = 0; s < workbook_.Sheets().Count(); ++s) cells += workbook_.Sheets().GetSheet(s).Cells().Count();
    // Room for the usual cell record (a number takes 18 bytes) from the
    // start: growing a stream of megabytes step by step copies it again and
    // again into fresh memory.
    std::vector<std::uint8_t> out;
    // A NUMBER record is 4 bytes of header, 6 of row, column and format, and 8 of value. A million
    // cells thus reserve 18,000,000 bytes, and 64 KiB more for the rest.
    out.reserve(cells * 18 + 64 * 1024);
    // Each call writes into a new vector, which may get the same address as an earlier one;
    // clearing the base keeps PrefaultAhead from relying on the old buffer's state.
    prefaultBase_ = nullptr;
    WriteGlobals(out, filePass);
    progress_ = 0.1;
    Report();
    // Spreads the cells evenly over the progress from 0.1 to 0.9. The test avoids a division by
    // zero for a workbook without cells.
    progressStep_ = cells ? (0.9 - progress_) / static_cast<double>(cells) : 0;
    for (int s = 0; s < workbook_.Sheets().Count(); ++s) WriteSheet(out, s);
    // BuildSst adds to these tables without clearing them, so a second BuildStream needs them
    // empty. It also frees their memory before an encrypted save makes its second copy of the
    // stream.
    sst_.clear();
    sstIndex_.clear();
    drawing_.reset();

    if (!password.empty()) {
        // Second pass through the record layer: headers stay clear, and so do
        // the bodies the format keeps readable; every block is whole.
        TCFileStream target("Workbook", {}, true);
        TBIFFStream blocks(target);
        std::size_t at = 0;
        bool afterFilePass = false;
        while (at + 4 <= out.size()) {
            const unsigned type = plat::ReadLE16(out.data() + at);
            const std::size_t size = plat::ReadLE16(out.data() + at + 2);
            blocks.Record.RecordType = type;
            blocks.Record.Body.Clear();
            blocks.Record.Body.Write(out.data() + at + 4, static_cast<std::int64_t>(size));
            blocks.WriteRecord();
            at += 4 + size;
            // Encryption starts after the record that follows FILEPASS has been written.
            // WriteGlobals puts INTERFACEHDR there, whose body the format leaves readable. This
            // ties the loop to the order of those records: another record placed between the two
            // would go out in clear.
            if (afterFilePass && !blocks.Encrypted()) blocks.StartEncryption(pass.key);
            afterFilePass = type == rtFilePass || (afterFilePass && !blocks.Encrypted());
        }
        // The last block ends with whole records, so that no reader meets a
        // partial record header: a filler record takes what zero headers cannot.
        const std::size_t left = (TBIFFStream::BlockSize - out.size() % TBIFFStream::BlockSize) % TBIFFStream::BlockSize;
        // A record needs at least four bytes for its header. With 10 bytes left in the block the
        // filler has a body of 6; with 2 left it cannot fit, so it also takes the whole next
        // block. A rest divisible by four needs no filler, since zeros there read as whole empty
        // records.
        if (left % 4 != 0) {
            const std::size_t fill = left >= 4 ? left : left + TBIFFStream::BlockSize;
            blocks.Record.RecordType = 0;
            blocks.Record.Body.Clear();
            blocks.Record.Body.SetSize(static_cast<std::int64_t>(fill - 4));
            blocks.WriteRecord();
        }
        blocks.Flush();
        out = target.Content();
    } else if (out.size() % 512 != 0) {
        // Pads with zeros to a multiple of 512: 1000 bytes become 1024, while 1024 stay as they
        // are.
        out.resize(out.size() + (512 - out.size() % 512), 0);
    }
    progress_ = 1;
    Report();
    return out;
}

// Builds the same compound document as a file save, but in memory. Commit must come before
// LockBytes, which hands out the finished document's bytes.
std::vector<std::uint8_t> TXLSWriter::SaveToMemory(std::u16string_view password) {
    TCFile document("", cfmCreateInMemory);
    document.Root().AddStream("Workbook", BuildStream(password));
    document.Commit();
    return document.LockBytes();
}

// A protected workbook is encrypted even though the caller gives no password: the library's
// default password is used then. Otherwise the empty password leaves the stream in clear.
void TXLSWriter::SaveFile(const std::string& fileName) {
    SaveFileWithPassword(fileName, workbook_.IsProtected() ? kDefaultPassword : std::u16string_view());
}

void TXLSWriter::SaveFileWithPassword(const std::string& fileName, std::u16string_view password) {
    // Everything that can fail is done before the document exists; Commit
    // replaces the target in one step.
    std::vector<std::uint8_t> stream = BuildStream(password);
    TCFile document(fileName, cfmCreate);
    document.Root().AddStream("Workbook", std::move(stream));
    document.Commit();
}

void TXLSWriter::WriteGlobals(std::vector<std::uint8_t>& out, const std::string& filePass) {
    TSheets& sheets = workbook_.Sheets();
    Record(out, rtBOF, Bof(0x0005));
    // FILEPASS directly follows the BOF, and the encrypting pass in BuildStream looks for it to
    // know where encryption begins.
    if (!filePass.empty()) Record(out, rtFilePass, filePass);
    Record(out, rtInterfaceHdr, Word(0x04B0));
    Record(out, rtMms, "");
    Record(out, rtInterfaceEnd, "");
    Record(out, rtExcel9File, "");
    Record(out, rtDsf, Word(0));
    std::string tabs;
    for (int s = 0; s < sheets.Count(); ++s) PutU16(tabs, static_cast<unsigned>(s));
    Record(out, rtTabId, tabs);
    if (workbook_.Password != 0) {
        Record(out, rtProtect, Word(1));
        Record(out, rtWindowProtect, Word(0));
        Record(out, rtPassword, Word(workbook_.Password));
    } else {
        Record(out, rtWindowProtect, Word(0));
        Record(out, rtProtect, Word(workbook_.StructureProtected ? 1 : 0));
    }
    Record(out, rtWindow1, Hex("68 01 0F 00 4C 2C 8B 1A 38 00 00 00 00 00 01 00 58 02"));
    Record(out, rtHideObj, Word(0));
    Record(out, rtDate1904, Word(workbook_.Date1904 ? 1 : 0));
    TVirtualFontTable& fonts = workbook_.Fonts();
    for (int f = 0; f < fonts.Count(); ++f) Record(out, rtFont, fonts.FontRecord(f));
    // Other readers expect file fonts 0 to 3 (the built-in formats use font 1).
    for (int f = fonts.Count(); f < 4; ++f) Record(out, rtFont, fonts.FontRecord(0));
    TFormatStrings& formats = workbook_.Formats();
    // A fresh table holds the built-in formats as they are by default, to compare the workbook's
    // own table with.
    const TFormatStrings builtIn;
    for (int i = 0; i < formats.Count(); ++i) {
        const TNumberFormat f = formats.GetFormat(i);
        // A built-in format goes by its id alone unless it has a text of its
        // own (a file's FORMAT record gave it another language's currency,
        // say); one kept by its id alone has no text at all.
        if (i < builtIn.Count() ? f == builtIn.GetFormat(i) : f.Text.empty() && f.Id < kFirstCustomFormatId)
            continue;
        std::string b;
        PutU16(b, f.Id);
        PutU16(b, static_cast<unsigned>(f.Text.size()));
        PutU8(b, 1);
        b += WideToRawBytes(f.Text);
        Record(out, rtFormat, b);
    }
    // These records give the 21 formats counted by xfBase_. The last five differ only in the
    // number format put into byte 2, and become formats 16 to 20, which the style list below
    // refers to. A workbook read from a file brings its own formats and gets none of these.
    if (!opened_) {
        for (int i = 0; i < 15; ++i) Record(out, rtXF, Hex("00 00 00 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"));
        Record(out, rtXF, Hex("00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"));
        for (unsigned format : {0x2Cu, 0x2Au, 0x09u, 0x2Bu, 0x29u}) {
            std::string b = Hex("01 00 2C 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20");
            b[2] = static_cast<char>(format);
            Record(out, rtXF, b);
        }
    }
    TVirtualXFTable& xfs = workbook_.XFs();
    for (int i = 0; i < xfs.Count(); ++i) {
        TXFImage image = xfs.GetXF(i);
        // The file format has no font number 4: the fifth font record is number 5. Table indexes 0
        // to 3 stay, and 4 and above go up by one.
        if (image.FontIndex > 3) ++image.FontIndex;
        // The model keeps a position in its format table, the file wants the format's id. A
        // position outside the table falls back to id 0, the general format.
        image.FormatIndex = image.FormatIndex < formats.Count() ? formats.GetFormat(image.FormatIndex).Id : 0;
        Record(out, rtXF, XFImageToXFRecord(image));
    }
    const int xfCount = xfBase_ + xfs.Count();
    const std::pair<unsigned, unsigned> styles[] = {{16, 4}, {17, 7}, {0, 0}, {18, 5}, {19, 3}, {20, 6}};
    for (auto [xf, style] : styles) {
        if (static_cast<int>(xf) >= xfCount) continue;  // a style of a format the file does not have
        std::string b;
        PutU16(b, xf | 0x8000);
        PutU8(b, style);
        PutU8(b, 0xFF);
        Record(out, rtStyle, b);
    }
    std::string palette;
    PutU16(palette, 56);
    for (int i = 1; i <= 56; ++i) PutU32(palette, PaletteColor(i) & 0x00FFFFFF);
    Record(out, rtPalette, palette);
    sheetOffsets_.clear();
    for (int s = 0; s < sheets.Count(); ++s) {
        TSheet& sheet = sheets.GetSheet(s);
        // Remembers where the first field of this BOUNDSHEET's body will lie, four bytes behind
        // its header. The zero written there is replaced by WriteSheet once the sheet's start is
        // known, so the position must be taken before the record is appended.
        sheetOffsets_.push_back(out.size() + 4);
        std::string b;
        PutU32(b, 0);
        PutU16(b, sheet.Visible ? 0 : sheet.VeryHidden ? 2 : 1);
        PutU8(b, static_cast<unsigned>(sheet.Name().size()));
        PutU8(b, 1);
        b += WideToRawBytes(sheet.Name());
        Record(out, rtBoundSheet, b);
    }
    Record(out, rtCountry, Hex("01 00 01 00"));
    TXLSLinkTable& links = workbook_.LinkTable();
    // Each SUPBOOK is followed at once by the external names that belong to it. The own workbook
    // has none of those; its names follow as NAME records after EXTERNSHEET, in link table order,
    // because tokens refer to them by position.
    for (int d = 0; d < links.DocumentCount(); ++d) {
        Record(out, rtSupBook, links.BuildSupBook(d));
        const TXLSLinkDocument& doc = links.GetDocument(d);
        if (doc.OwnWorkbook) continue;
        for (int n = 0; n < doc.NameCount(); ++n) Record(out, rtExternName, links.BuildExternName(d, n));
    }
    Record(out, rtExternSheet, links.BuildExternSheet());
    for (int n = 0; n < links.OwnDocument().NameCount(); ++n) Record(out, rtName, links.BuildName(n));
    {
        // A group of 20,000 bytes becomes a first record of 8224 bytes and CONTINUE records of
        // 8224 and 3552. An empty group writes nothing, as the loop never starts.
        const std::string group = drawing_->WriteDrawingGroup();
        for (std::size_t at = 0; at < group.size(); at += kMaxBody)
            Record(out, at == 0 ? rtMsoDrawingGroup : rtContinue, std::string_view(group).substr(at, std::min(kMaxBody, group.size() - at)));
    }
    Record(out, rtRecalcId, Hex("C1 01 00 00 60 69 01 00"));
    WriteSst(out);
    Record(out, rtExtSst, Word(0));
    Record(out, rtEOF, "");
}

// Collects the table as a list of record bodies, each at most kMaxBody long; the first becomes the
// SST record and the others its CONTINUE records. The room function measures what is left in the
// last body.
void TXLSWriter::WriteSst(std::vector<std::uint8_t>& out) {
    std::vector<std::string> bodies(1);
    PutU32(bodies[0], static_cast<std::uint32_t>(sst_.size()));
    PutU32(bodies[0], static_cast<std::uint32_t>(sst_.size()));
    auto room = [&] { return kMaxBody - bodies.back().size(); };
    for (const std::string& image : sst_) {
        const std::uint8_t option = static_cast<std::uint8_t>(image[2]);
        const bool wide = option & 1;
        const bool rich = option & 8;
        const std::size_t headerSize = rich ? 5 : 3;
        const std::size_t count = static_cast<std::uint8_t>(image[0]) | (static_cast<std::uint8_t>(image[1]) << 8);
        const std::size_t charBytes = wide ? 2 * count : count;
        const std::size_t unit = wide ? 2 : 1;
        // The header never splits, and neither does it stand alone at a record's end.
        if (room() < headerSize + (count ? unit : 0)) bodies.emplace_back();
        // At this point the body has room for the header and at least one character, for example 5
        // + 2 = 7 bytes for a two-byte text with runs. A string that begins a new body needs no
        // extra option byte, as its header has one.
        bodies.back().append(image, 0, headerSize);
        std::size_t at = headerSize;
        const std::size_t charsEnd = headerSize + charBytes;
        while (at < charsEnd) {
            // Rounds the room down to whole characters: 9 bytes left take 8 bytes of two-byte
            // text. When not even one character fits, a new body is opened with an option byte
            // that gives just the width, and the loop tries again.
            std::size_t n = std::min(charsEnd - at, room() / unit * unit);
            if (n == 0) {
                bodies.emplace_back();
                PutU8(bodies.back(), wide ? 1 : 0);  // character data goes on: its option byte
                continue;
            }
            bodies.back().append(image, at, n);
            at += n;
        }
        while (at < image.size()) {  // runs, whole 4-byte runs per record
            // Runs that go on in a new record get no option byte, unlike characters.
            if (room() < 4) bodies.emplace_back();
            const std::size_t n = std::min(image.size() - at, room() / 4 * 4);
            bodies.back().append(image, at, n);
            at += n;
        }
    }
    Record(out, rtSst, bodies[0]);
    for (std::size_t i = 1; i < bodies.size(); ++i) Record(out, rtContinue, bodies[i]);
}

void TXLSWriter::WriteSheet(std::vector<std::uint8_t>& out, int sheetIndex) {
    TSheet& sheet = workbook_.Sheets().GetSheet(sheetIndex);
    // The sheet's BOF starts at the present end of the stream, so its position is taken before
    // anything is appended, and is patched into the field that WriteGlobals left at zero.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    plat::WriteLE32(out.data() + sheetOffsets_[static_cast<std::size_t>(sheetIndex)], offset);
    Record(out, rtBOF, Bof(0x0010));
    std::string index;
    PutU32(index, 0);
    PutU32(index, 0);
    PutU32(index, 0xFFFF);
    PutU32(index, 0);
    Record(out, rtIndex, index);
    {
        TCellCoords& breaks = sheet.PageBreaks();
        std::string h, v;
        PutU16(h, static_cast<unsigned>(breaks.Count()));
        PutU16(v, static_cast<unsigned>(breaks.Count()));
        for (int i = 0; i < breaks.Count(); ++i) {
            // One item holds the row in its low 16 bits and the column in the 8 bits above them,
            // and makes a break in both directions. 0x0005000A gives a horizontal break at row 10
            // over columns 0 to 255 and a vertical one at column 5 over rows 0 to 65535.
            const std::uint32_t e = breaks.GetItem(i);
            PutU16(h, e & 0xFFFF);
            PutU16(h, 0);
            PutU16(h, 255);
            PutU16(v, (e >> 16) & 0xFF);
            PutU16(v, 0);
            PutU16(v, 65535);
        }
        Record(out, rtHorizontalPageBreaks, h);
        Record(out, rtVerticalPageBreaks, v);
    }
    TPageSetup& ps = sheet.PageSetup();
    {
        std::string b;
        PutU16(b, ps.PaperSize);
        PutU16(b, ps.Scale);
        // A StartPage of -1 means automatic numbering. It is stored as 0xFFFF, and flag 0x80
        // below, which says that the number counts, stays off.
        PutU16(b, static_cast<std::uint16_t>(ps.StartPage));
        PutU16(b, ps.UseScale ? 1 : ps.FitWidth);
        PutU16(b, ps.UseScale ? 1 : ps.FitHeight);
        PutU16(b, (ps.LeftToRight ? 1 : 0) | (ps.Portrait ? 2 : 0) | (ps.BlackAndWhite ? 8 : 0) | (ps.Draft ? 16 : 0) |
                   (ps.StartPage != -1 ? 0x80 : 0));
        PutU16(b, 0);
        PutU16(b, 0);
        PutDouble(b, ps.HeaderMargin);
        PutDouble(b, ps.FooterMargin);
        PutU16(b, 0);
        Record(out, rtSetup, b);
    }
    // Bit 0x0100 selects fitting to pages instead of the scale, so it must agree with the fit
    // values in SETUP above. The two summary bits stand for summaries below and to the right,
    // hence the inverted tests.
    Record(out, rtWsBool, Word(0x0400 | (ps.UseScale ? 0 : 0x0100) | (ps.SummaryRowsAbove ? 0 : 0x0040) |
                             (ps.SummaryColumnsLeft ? 0 : 0x0080)));
    Record(out, rtPrintHeaders, Word(ps.PrintHeadings ? 1 : 0));
    Record(out, rtPrintGridLines, Word(ps.PrintGridLines ? 1 : 0));
    {
        int rowLevel = 0, colLevel = 0;
        for (int i = 0; i < sheet.Rows().Count(); ++i) rowLevel = std::max<int>(rowLevel, sheet.Rows().GetItem(i)->OutlineLevel());
        for (int i = 0; i < sheet.Columns().Count(); ++i)
            colLevel = std::max<int>(colLevel, sheet.Columns().GetItem(i)->OutlineLevel());
        std::string b;
        // The outline margin grows by 29 for each level, and the level count is one more than the
        // deepest level: level 2 gives 58 and 3. A sheet without outlines has zeros for both.
        PutU16(b, static_cast<unsigned>(rowLevel * 29));
        PutU16(b, static_cast<unsigned>(colLevel * 29));
        PutU16(b, static_cast<unsigned>(rowLevel ? rowLevel + 1 : 0));
        PutU16(b, static_cast<unsigned>(colLevel ? colLevel + 1 : 0));
        Record(out, rtGuts, b);
    }
    Record(out, rtTopMargin, Double(ps.TopMargin));
    Record(out, rtBottomMargin, Double(ps.BottomMargin));
    Record(out, rtLeftMargin, Double(ps.LeftMargin));
    Record(out, rtRightMargin, Double(ps.RightMargin));
    Record(out, rtHCenter, Word(ps.CenterHorizontally ? 1 : 0));
    Record(out, rtVCenter, Word(ps.CenterVertically ? 1 : 0));
    for (bool header : {true, false}) {
        const std::u16string text = header ? HeaderText(ps.HeaderLeft, ps.HeaderCenter, ps.HeaderRight)
                                           : HeaderText(ps.FooterLeft, ps.FooterCenter, ps.FooterRight);
        if (text.empty()) continue;
        const std::u16string_view kept = std::u16string_view(text).substr(0, 255);  // the format's limit
        std::string b;
        PutU16(b, static_cast<unsigned>(kept.size()));
        PutU8(b, 1);
        b += WideToRawBytes(kept);
        Record(out, header ? rtHeader : rtFooter, b);
    }
    if (sheet.IsProtected()) {
        Record(out, rtProtect, Word(1));
        Record(out, rtScenProtect, Word(1));
        Record(out, rtObjProtect, Word(1));
        Record(out, rtPassword, Word(sheet.Password));
        std::string b;
        PutU16(b, rtFeatHdr);  // the record's own type opens its body
        PutU16(b, 0);
        b.append(8, '\0');
        PutU16(b, 2);
        PutU8(b, 1);
        PutU32(b, 0xFFFFFFFF);
        PutU16(b, sheet.ProtectionOptions);
        PutU16(b, 0);
        Record(out, rtFeatHdr, b);
    }
    for (int i = 0; i < sheet.Columns().Count(); ++i) {
        TItemRef<TColumn> col = sheet.Columns().GetItem(i);
        std::string b;
        // First and last column are the same, so each column item has a record of its own.
        PutU16(b, col->Index());
        PutU16(b, col->Index());
        PutU16(b, static_cast<unsigned>(std::clamp(CharWidthToColinfoUnits(col->Width()), 0, 0xFFFF)));
        PutU16(b, static_cast<unsigned>(xfBase_ + col->XFIndex()));
        PutU16(b, (static_cast<unsigned>(col->OutlineLevel()) << 8) | (col->Hidden() ? 1u : 0u));
        PutU16(b, 0);  // the format's 12 bytes: other readers may insist on them
        Record(out, rtColInfo, b);
    }
    {
        // Every sheet has its DIMENSIONS, all zeros for one without cells:
        // other readers take the sheet's extent from it.
        TRangeRect used{};
        std::string b;
        if (sheet.GetUsedRange(used)) {
            // The used range is stored with its last row and column plus one: A1 to C10 gives rows
            // 0 and 10, columns 0 and 3. Rows take four bytes because 65535 + 1 no longer fits
            // into two.
            PutU32(b, used.Row1);
            PutU32(b, used.Row2 + 1u);
            PutU16(b, used.Col1);
            PutU16(b, used.Col2 + 1u);
        } else {
            b.append(12, '\0');
        }
        PutU16(b, 0);
        Record(out, rtDimensions, b);
    }
    Record(out, rtDefaultRowHeight, Hex("00 00 FF 00"));
    for (int i = 0; i < sheet.Rows().Count(); ++i) {
        TItemRef<TRow> row = sheet.Rows().GetItem(i);
        std::string b;
        PutU16(b, row->Index());
        PutU16(b, 0);
        PutU16(b, 0);
        // The height is stored in twentieths, so 12.75 becomes 255. It is clamped to 15 bits.
        PutU16(b, static_cast<unsigned>(std::clamp<long long>(RoundHalfEven(row->Height() * 20), 0, 0x7FFF)));
        PutU16(b, 0);
        PutU16(b, 0);
        PutU16(b, 0x0100 | 0x0080 | (row->CustomSize() ? 0x0040 : 0) | (row->Hidden() ? 0x0020 : 0) |
                   (row->OutlineLevel() & 7));
        PutU16(b, static_cast<unsigned>(xfBase_ + row->XFIndex()));
        Record(out, rtRow, b);
    }
    for (int i = 0; i < sheet.Cells().Count();) {
        // WriteCell may take several cells at once into one MULRK record. The index has to advance
        // by the number it returns, otherwise those cells would be written twice; the progress
        // moves by the same number.
        const int written = WriteCell(out, sheet, sheetIndex, i);
        PrefaultAhead(out);
        i += written;
        progress_ += progressStep_ * written;
        Report();
    }
    for (const auto& [type, body] : drawing_->WriteSheetDrawing(sheetIndex)) Record(out, type, body);
    {
        unsigned options = 0x04A0;
        if (sheet.FrozenRows || sheet.FrozenCols) options |= 0x0108;
        if (sheet.ShowGridLines) options |= 0x0002;
        if (sheet.ShowHeadings) options |= 0x0004;
        if (sheet.ShowZeros) options |= 0x0010;
        if (sheet.RightToLeft) options |= 0x0040;
        if (sheet.PageBreakPreview) options |= 0x0800;
        if (sheetIndex == 0) options |= 0x0200;
        std::string b;
        PutU16(b, options);
        PutU16(b, 0);
        PutU16(b, 0);
        PutU32(b, 0);
        PutU16(b, 0);
        PutU16(b, 0);
        PutU32(b, 0);
        Record(out, rtWindow2, b);
    }
    if (sheet.Zoom != 100) {
        std::string b;
        PutU16(b, sheet.Zoom);
        PutU16(b, 100);
        Record(out, rtScl, b);
    }
    if (sheet.FrozenRows || sheet.FrozenCols) {
        std::string b;
        // The first two fields say how many columns and rows are frozen, the next two which row
        // and column the scrolling part starts with, in the opposite order. Two rows and one
        // column give 1, 2, 2, 1. The last byte is the active pane: lower left for rows only,
        // upper right for columns only, lower right for both.
        PutU16(b, sheet.FrozenCols);
        PutU16(b, sheet.FrozenRows);
        PutU16(b, sheet.FrozenRows);
        PutU16(b, sheet.FrozenCols);
        PutU8(b, sheet.FrozenCols == 0 ? 2 : sheet.FrozenRows == 0 ? 1 : 0);
        Record(out, rtPane, b);
    }
    {
        std::vector<TRangeRect> merged;
        for (int r = 0; r < sheet.Ranges().Count(); ++r) {
            const TRange& range = sheet.Ranges().Get(r);
            if (!range.Merged()) continue;
            for (int k = 0; k < range.Count(); ++k) merged.push_back(range.GetRect(k));
        }
        for (std::size_t at = 0; at < merged.size(); at += 1024) {
            // A full record takes 2 + 1024 * 8 = 8194 bytes, which stays within kMaxBody, so
            // merged cells never need a CONTINUE.
            const std::size_t n = std::min<std::size_t>(1024, merged.size() - at);
            std::string b;
            PutU16(b, static_cast<unsigned>(n));
            for (std::size_t k = at; k < at + n; ++k) {
                PutU16(b, merged[k].Row1);
                PutU16(b, merged[k].Row2);
                PutU16(b, merged[k].Col1);
                PutU16(b, merged[k].Col2);
            }
            Record(out, rtMergedCells, b);
        }
    }
    for (int i = 0; i < sheet.Cells().Count(); ++i) {
        // Most cells have no extras at all.
        const TCellExtras* extras = sheet.Cells().ExtrasAt(i);
        if (!extras || extras->Hyperlink.empty()) continue;
        const std::string data = BuildHyperlinkData(extras->Hyperlink, extras->HyperlinkKind.value_or(0));
        // The four cell numbers before the data take 8 bytes. A link too long for one record, or
        // one for which no data came back, is left out, while its cell has already been written.
        if (data.empty() || data.size() + 8 > kMaxBody) continue;
        const std::uint16_t row = sheet.Cells().RowAt(i), col = sheet.Cells().ColAt(i);
        std::string b;
        PutU16(b, row);
        PutU16(b, row);
        PutU16(b, col);
        PutU16(b, col);
        b += data;
        Record(out, rtHlink, b);
    }
    if (sheet.Validations().Count() > 0) {
        std::string b;
        PutU16(b, 0x0004);
        PutU32(b, 0);
        PutU32(b, 0);
        PutU32(b, 0xFFFFFFFF);
        PutU32(b, static_cast<std::uint32_t>(sheet.Validations().Count()));
        Record(out, rtDVal, b);
        // The rule formulas are compiled here a second time, in the same sheet scope as in
        // PrepareLinkTable, where their references were already entered.
        compiler_->SetScopeSheet(static_cast<std::uint16_t>(sheetIndex));
        for (int v = 0; v < sheet.Validations().Count(); ++v)
            Record(out, rtDV, sheet.Validations().Get(v).BuildDV(*compiler_));
        compiler_->SetScopeSheet(kNoIndex);
    }
    Record(out, rtEOF, "");
}

// Writes the cell and, if it starts a run of compact numbers, the cells after it as well. Returns
// how many cells were dealt with, never less than 1, so the caller's loop goes on.
int TXLSWriter::WriteCell(std::vector<std::uint8_t>& out, TSheet& sheet, int sheetIndex, int cellIndex) {
    TCells& cells = sheet.Cells();
    // Through the list's accessors: a cell read from a file may have no item,
    // and writing it needs none.
    TCellValue scratch;
    const TCellValue& v = cells.ValueAt(cellIndex, scratch);
    const std::uint16_t row = cells.RowAt(cellIndex);
    const unsigned xf = static_cast<unsigned>(xfBase_ + cells.XFIndexAt(cellIndex));
    std::string b;
    PutU16(b, row);
    PutU16(b, cells.ColAt(cellIndex));
    PutU16(b, xf);
    const TCellExtras* extras = cells.ExtrasAt(cellIndex);
    if (extras && extras->HasFormula()) {
        const auto& formulas = sheetFormulas_[static_cast<std::size_t>(sheetIndex)];
        const auto found = formulas.find(cellIndex);
        const std::string tokens = found != formulas.end() ? found->second : std::string(2, '\0');
        std::u16string text;
        // The eight bytes after row, column and format hold the last result. A number fills them
        // as a double; other kinds end in FF FF and have a kind code in byte 6 of the body and,
        // for booleans and errors, the value in byte 8. A text that is not empty does not fit here
        // and follows in a STRING record.
        const std::uint16_t kind = v.VarType();
        if (kind == varEmpty || kind == varNull) {
            b += Hex("03 00 00 00 00 00 FF FF");
        } else if (kind == varDate) {
            PutDouble(b, CellNumber(cells, cellIndex, v, workbook_.Date1904));
        } else if (IsNumberKind(kind)) {
            PutDouble(b, v.AsDouble());
        } else if (v.IsString()) {
            text = v.AsWide();
            b += Hex(text.empty() ? "03 00 00 00 00 00 FF FF" : "00 00 00 00 00 00 FF FF");
        } else if (kind == varBoolean) {
            b += Hex("01 00 00 00 00 00 FF FF");
            b[8] = v.AsDouble() != 0 ? 1 : 0;
        } else if (v.IsError()) {
            b += Hex("02 00 00 00 00 00 FF FF");
            b[8] = static_cast<char>(v.ErrorCode());
        } else {
            PutDouble(b, 0);
        }
        PutU16(b, 0x0002);
        PutU32(b, 0);
        b += tokens;  // its size first
        Record(out, rtFormula, b);
        // An array formula's first cell: the formula of the whole array follows.
        if (std::string array = extras->ArrayRecord; array.size() >= 14) {
            // The record has 14 bytes before the tokens, the last two of them the token size. That
            // size is limited to what is present. Only the tokens are remapped, and the data
            // behind them is put back unchanged; if the remapping fails the array is written as it
            // was read.
            const std::size_t size = std::min<std::size_t>(GetU16(array, 12), array.size() - 14);
            std::string arrayTokens = array.substr(14, size);
            if (RemapPtgIndexes(arrayTokens, cellRemaps_[static_cast<std::size_t>(sheetIndex)])) array = array.substr(0, 14) + arrayTokens + array.substr(14 + size);
            Record(out, rtArray, array);
        }
        // A data table's first cell: the table's TABLE record follows.
        if (!extras->TableRecord.empty()) Record(out, rtTable, extras->TableRecord);
        // The text result comes after any ARRAY or TABLE record, which must follow the FORMULA
        // record directly.
        if (!text.empty()) WriteStringRecord(out, text);
        return 1;
    }
    const std::uint16_t kind = v.VarType();
    std::uint32_t rk = 0;
    if (kind == varEmpty) {
        Record(out, rtBlank, b);
    } else if ((kind == varDate || IsNumberKind(kind)) && NumberToRk(CellNumber(cells, cellIndex, v, workbook_.Date1904), rk)) {
        // A run of such numbers along the row, one column after another, is
        // one MULRK record.
        std::string run;
        // The run goes on while the next cell is in the same row and the very next column, has no
        // extras and holds a number with an exact RK form. A second scratch value is needed, as v
        // may still refer to the first.
        int next = cellIndex + 1;
        int col = cells.ColAt(cellIndex);
        TCellValue otherScratch;
        while (next < cells.Count()) {
            const TCellValue& ov = cells.ValueAt(next, otherScratch);
            std::uint32_t otherRk = 0;
            if (cells.RowAt(next) != row || cells.ColAt(next) != col + 1 || cells.ExtrasAt(next) ||
                !(ov.VarType() == varDate || IsNumberKind(ov.VarType())) || !NumberToRk(CellNumber(cells, next, ov, workbook_.Date1904), otherRk))
                break;
            PutU16(run, static_cast<unsigned>(xfBase_ + cells.XFIndexAt(next)));
            PutU32(run, otherRk);
            ++col;
            ++next;
        }
        if (run.empty()) {
            PutU32(b, rk);
            Record(out, rtRk, b);
            return 1;
        }
        std::string body;
        // Values 1, 2, 3 in A1 to C1 give row 0, column 0, three pairs of format and RK value, and
        // last column 2: 24 bytes, where three RK records would have bodies of 10 bytes and
        // headers of 4 each. A row has at most 256 columns, so the record cannot outgrow its
        // limit.
        PutU16(body, row);
        PutU16(body, cells.ColAt(cellIndex));
        PutU16(body, xf);
        PutU32(body, rk);
        body += run;
        PutU16(body, static_cast<unsigned>(col));
        Record(out, rtMulRk, body);
        return next - cellIndex;
    } else if (kind == varDate || IsNumberKind(kind)) {
        // Reached when no RK form gives the number back exactly; the full double is stored
        // instead.
        PutDouble(b, CellNumber(cells, cellIndex, v, workbook_.Date1904));
        Record(out, rtNumber, b);
    } else if (v.IsString()) {
        // The sheet's index table exists here, because BuildSst sized it for all cells when it met
        // the sheet's first text.
        PutU32(b, sheetStrings_[static_cast<std::size_t>(sheetIndex)][static_cast<std::size_t>(cellIndex)]);
        Record(out, rtLabelSst, b);
    } else if (kind == varBoolean) {
        PutU8(b, v.AsDouble() != 0 ? 1 : 0);
        // The second byte tells the two uses of BOOLERR apart: 0 after a boolean, 1 after an error
        // code.
        PutU8(b, 0);
        Record(out, rtBoolErr, b);
    } else if (v.IsError()) {
        PutU8(b, v.ErrorCode());
        PutU8(b, 1);
        Record(out, rtBoolErr, b);
    }
    return 1;
}

}  // namespace xls

/*
 * Keeps the cells of one sheet as a flat array of packed entries and turns an entry into a full
 * cell object only when a caller needs one. A second structure maps row and column to the place in
 * that array, so adding, removing or moving a cell must change both together. Plain values sit in
 * the entry itself, texts as numbers from the workbook's text table. Formulas, links and rich text
 * need a cell object, whose slot number the entry then holds instead. A cell made for an empty
 * position starts out pending and joins the array at its first reported change.
 */
#include "workbook/model/cells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/base/pages.h"
#include "workbook/common/block_pool.h"
#include "workbook/common/chain_copy.h"
#include "workbook/common/errors.h"
#include "workbook/common/rectangles.h"
#include "workbook/common/strings.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/palette.h"

namespace xls {

namespace {

// Counted by StringLength, so the limit is in UTF-16 units for wide text and in bytes for narrow
// text; a text of exactly 65535 still passes.
constexpr std::size_t kMaxStringLength = 65535;
// Font colour index that SetHyperlink gives to a linked cell.
constexpr std::uint8_t kBlueFont = 5;
constexpr std::uint8_t kLoadStateReading = 1;  // a file is being read into the workbook

// Whether the value is one a cell holds, with a payload of the right kind.
bool IsCellValueKind(const TCellValue& value) {
    const auto& d = value.Data();
    // Type tag and payload are checked together, because callers go on to use std::get on the
    // payload, which throws when it holds another alternative.
    switch (value.VarType()) {
    case varSmallint: case varInteger: case varCurrency: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return std::holds_alternative<std::int64_t>(d);
    case varSingle: case varDouble: case varDate:
        // No infinity or NaN may reach a cell, a file or a screen.
        return std::holds_alternative<double>(d) && std::isfinite(std::get<double>(d));
    case varBoolean:
        return std::holds_alternative<bool>(d);
    case varError:
        return std::holds_alternative<std::int64_t>(d) && IsCellErrorCode(std::get<std::int64_t>(d));
    case varOleStr: case varUString:
        return std::holds_alternative<std::u16string>(d);
    case varString:
        return std::holds_alternative<std::string>(d);
    default:
        // varEmpty ends here too, so TCell::SetValue refuses an empty value instead of clearing
        // the cell.
        return false;
    }
}

std::size_t StringLength(const TCellValue& value) {
    if (const auto* w = std::get_if<std::u16string>(&value.Data())) return w->size();
    if (const auto* a = std::get_if<std::string>(&value.Data())) return a->size();
    return 0;
}

// The next capacity of a growing list: doubling, and four times over once
// the list is on huge pages, where each step copies it into fresh memory and
// capacity never touched costs nothing.
std::size_t GrownCapacity(std::size_t capacity, std::size_t itemBytes) {
    // The floor also gets an empty list going, since doubling 0 would stay 0. From there the steps
    // are 128, 256 and so on until the list reaches kHugeChunkBytes.
    if (capacity < 64) return 64;
    return capacity * (capacity * itemBytes >= kHugeChunkBytes ? 4 : 2);
}

}  // namespace

// ---- TCellIndex ------------------------------------------------------------

int TCellIndex::Find(std::string_view key) {
    // FromKey reads bytes 0 to 3 without a check of its own, so a key of another length is
    // answered as not found before it gets there.
    if (key.size() != 4) return -1;
    const auto [row, col] = FromKey(key);
    return Find(row, col);
}

void TCellIndex::Added(int index, const TCustomXLSItem& item) {
    const auto& cell = static_cast<const TCell&>(item);
    Insert(cell.Row(), cell.Col(), index);
}

// The entry is erased under its old number before the numbers above it shift. The other way round,
// Erase would look for a number that may already belong to the next item.
void TCellIndex::Removing(int index, const TCustomXLSItem& item) {
    const auto& cell = static_cast<const TCell&>(item);
    Erase(cell.Row(), cell.Col(), index);
    RemovedAt(index);
}

// Moves every item number above the removed one down by one. It visits all rows and, where a row
// is a list, all its slots, so one removal costs time in proportion to the sheet.
void TCellIndex::RemovedAt(int index) {
    for (Line& line : rows_) {
        // The removed entry is in no run any more (Erase broke its run), so a
        // run lies wholly before or wholly after it.
        if (line.runCount != 0) {
            // Only the start of a run is stored, so shifting it renumbers the whole run: items 10
            // to 12 become 9 to 11 when item 4 goes.
            if (line.runFirst > index) --line.runFirst;
            continue;
        }
        if (line.slots)
            for (Slot& slot : *line.slots)
                if (slot.index > index) --slot.index;
    }
}

// The item already carries its new position when this is called, so the old one has to come from
// the key. The item number stays the same.
void TCellIndex::Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem& item) {
    const auto [row, col] = FromKey(oldKey);
    Erase(row, col, index);
    Added(index, item);
}

void TCellIndex::Clear() { rows_.clear(); }

// Reads row and then column, each with the low byte first, as MakeKey writes them: bytes 2C 01 05
// 00 give row 300, column 5. The cast through unsigned char keeps bytes from 0x80 up from turning
// negative and spoiling the other half.
std::pair<std::uint16_t, std::uint16_t> TCellIndex::FromKey(std::string_view key) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(key[i])); };
    return {static_cast<std::uint16_t>(b(0) | b(1) << 8), static_cast<std::uint16_t>(b(2) | b(3) << 8)};
}

// Returns -1 when the column has no slot. If a column is held twice, the lower bound finds the
// slot that was inserted first.
int TCellIndex::SearchRow(const std::vector<Slot>& slots, std::uint16_t col) {
    const auto it = LowerBound(slots, col);
    return it != slots.end() && it->col == col ? it->index : -1;
}

std::vector<TCellIndex::Slot>::const_iterator TCellIndex::LowerBound(const std::vector<Slot>& slots,
                                                                       std::uint16_t col) {
    return std::lower_bound(slots.begin(), slots.end(), col, [](const Slot& s, std::uint16_t c) { return s.col < c; });
}

// Turns a run into the sorted slot list it stands for: a run from column 3, item 40, with count 3
// becomes (3,40), (4,41), (5,42). The slots are empty while a run is in force, so pushing in
// column order leaves them sorted.
void TCellIndex::ToSlots(Line& line) {
    if (line.runCount == 0) return;
    std::vector<Slot>& slots = Slots(line);
    // One slot more than the run needs, since InsertOther converts a run just before it adds an
    // entry.
    slots.reserve(std::max<std::size_t>(kFirstRowCapacity, line.runCount + std::size_t{1}));
    for (int k = 0; k < line.runCount; ++k)
        slots.push_back(Slot{static_cast<std::uint16_t>(line.runCol + k), line.runFirst + k});
    // The count decides which of the two forms is in force, so it is cleared once the slots are
    // complete.
    line.runCount = 0;
}

// A row is held either as a run, where columns and item numbers rise in step, or as slots sorted
// by column. Columns 0, 1, 2 stored as items 7, 8, 9 stay a run; column 5 as item 10 then turns
// the row into four slots.
void TCellIndex::InsertOther(std::uint16_t row, std::uint16_t col, int index) {
    if (row >= rows_.size()) {
        // Doubling, but within room reserved ahead (a read sheet's rows).
        std::size_t size = std::max<std::size_t>(row + std::size_t{1}, rows_.size() * 2);
        if (rows_.capacity() > row) size = std::min(size, rows_.capacity());
        // With 100 rows held, row 100 asks for 200. If room for 150 was reserved, the size becomes
        // 150, which avoids a new allocation and still covers the row.
        rows_.resize(size);
    }
    Line& line = rows_[row];
    if (!line.slots || line.slots->empty()) {
        if (line.runCount == 0) {
            line.runFirst = index;
            line.runCol = col;
            line.runCount = 1;
            lastRow_ = row;
            return;
        }
        // Both have to follow on, because the run derives an item number from the column's
        // distance to its start.
        if (index == line.runFirst + line.runCount && int{col} == line.runCol + line.runCount) {
            ++line.runCount;
            lastRow_ = row;
            return;
        }
        ToSlots(line);
    }
    std::vector<Slot>& slots = Slots(line);
    if (slots.capacity() == 0) {
        // The rows of a sheet are mostly alike: a new row gets room for as many
        // cells as the row filled before it, so it is not grown step by step.
        std::size_t room = kFirstRowCapacity;
        // Clear empties rows_ but leaves lastRow_ as it was, so the number is checked against the
        // present size before it is used.
        if (lastRow_ < rows_.size() && lastRow_ != row) room = std::max(room, rows_[lastRow_].Size());
        slots.reserve(room);
    }
    lastRow_ = row;
    // Cells are mostly stored along the row: then the entry goes last.
    if (slots.empty() || slots.back().col <= col) {
        slots.push_back(Slot{col, index});
        return;
    }
    auto it = std::upper_bound(slots.begin(), slots.end(), col, [](std::uint16_t c, const Slot& s) { return c < s.col; });
    slots.insert(it, Slot{col, index});
}

// Needs the item number besides the position, because during a block move two entries can briefly
// stand on the same cell. A pair that is not held is ignored.
void TCellIndex::Erase(std::uint16_t row, std::uint16_t col, int index) {
    if (row >= rows_.size()) return;
    Line& line = rows_[row];
    if (line.runCount != 0) {
        const int k = int{col} - int{line.runCol};
        if (k < 0 || k >= line.runCount || line.runFirst + k != index) return;
        if (k == line.runCount - 1) {  // the run's last cell: the rest stays a run
            --line.runCount;
            return;
        }
        // Taking a cell from the start or middle would break the link between column and item
        // number, so the row becomes slots first.
        ToSlots(line);
    }
    if (!line.slots) return;
    std::vector<Slot>& slots = *line.slots;
    // Walks over all slots of the column until the one with this item number turns up.
    for (auto it = LowerBound(slots, col); it != slots.end() && it->col == col; ++it) {
        if (it->index == index) {
            slots.erase(it);
            return;
        }
    }
}

// ---- TCellExtras ------------------------------------------------------------

std::u16string TCellExtras::FormulaText16() const {
    // An empty FormulaWide means that the narrow text is the one to use, so that is widened on
    // demand.
    return FormulaWide.empty() ? AnsiToWideCP(Formula) : FormulaWide;
}

TKeptFormula TCellExtras::KeptFormula() const {
    if (!FormulaTokens) return {};
    return TKeptFormula{FormulaTokens->Tokens, FormulaTokens->Extra, Formula};
}

// ChangeExtras frees the whole record when this returns true. A field added to the record must be
// tested here as well, or a cell that has only that field loses it at once.
bool TCellExtras::Empty() const {
    return Formula.empty() && FormulaWide.empty() && !FormulaTokens && ArrayRecord.empty() && TableRecord.empty() &&
           Hyperlink.empty() && !HyperlinkKind && RichFormat.empty() && !KeptRuns && !DateSerial;
}

// ---- TCell -----------------------------------------------------------------

TCell::TCell(TCells& owner, TFormattingContext& context, std::uint16_t col, std::uint16_t row)
    : TCustomXLSItem(owner, context) {
    // The position comes first because TakeRowColumnLook finds the row and column by it. While a
    // file is being read the cell takes no look from them.
    data_.Row = row;
    data_.Col = col;
    if (context.LoadState != kLoadStateReading) TakeRowColumnLook();
}

// Builds the object for an entry that already exists. The value is not checked again and no row or
// column look is taken, because At passes the entry's own look to Adopt right afterwards.
TCell::TCell(TCells& owner, TFormattingContext& context, std::uint16_t col, std::uint16_t row, TCellValue value,
             TAdoptKey)
    : TCustomXLSItem(owner, context) {
    data_.Value = std::move(value);
    data_.Row = row;
    data_.Col = col;
}

// All changes to the extras go through here: the record is created when first needed and freed
// once nothing is left in it. A pointer to the extras taken before the call may therefore dangle
// after it.
template <class Change>
void TCell::ChangeExtras(Change change) {
    if (!data_.Extras) data_.Extras = std::make_unique<TCellExtras>();
    change(*data_.Extras);
    if (data_.Extras->Empty()) data_.Extras.reset();
}

TCells& TCell::Cells() const { return static_cast<TCells&>(Owner()); }

// Gives a new cell the look of its row and column. If at most one of them differs from the
// default, its index is taken over whole; only when both differ are the attributes combined one by
// one.
void TCell::TakeRowColumnLook() {
    TCells& cells = Cells();
    const int d = Context().XFs.DefaultIndex();
    const std::shared_ptr<const TCustomXLSItem> row = cells.look_.StoredRow(data_.Row);
    const std::shared_ptr<const TCustomXLSItem> column = cells.look_.StoredColumn(data_.Col);
    const int r = row ? row->XFIndex() : d;
    const int c = column ? column->XFIndex() : d;
    // Nothing below may store the new cell: it stays pending until the caller
    // sets something on it.
    const bool wasSuspended = cells.Suspended();
    cells.SetSuspended(true);
    // Also covers the case where both are default, as c is then the default index too.
    if (r == d) {
        SetXFKey(c);
    } else if (c == d) {
        SetXFKey(r);
    } else {
        // Row and column both formatted: the row's value wins where it is not
        // the default, the column's otherwise.
        auto pick = [](auto rv, auto cv, auto def) { return rv != def ? rv : cv; };
        SetXFKey(d);
        for (std::uint8_t side = 0; side < 4; ++side) {
            SetBorderColorIndex(side, pick(row->GetBorderColorIndex(side), column->GetBorderColorIndex(side),
                                           std::uint8_t{kSystemBackgroundIndex}));
            SetBorderStyle(side, pick(row->GetBorderStyle(side), column->GetBorderStyle(side), std::uint8_t{0}));
        }
        SetBackgroundColorIndex(pick(row->GetBackgroundColorIndex(), column->GetBackgroundColorIndex(),
                                     std::uint8_t{kSystemBackgroundIndex}));
        SetPatternColorIndex(pick(row->GetPatternColorIndex(), column->GetPatternColorIndex(),
                                  std::uint8_t{kSystemForegroundIndex}));
        SetFontColorIndex(pick(row->GetFontColorIndex(), column->GetFontColorIndex(),
                               std::uint8_t{kSystemForegroundIndex}));
        SetFontSize(pick(row->GetFontSize(), column->GetFontSize(), decltype(row->GetFontSize()){10}));
        SetFontName(pick(row->GetFontName(), column->GetFontName(), std::u16string(u"Arial")));
        SetFillPattern(pick(row->GetFillPattern(), column->GetFillPattern(), std::uint8_t{0}));
        SetNumberFormatIndex(pick(row->GetNumberFormatIndex(), column->GetNumberFormatIndex(), 0));
        SetHAlignment(pick(row->GetHAlignment(), column->GetHAlignment(), std::uint8_t{0}));
        SetVAlignment(pick(row->GetVAlignment(), column->GetVAlignment(), std::uint8_t{2}));
        SetRotation(pick(row->GetRotation(), column->GetRotation(), std::uint8_t{0}));
        SetIndent(pick(row->GetIndent(), column->GetIndent(), std::uint8_t{0}));
        SetFontUnderlineKind(pick(row->GetFontUnderlineKind(), column->GetFontUnderlineKind(), std::uint8_t{0}));
        SetFontScript(pick(row->GetFontScript(), column->GetFontScript(), std::uint8_t{0}));
        // The on/off attributes have no winner: each is on when the row or the column has it on.
        SetWrapText(row->GetWrapText() || column->GetWrapText());
        SetFontBold(row->GetFontBold() || column->GetFontBold());
        SetFontItalic(row->GetFontItalic() || column->GetFontItalic());
        SetFontUnderline(row->GetFontUnderline() || column->GetFontUnderline());
        SetFontStrikeOut(row->GetFontStrikeOut() || column->GetFontStrikeOut());
    }
    cells.SetSuspended(wasSuspended);
}

void TCell::SetValue(const TCellValue& value) {
    // Both checks come before any change, so a refused value leaves the cell as it was.
    if (!IsCellValueKind(value)) throw EXLSError(xeInvalidCellValue);
    if (value.IsString() && StringLength(value) > kMaxStringLength) throw EXLSError(xeInvalidCellValue);
    // A date put into a cell with number format index 0 gets the date format. A cell that already
    // has another format, or already holds a date, keeps its format.
    if (value.VarType() == varDate && data_.Value.VarType() != varDate && GetNumberFormatIndex() == 0) {
        SetNumberFormatIndex(kDateFormatIndex);
    }
    if (data_.Value.IsEmpty() || !(data_.Value == value)) {
        // Runs belong to the characters of the old text, a serial to the old date.
        if (data_.Extras && !(data_.Value == value)) {
            ChangeExtras([](TCellExtras& x) {
                if (!x.RichFormat.empty()) {
                    x.RichFormat.clear();
                    x.KeptRuns.reset();
                }
                x.DateSerial.reset();
            });
        }
        data_.Value = value;
    }
    // Reported even when the value is equal, because this call is also what stores a pending cell.
    Owner().ItemChanged(*this);
}

void TCell::SetFormula(std::string_view text) {
    // The same text keeps what was read for it; another text (or none) drops it.
    if (GetFormula() == text && (!text.empty() || !HasFormula())) return;
    ChangeExtras([&](TCellExtras& x) {
        x.Formula = text;
        x.FormulaTokens.reset();
        x.FormulaWide.clear();
        x.ArrayRecord.clear();
        x.TableRecord.clear();
    });
    Owner().ItemChanged(*this);
}

// Keeps the narrow form and adds the wide one only when converting back does not give the same
// text, that is, when the code page lacks some of its characters.
void TCell::SetFormulaWide(std::u16string_view text) {
    const std::string narrow = RawUtf16ToAnsi(WideToRawBytes(text));
    const bool lossy = AnsiToWideCP(narrow) != text;
    if (GetFormula() == narrow && GetFormulaWide() == text) return;  // kept tokens stay with their text
    // Clears the old tokens, the array and table records and the old wide text, none of which the
    // block below resets.
    SetFormula(std::string());
    ChangeExtras([&](TCellExtras& x) {
        x.Formula = narrow;
        if (lossy) x.FormulaWide = text;
    });
    Owner().ItemChanged(*this);
}

std::u16string TCell::GetFormulaWide() const { return data_.Extras ? data_.Extras->FormulaText16() : std::u16string(); }

// Replaces text, tokens and records in one step, so that parts of two formulas never mix. There is
// no early return for equal text, because the tokens may differ all the same.
void TCell::SetKeptFormula(std::string_view text, std::u16string_view wide, const TKeptFormula& kept,
                           std::string_view arrayRecord, std::string_view tableRecord) {
    ChangeExtras([&](TCellExtras& x) {
        x.Formula = text;
        // The token record is present even if both its strings are empty, so the extras do not
        // count as empty and the formula is not dropped.
        x.FormulaTokens = TFormulaTokens{kept.Tokens, kept.Extra};
        x.FormulaWide = wide;
        x.ArrayRecord = arrayRecord;
        x.TableRecord = tableRecord;
    });
    Owner().ItemChanged(*this);
}

TKeptFormula TCell::GetKeptFormula() const { return data_.Extras ? data_.Extras->KeptFormula() : TKeptFormula(); }

std::string TCell::GetArrayRecord() const { return data_.Extras ? data_.Extras->ArrayRecord : std::string(); }

std::string TCell::GetTableRecord() const { return data_.Extras ? data_.Extras->TableRecord : std::string(); }

bool TCell::HasFormula() const { return data_.Extras && data_.Extras->HasFormula(); }

bool TCell::FormulaUnreadable() const { return GetFormula().empty() && HasFormula(); }

std::string TCell::GetFormula() const { return data_.Extras ? data_.Extras->Formula : std::string(); }

// Setting a link also makes the font blue and underlined. A cell without a value gets the target
// as its text; an existing value is left alone.
void TCell::SetHyperlink(const std::u16string& target) {
    if (target == GetHyperlink()) return;
    ChangeExtras([&](TCellExtras& x) { x.Hyperlink = target; });
    SetFontColorIndex(kBlueFont);
    SetFontUnderline(true);
    if (data_.Value.IsEmpty()) SetValue(TCellValue(target));
    Owner().ItemChanged(*this);
}

std::u16string TCell::GetHyperlink() const { return data_.Extras ? data_.Extras->Hyperlink : std::u16string(); }

// Does not report a change to the owner, so on its own it leaves a pending cell pending.
void TCell::SetHyperlinkKind(std::uint8_t kind) {
    ChangeExtras([&](TCellExtras& x) { x.HyperlinkKind = kind; });
}

std::uint8_t TCell::GetHyperlinkKind() const {
    // A kind that was never set reads as 0, the same as one set to 0.
    return data_.Extras ? data_.Extras->HyperlinkKind.value_or(0) : 0;
}

void TCell::SetRichFormat(std::string_view descriptors) {
    if (GetRichFormat() == descriptors) return;
    // Runs kept from a file belong to the descriptors made of them.
    ChangeExtras([&](TCellExtras& x) {
        x.RichFormat = descriptors;
        x.KeptRuns.reset();
    });
    Owner().ItemChanged(*this);
}

std::string TCell::GetRichFormat() const { return data_.Extras ? data_.Extras->RichFormat : std::string(); }

void TCell::SetKeptRichFormat(std::string_view descriptors, const TKeptRuns& kept) {
    ChangeExtras([&](TCellExtras& x) {
        x.RichFormat = descriptors;
        // Runs are held only together with descriptors. SetValue relies on this: it drops the runs
        // only when it finds descriptors to clear.
        if (!descriptors.empty() && !kept.Empty())
            x.KeptRuns = kept;
        else
            x.KeptRuns.reset();
    });
    Owner().ItemChanged(*this);
}

TKeptRuns TCell::GetKeptRuns() const {
    return data_.Extras && data_.Extras->KeptRuns ? *data_.Extras->KeptRuns : TKeptRuns();
}

// The serial is noted after SetValue, which discards any serial from before. It is kept because
// turning the date back into a serial could round differently from the number that was read.
void TCell::SetDateFromFile(double serial, bool date1904) {
    SetValue(TCellValue::Date(DateSerialToDate(serial, date1904)));
    ChangeExtras([&](TCellExtras& x) { x.DateSerial = TFileSerial{serial, date1904}; });
}

// Gives back the number the date was read from. On false, serial is left untouched and the caller
// has to work from the value; this includes a request for the other date system.
bool TCell::FileSerial(bool date1904, double& serial) const {
    if (!data_.Extras || !data_.Extras->DateSerial || data_.Value.VarType() != varDate) return false;
    const TFileSerial read = *data_.Extras->DateSerial;
    if (read.Date1904 != date1904) return false;
    // Only while the value is still the date that serial was read as.
    if (std::bit_cast<std::uint64_t>(DateSerialToDate(read.Serial, date1904)) !=
        std::bit_cast<std::uint64_t>(data_.Value.AsDouble()))
        return false;
    serial = read.Serial;
    return true;
}

// Copies value, extras and look, but not the position. The extras are duplicated, so later changes
// to one cell do not show in the other. A null source changes nothing.
void TCell::AssignFrom(const TCell* source) {
    if (source == nullptr) return;
    data_.Value = source->data_.Value;
    data_.Extras = source->data_.Extras ? std::make_unique<TCellExtras>(*source->data_.Extras) : nullptr;
    TCells& cells = Cells();
    const bool wasSuspended = cells.Suspended();
    cells.SetSuspended(true);  // the look alone must not store the cell
    SetXFKey(source->XFIndex());
    cells.SetSuspended(wasSuspended);
    // A copy of a pending cell does not store this one either.
    if (source->Stored()) Owner().ItemChanged(*this);
}

// Takes over the content of a packed entry. Such an entry has no extras, so those of the previous
// content are dropped; the caller adds a file serial afterwards if there is one.
void TCell::AssignEntry(TCellValue value, int xfIndex) {
    data_.Value = std::move(value);
    data_.Extras.reset();
    TCells& cells = Cells();
    const bool wasSuspended = cells.Suspended();
    cells.SetSuspended(true);  // the look alone must not store the cell
    SetXFKey(xfIndex);
    cells.SetSuspended(wasSuspended);
    Owner().ItemChanged(*this);
}

// ---- TCells ----------------------------------------------------------------

TCells::TCells(TSheet* sheet, TFormattingContext& context, TRowColumnLook& look)
    : TCustomXLSItems(sheet, context, std::make_unique<TCellIndex>()),
      index_(static_cast<TCellIndex&>(List().Index())),
      look_(look) {
    // Bit-fields are laid out as the compiler likes: an entry's words must give its fields. Checked where
    // the compiler can cast bit-fields at compile time (clang 14, which builds the fuzz targets, cannot;
    // both compilers follow the same x86-64 layout).
#if !defined(__clang__)
    constexpr Entry probe(1, 2, kMaxEntryXF, kItem, 3);
    // A field that overlapped another or was too narrow for its value would not read back the
    // same, and the build stops here.
    static_assert(probe.Row == 1 && probe.Col == 2 && probe.XF == kMaxEntryXF && probe.Kind == kItem &&
                  probe.Payload == 3);
#endif
}

TCells::~TCells() {
    // Handles to the items go stale, as with any collection's items.
    for (std::shared_ptr<TCell>& cell : items_) {
        // Slots of removed cells that have not been reused are null.
        if (cell) Detach(*cell);
        cell.reset();
    }
}

int TCells::IndexOf(std::uint16_t row, std::uint16_t col) const { return index_.Find(row, col); }

// The inverse of FromKey: four bytes, row before column, low byte first.
std::string TCells::MakeKey(std::uint16_t row, std::uint16_t col) {
    std::string key(4, '\0');
    key[0] = static_cast<char>(row & 0xFF);
    key[1] = static_cast<char>(row >> 8);
    key[2] = static_cast<char>(col & 0xFF);
    key[3] = static_cast<char>(col >> 8);
    return key;
}

std::string TCells::GetItemKey(const TCustomXLSItem& item) const {
    const auto& cell = static_cast<const TCell&>(item);
    return MakeKey(cell.Row(), cell.Col());
}

// Rebuilds the full value from a packed entry. An entry that holds an item falls into the default
// branch and gives an empty value, so callers test for kItem first.
TCellValue TCells::EntryValue(const Entry& entry) const {
    switch (entry.Kind) {
    case kNumber: return TCellValue(std::bit_cast<double>(entry.Payload));
    case kDate: return TCellValue::Date(std::bit_cast<double>(entry.Payload));
    case kSerial1900: case kSerial1904:
        // The entry keeps the serial and not the date, so the conversion runs on each read.
        return TCellValue::Date(DateSerialToDate(std::bit_cast<double>(entry.Payload), entry.Kind == kSerial1904));
    case kBoolean: return TCellValue(entry.Payload != 0);
    case kError: return TCellValue::Error(static_cast<std::uint8_t>(entry.Payload));
    // Negative numbers were widened to 64 bits when stored, so the cast back to signed restores
    // them: -1 is held as all one bits and comes out as -1.
    case kInteger: return TCellValue(static_cast<int>(static_cast<std::int64_t>(entry.Payload)));
    case kText: return TCellValue(Context().Texts.Text(entry.Payload));
    case kOleText: return TCellValue::OleStr(Context().Texts.Text(entry.Payload));
    default: return TCellValue();
    }
}

// Once an entry holds an item, the look lives in the item and the entry's own XF is no longer kept
// up to date.
int TCells::XFIndexAt(int index) const {
    const Entry& e = EntryAt(index);
    return e.Kind == kItem ? items_[e.Payload]->XFIndex() : static_cast<int>(e.XF);
}

// The reference points either into the item or at scratch, so the caller must keep scratch alive
// and unchanged for as long as it uses the result.
const TCellValue& TCells::ValueAt(int index, TCellValue& scratch) const {
    const Entry& e = EntryAt(index);
    if (e.Kind == kItem) return items_[e.Payload]->Value();
    scratch = EntryValue(e);
    return scratch;
}

double TCells::OtherNumberAt(const Entry& e) const {
    switch (e.Kind) {
    case kNumber: case kDate: return std::bit_cast<double>(e.Payload);
    case kSerial1900: case kSerial1904: return DateSerialToDate(std::bit_cast<double>(e.Payload), e.Kind == kSerial1904);
    case kBoolean: return e.Payload != 0 ? 1 : 0;
    case kInteger: return static_cast<double>(static_cast<std::int64_t>(e.Payload));
    case kItem: return items_[e.Payload]->Value().AsDouble();
    // Texts, errors and empty entries count as 0.
    default: return 0;
    }
}

// Null for a packed entry, which has no extras. Asking does not turn the entry into an item.
const TCellExtras* TCells::ExtrasAt(int index) const {
    const Entry& e = EntryAt(index);
    return e.Kind == kItem ? items_[e.Payload]->Extras() : nullptr;
}

bool TCells::FileSerialAt(int index, bool date1904, double& serial) const {
    const Entry& e = EntryAt(index);
    if (e.Kind == kItem) return items_[e.Payload]->FileSerial(date1904, serial);
    // A serial is given back only for the date system it was read in, the same rule as in
    // TCell::FileSerial.
    if (!IsSerial(e.Kind) || (e.Kind == kSerial1904) != date1904) return false;
    serial = std::bit_cast<double>(e.Payload);
    return true;
}

// Returns the slot that the entry stores as its payload. Slots are never renumbered, so those of
// removed cells are reused instead of being closed up.
std::uint64_t TCells::Keep(std::shared_ptr<TCell> cell) {
    if (!freeSlots_.empty()) {
        const std::uint64_t slot = freeSlots_.back();
        items_[slot] = std::move(cell);
        freeSlots_.pop_back();
        return slot;
    }
    if (items_.size() == items_.capacity()) items_.reserve(GrownCapacity(items_.capacity(), sizeof(items_[0])));
    items_.push_back(std::move(cell));
    return items_.size() - 1;
}

// Turns a packed entry into a cell object in its place, so the item number and the index stay
// valid. Later calls return the same object.
TCell& TCells::At(int index) {
    Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.Kind == kItem) return *items_[e.Payload];
    auto cell = std::allocate_shared<TCell>(TPoolAllocator<TCell>(pool_.get()), *this, Context(), e.Col, e.Row,
                                            EntryValue(e), TCell::TAdoptKey());
    Adopt(*cell, static_cast<int>(e.XF));
    // The object carries on the serial of the entry, so that FileSerial gives the same answer
    // before and after the change.
    if (IsSerial(e.Kind))
        cell->ChangeExtras(
            [&](TCellExtras& x) { x.DateSerial = TFileSerial{std::bit_cast<double>(e.Payload), e.Kind == kSerial1904}; });
    TCell& item = *cell;
    // The payload is overwritten last, as value and serial were read from it above. If building
    // the object fails, the entry is still a complete packed one.
    e.Payload = Keep(std::move(cell));
    e.Kind = kItem;
    return item;
}

TItemRef<TCell> TCells::Handle(int index) {
    // Makes sure the payload is a slot number before it is used as one below.
    At(index);
    return TItemRef<TCell>(items_[entries_[static_cast<std::size_t>(index)].Payload]);
}

TItemRef<TCell> TCells::GetItem(int index) {
    EntryAt(index);  // index check
    return Handle(index);
}

int TCells::IndexOfPosition(std::uint16_t row, std::uint16_t col) { return IndexOf(row, col); }

int TCells::IndexOfItem(const TCustomXLSItem& item) {
    const auto& cell = static_cast<const TCell&>(item);
    return IndexOf(cell.Row(), cell.Col());
}

// Returns null when nothing is stored at the position. A hit becomes a cell object, so code that
// only reads is cheaper with ValueAt or XFIndexAt.
TCell* TCells::FindStored(int row, int col) {
    // A column beyond 16 bits would wrap in the cast below, 65536 to 0, and find a different cell.
    if (col < 0 || col > 0xFFFF) return nullptr;
    const int index = IndexOfPosition(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
    return index < 0 ? nullptr : &At(index);
}

TItemRef<TCell> TCells::FindCell(int row, int col) {
    if (col < 0 || col > 0xFFFF) return {};
    const int index = IndexOf(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
    return index < 0 ? TItemRef<TCell>() : Handle(index);
}

// GetCell found no stored cell at the position, or the column is outside
// the sheet.
TItemRef<TCell> TCells::NewPendingCell(int row, int col) {
    if (!IsValidColIndex(col)) throw EXLSError(xeInvalidRowOrColumn);
    const auto r = static_cast<std::uint16_t>(row);
    const auto c = static_cast<std::uint16_t>(col);
    // The new cell has no entry yet and is not counted. ItemChanged stores it at its first change,
    // so merely asking for an empty position adds nothing to the sheet.
    return FoundOrMakePending<TCell>(-1, [&] {
        return std::allocate_shared<TCell>(TPoolAllocator<TCell>(pool_.get()), *this, Context(), c, r);
    });
}

// Moves a pending cell into the sheet at its first change. Cells already stored need nothing, and
// while storing is suspended a change to the look alone leaves the cell pending.
void TCells::ItemChanged(TCustomXLSItem& item) {
    if (Suspended() || item.Stored()) return;
    ItemPtr& pending = PendingItem(item);
    auto& cell = static_cast<TCell&>(item);
    // Room first, so that a failure leaves the cell pending and nothing half stored.
    if (entries_.size() == entries_.capacity()) Grow();
    // The number the new entry will have, since it goes at the end.
    const int index = Count();
    index_.Insert(cell.Row(), cell.Col(), index);
    std::uint64_t slot = 0;
    try {
        slot = Keep(std::static_pointer_cast<TCell>(pending));
    } catch (...) {
        // Without this the index would point at an entry that was never added.
        index_.Erase(cell.Row(), cell.Col(), index);
        throw;
    }
    // Cannot reallocate, as room was made above. The XF of 0 is only a filler, because the item
    // carries the look.
    entries_.emplace_back(cell.Row(), cell.Col(), 0, kItem, slot);
    pending.reset();
    MarkStored(item);
}

// Stores a value from a file as a packed entry. False means it does not fit one, for its position,
// look or kind, or that the position is taken; nothing has been changed then and the caller must
// find another way.
bool TCells::AppendRead(std::uint16_t row, std::uint16_t col, const TCellValue& value, int xfIndex) {
    if (col > 255 || xfIndex < 0 || xfIndex > kMaxEntryXF || IndexOf(row, col) >= 0) return false;
    std::uint8_t kind = kEmpty;
    std::uint64_t payload = 0;
    const auto& d = value.Data();
    switch (value.VarType()) {
    // An empty value is allowed here, unlike in SetValue: the entry then holds just a look.
    case varEmpty:
        break;
    case varDouble: case varDate:
        if (!std::holds_alternative<double>(d) || !std::isfinite(std::get<double>(d))) return false;
        kind = value.VarType() == varDate ? kDate : kNumber;
        payload = std::bit_cast<std::uint64_t>(std::get<double>(d));
        break;
    case varBoolean:
        if (!std::holds_alternative<bool>(d)) return false;
        kind = kBoolean;
        payload = std::get<bool>(d) ? 1 : 0;
        break;
    case varError:
        if (!IsCellValueKind(value)) return false;
        kind = kError;
        payload = value.ErrorCode();
        break;
    case varUString: case varOleStr:
        // EntryOf checks the text and chooses the kind. Its payload of 0 is replaced by the number
        // from Intern, so a refused text never enters the table.
        if (!EntryOf(value, kind, payload)) return false;
        payload = Intern(value);
        break;
    default:
        return false;  // 8-bit text and the other kinds live in an item
    }
    Append(row, col, kind, payload, xfIndex);
    return true;
}

std::uint64_t TCells::Intern(const TCellValue& text) {
    return Context().Texts.Intern(std::get<std::u16string>(text.Data()));
}

// Decides whether a value fits a packed entry and in which form. Dates are refused, so they go
// through TCell::SetValue, which may have to set a date format.
bool TCells::EntryOf(const TCellValue& value, std::uint8_t& kind, std::uint64_t& payload) {
    if (!IsCellValueKind(value)) return false;
    const auto& d = value.Data();
    switch (value.VarType()) {
    case varDouble:
        kind = kNumber;
        payload = std::bit_cast<std::uint64_t>(std::get<double>(d));
        return true;
    case varInteger: {
        const std::int64_t v = std::get<std::int64_t>(d);
        // EntryValue hands the number back as an int, so 3000000000, for example, would be cut and
        // is left to an item.
        if (v < INT32_MIN || v > INT32_MAX) return false;
        kind = kInteger;
        payload = static_cast<std::uint64_t>(v);
        return true;
    }
    case varBoolean:
        kind = kBoolean;
        payload = std::get<bool>(d) ? 1 : 0;
        return true;
    case varError:
        kind = kError;
        payload = value.ErrorCode();
        return true;
    case varUString: case varOleStr:
        // A text too long for a cell is refused by the item's SetValue.
        if (StringLength(value) > kMaxStringLength) return false;
        kind = value.VarType() == varOleStr ? kOleText : kText;
        payload = 0;  // the number comes from Intern
        return true;
    default:
        return false;
    }
}

// Tries the cheap ways first: overwrite a packed entry, or append a new one. Whatever fits neither
// goes through a cell object, which also raises the error for an invalid value.
void TCells::SetValue(int row, int col, const TCellValue& value) {
    std::uint8_t kind = kEmpty;
    std::uint64_t payload = 0;
    if (col >= 0 && col <= 255 && EntryOf(value, kind, payload)) {
        const auto r = static_cast<std::uint16_t>(row);
        const auto c = static_cast<std::uint16_t>(col);
        const int index = IndexOf(r, c);
        if (index >= 0) {
            Entry& e = entries_[static_cast<std::size_t>(index)];
            if (e.Kind != kItem) {
                if (IsText(kind)) payload = Intern(value);
                // Only kind and payload change, so the cell keeps its look.
                e.Kind = kind;
                e.Payload = payload;
                return;
            }
        } else if (Context().XFs.DefaultIndex() <= kMaxEntryXF &&
                   (Context().LoadState == kLoadStateReading || (!look_.StoredRow(r) && !look_.StoredColumn(c)))) {
            // A new cell that takes no look of its row or column has the default one.
            if (IsText(kind)) payload = Intern(value);
            Append(r, c, kind, payload, Context().XFs.DefaultIndex());
            return;
        }
    }
    GetCell(row, col)->SetValue(value);
}

// Changes the look of a packed entry without making an object. True means the change is settled,
// even if there was nothing to change; false means the caller has to go through the item.
template <class Change>
bool TCells::ChangeEntryLook(int index, Change change) {
    Entry& e = entries_[static_cast<std::size_t>(index)];
    TVirtualXFTable& xfs = Context().XFs;
    // A changed image may be appended: its index must still fit an entry.
    if (e.Kind == kItem || xfs.Count() >= kMaxEntryXF) return false;
    // LoadCurrent makes a working image that StoreCurrent then stores, so the change must not load
    // another look in between.
    if (!change(xfs.LoadCurrent(static_cast<int>(e.XF)))) return true;
    e.XF = static_cast<std::uint32_t>(xfs.StoreCurrent());
    return true;
}

void TCells::SetBorder(int row, int col, std::uint8_t side, std::uint8_t colorIndex, std::uint8_t style) {
    if (col >= 0 && col <= 255) {
        const int index = IndexOf(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
        // The two setters' steps; each stores its image even when nothing changed, as the item's setters do.
        const auto colour = [&](TXFImage& x) {
            SetBorderSides(x.BorderColor, side, colorIndex);
            return true;
        };
        const auto line = [&](TXFImage& x) {
            SetBorderSides(x.BorderStyle, side, style);
            return true;
        };
        // If the first step is refused, nothing has been changed and the item path below does
        // both. If only the second is refused, the colour is already in and just the style goes
        // through the item.
        if (index >= 0 && ChangeEntryLook(index, colour)) {
            if (!ChangeEntryLook(index, line))
                At(index).SetBorderStyle(side, style);  // the look table outgrew entries in between
            return;
        }
    }
    // One reference is held across both setters, so that they act on the same cell.
    const std::shared_ptr<TCell> cell = GetCell(row, col).Lock();
    cell->SetBorderColorIndex(side, colorIndex);
    cell->SetBorderStyle(side, style);
}

void TCells::SetMerged(int row, int col, bool merged) {
    if (col >= 0 && col <= 255) {
        const int index = IndexOf(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
        // As the item's setter: an unchanged mark stores nothing.
        const auto mark = [merged](TXFImage& x) {
            if (x.Merged == merged) return false;
            x.Merged = merged;
            return true;
        };
        if (index >= 0 && ChangeEntryLook(index, mark)) return;
    }
    // Reached when no cell is stored, or when the entry holds an item or the look table has no
    // room left for entries.
    GetCell(row, col)->SetMerged(merged);
}

// Takes kind and payload as they are; just the position is checked. The payload of a text must
// already be a number from this workbook's text table, as EntryValue looks it up there.
bool TCells::AppendReadElsewhere(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint64_t payload,
                                 int xfIndex) {
    if (IndexOf(row, col) >= 0) return false;
    Append(row, col, kind, payload, xfIndex);
    return true;
}

void TCells::Grow() { entries_.reserve(GrownCapacity(entries_.capacity(), sizeof(Entry))); }

void TCells::Reserve(std::size_t rows, std::size_t cells) {
    index_.ReserveRows(rows);
    entries_.reserve(entries_.size() + cells);
}

void TCells::ReserveToFill(std::size_t cells) {
    entries_.reserve(entries_.size() + cells);
    // The address is taken after reserve, which may move the array. The range is the unused room
    // behind the last entry.
    plat::PrefaultPages(entries_.data() + entries_.size(), cells * sizeof(Entry));
}

// Item numbers above the removed one drop by one, so indexes a caller still holds must be looked
// up again. Slots in items_ do not shift; the freed one is put aside for Keep.
void TCells::RemoveAt(int index) {
    // A copy, because erasing moves the next entry into this place.
    const Entry e = entries_[static_cast<std::size_t>(index)];
    index_.Erase(e.Row, e.Col, index);
    index_.RemovedAt(index);
    entries_.erase(entries_.begin() + index);
    if (e.Kind == kItem) {
        std::shared_ptr<TCell> cell = std::move(items_[e.Payload]);
        freeSlots_.push_back(e.Payload);
        Detach(*cell);
    }
}

// Copies by the cheapest way: item to cell, entry to new or packed entry, or entry into an
// existing item. Source and target may be the same sheet.
void TCells::CopyCell(TCells& sourceCells, int from, int row, int col) {
    // Copied by value, since Append can move the array that a reference would point into.
    const Entry source = sourceCells.entries_[static_cast<std::size_t>(from)];
    if (source.Kind == kItem) {
        // Refers to the cell object and not to its slot, because GetCell may let items_ grow on
        // the same sheet.
        TCell& cell = *sourceCells.items_[source.Payload];
        GetCell(row, col)->AssignFrom(&cell);
        return;
    }
    // A text number names the text in the source's workbook: another workbook's text is taken into this one's.
    std::uint64_t payload = source.Payload;
    if (IsText(source.Kind) && &sourceCells.Context() != &Context())
        payload = Context().Texts.Intern(sourceCells.Context().Texts.Text(source.Payload));
    const int to = IndexOf(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
    if (to < 0) {
        if (!IsValidColIndex(col)) throw EXLSError(xeInvalidRowOrColumn);
        Append(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col), source.Kind, payload,
               static_cast<int>(source.XF));
        return;
    }
    Entry& target = entries_[static_cast<std::size_t>(to)];
    if (target.Kind != kItem) {
        target.Kind = source.Kind;
        target.Payload = payload;
        target.XF = source.XF;
        return;
    }
    TCell& item = *items_[target.Payload];
    item.AssignEntry(sourceCells.EntryValue(source), static_cast<int>(source.XF));
    // AssignEntry has dropped the extras and set only the converted date, so the serial is put
    // back here.
    if (IsSerial(source.Kind))
        item.SetDateFromFile(std::bit_cast<double>(source.Payload), source.Kind == kSerial1904);
}

void TCells::DeleteCell(TCell& cell) {
    // A pending cell has no entry, so there is nothing to take out.
    if (!cell.Stored()) return;
    const int index = IndexOf(cell.Row(), cell.Col());
    if (index >= 0) RemoveAt(index);
}

// Changes the position of a cell and keeps its item number. The target is not checked, so the
// caller has to make sure that no other cell stays there.
void TCells::RekeyCell(int index, std::uint16_t row, std::uint16_t col) {
    EntryAt(index);  // index check
    Entry& e = entries_[static_cast<std::size_t>(index)];
    // Has to come before the fields change, because the index finds the entry by its old position.
    index_.Erase(e.Row, e.Col, index);
    e.Row = row;
    e.Col = col;
    if (e.Kind == kItem) {
        // An item holds its own copy of the position, which must agree with the entry's.
        TCell& cell = *items_[e.Payload];
        cell.data_.Row = row;
        cell.data_.Col = col;
    }
    index_.Insert(row, col, index);
}

// Moves or copies a block of cells. Returns false when the block is empty or the destination
// equals its start; as this is tested after clamping, a destination clamped back onto the start
// counts too.
bool TCells::MoveCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2, int destRow,
                       int destCol, bool move) {
    destRow = ClampDestination(destRow, 65536);
    destCol = ClampDestination(destCol, 256);
    if (col1 > col2 || row1 > row2 || (row1 == destRow && col1 == destCol)) return false;
    const int dr = destRow - row1;
    const int dc = destCol - col1;
    auto inBlock = [&](int r, int c) { return r >= row1 && r <= row2 && c >= col1 && c <= col2; };
    auto validTarget = [&](int r, int c) { return IsValidRowIndex(r + dr) && IsValidColIndex(c + dc); };

    if (move) {
        // What stands in the destination block outside the source, and what
        // would leave the sheet, is removed before anything is re-keyed, so no
        // two cells ever share a key.
        std::vector<std::pair<std::uint16_t, std::uint16_t>> doomed;
        // The cells are only listed in this pass, since removing one would shift the entries still
        // to be visited. When rows 0 and 1 move down by one, row 2 is listed, while row 1 lies in
        // the block and moves on itself.
        for (const Entry& e : entries_) {
            const int r = e.Row, c = e.Col;
            if (inBlock(r, c)) {
                if (!validTarget(r, c)) doomed.emplace_back(e.Row, e.Col);
            } else if (inBlock(r - dr, c - dc)) {
                doomed.emplace_back(e.Row, e.Col);
            }
        }
        // Positions are still distinct here: nothing has moved yet.
        for (const auto& [r, c] : doomed) {
            // Looked up anew each time, because earlier removals have shifted the numbers.
            const int index = IndexOf(r, c);
            if (index >= 0) RemoveAt(index);
        }
        // Item numbers stay put, so each cell is moved once, even if it lands inside the block
        // again. With an overlap it may briefly share a position with a cell still to move; the
        // index tells them apart by item number.
        for (int i = 0; i < Count(); ++i) {
            const Entry& e = entries_[static_cast<std::size_t>(i)];
            if (inBlock(e.Row, e.Col))
                RekeyCell(i, static_cast<std::uint16_t>(e.Row + dr), static_cast<std::uint16_t>(e.Col + dc));
        }
        return true;
    }
    // In an overlapping copy a target can itself be a source, which must be copied before it is
    // overwritten. For rows 0 to 2 copied down by one, row 2 goes first, then 1, then 0. The count
    // is taken before any copy is made, so appended cells are not copied again.
    CopyChains(
        Count(), [&](int i) { return inBlock(RowAt(i), ColAt(i)); },
        [&](int i) {
            // Names the source cell standing on this one's target. The chain ends with -1 when the
            // target lies outside the block or is empty.
            const int tr = RowAt(i) + dr, tc = ColAt(i) + dc;
            if (!inBlock(tr, tc)) return -1;
            return IndexOfPosition(static_cast<std::uint16_t>(tr), static_cast<std::uint16_t>(tc));
        },
        [&](int last) {
            // Only the last cell of a chain can leave the sheet, and it is then left out; the
            // others have their target inside the block. Empty source positions copy nothing, so
            // what stands at their target remains.
            if (validTarget(RowAt(last), ColAt(last))) CopyCell(*this, last, RowAt(last) + dr, ColAt(last) + dc);
        },
        [&](int from, int) { CopyCell(*this, from, RowAt(from) + dr, ColAt(from) + dc); }, [](int) {});
    return true;
}

}  // namespace xls

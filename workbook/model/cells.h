// The cells of a sheet: the cell item with its value and extras,
// and the collection that finds or lazily creates a cell by position and moves
// or copies blocks of cells. What a cell needs of its row and column it reaches
// through TRowColumnLook, which the sheet provides.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/common/block_pool.h"
#include "workbook/formulas/tokens.h"
#include "workbook/model/cell_index.h"
#include "workbook/model/cell_value.h"
#include "workbook/model/items.h"
#include "workbook/model/rich_text.h"

namespace xls {

class TCells;

// The stored row and column items a new cell takes its look from; nullptr
// where the row or column has none.
class TRowColumnLook {
public:
    virtual std::shared_ptr<const TCustomXLSItem> StoredRow(std::uint16_t row) = 0;
    virtual std::shared_ptr<const TCustomXLSItem> StoredColumn(std::uint16_t col) = 0;

protected:
    ~TRowColumnLook() = default;
};

// The tokens of a formula as read, and the data that follows them in its
// record (array constants, for instance).
struct TFormulaTokens {
    std::string Tokens;
    std::string Extra;
    bool operator==(const TFormulaTokens&) const = default;
};

// The date serial a date was read with, in the date system of its file.
struct TFileSerial {
    double Serial = 0;
    bool Date1904 = false;
    bool operator==(const TFileSerial&) const = default;
};

// What a cell may hold besides its value and look: a formula, a hyperlink,
// rich-text runs, and what was read from a file so that an untouched cell is
// written back as it was. An empty text is no value; the other fields are
// absent until set. The reader and the writer read it through
// TCells::ExtrasAt, the cell's setters keep it consistent.
struct TCellExtras {
    std::string Formula;                          // in the library code page
    std::u16string FormulaWide;                   // only where the code page lacks characters of the text
    std::optional<TFormulaTokens> FormulaTokens;  // written back while the text stays
    std::string ArrayRecord;                      // ARRAY record body of an array formula's first cell
    std::string TableRecord;                      // TABLE record body of a data table's first cell
    std::u16string Hyperlink;                     // the target
    std::optional<std::uint8_t> HyperlinkKind;
    std::string RichFormat;                       // run descriptors of the string value (rich_text.h)
    std::optional<TKeptRuns> KeptRuns;            // the runs the descriptors were made of, as read
    std::optional<TFileSerial> DateSerial;

    // A formula as text or as kept tokens.
    bool HasFormula() const { return !Formula.empty() || FormulaTokens.has_value(); }
    // The formula as UTF-16: the wide text where there is one, else the text
    // converted with the library code page.
    std::u16string FormulaText16() const;
    // The kept tokens with the formula's text; empty without kept tokens.
    TKeptFormula KeptFormula() const;
    bool Empty() const;
    bool operator==(const TCellExtras&) const = default;
};

// Value, extras and position of a cell. Most cells have no extras, so they
// are kept apart and a sheet's many plain cells stay small.
struct TCellData {
    // Row and column fill the value's tail padding: a sheet has very many cells.
    [[no_unique_address]] TCellValue Value;
    std::uint16_t Row = 0;
    std::uint16_t Col = 0;
    std::unique_ptr<TCellExtras> Extras;  // null when empty
};

class TCell : public TCustomXLSItem {
public:
    // Lets TCells alone build the item of a cell it holds in compact form.
    class TAdoptKey {
        friend class TCells;
        TAdoptKey() = default;
    };

    // A new cell takes the look of its row and column unless a file is being
    // read.
    TCell(TCells& owner, TFormattingContext& context, std::uint16_t col, std::uint16_t row);
    // The item of a cell the collection already holds: value and look come
    // from there.
    TCell(TCells& owner, TFormattingContext& context, std::uint16_t col, std::uint16_t row, TCellValue value,
          TAdoptKey);

    std::uint16_t Row() const { return data_.Row; }
    std::uint16_t Col() const { return data_.Col; }
    const TCellValue& Value() const { return data_.Value; }
    // Null when the cell has none.
    const TCellExtras* Extras() const { return data_.Extras.get(); }

    // Raises EXLSError 3 for a kind a cell cannot hold, an infinite or NaN
    // number, or a string of more than 65535 characters; the cell is then
    // unchanged.
    void SetValue(const TCellValue& value);

    // The formula's text in the library code page; a text other than the one
    // read drops the tokens kept from the file.
    void SetFormula(std::string_view text);
    std::string GetFormula() const;
    // The same in UTF-16: characters the code page lacks are kept.
    void SetFormulaWide(std::u16string_view text);
    std::u16string GetFormulaWide() const;
    // A formula as read: its text (empty when it cannot be shown as text), the
    // UTF-16 text where the code page lacks characters, the tokens that are
    // written back while the text stays, for the first cell of an array
    // formula its ARRAY record, and for the first cell of a data table (a
    // what-if table, whose cells' tokens point at that cell) its TABLE record.
    void SetKeptFormula(std::string_view text, std::u16string_view wide, const TKeptFormula& kept,
                        std::string_view arrayRecord, std::string_view tableRecord = {});
    TKeptFormula GetKeptFormula() const;
    std::string GetArrayRecord() const;
    std::string GetTableRecord() const;
    // A formula as text or as kept tokens.
    bool HasFormula() const;
    // A formula read from a file that could not be shown as text: it is kept
    // and saved as it was.
    bool FormulaUnreadable() const;
    // Target as UTF-16; the cell turns blue and underlined and shows the target
    // when it has no value.
    void SetHyperlink(const std::u16string& target);
    std::u16string GetHyperlink() const;
    // Does not store the cell by itself.
    void SetHyperlinkKind(std::uint8_t kind);
    std::uint8_t GetHyperlinkKind() const;
    // Run descriptors of the string value (see rich_text.h); they belong to
    // its characters, so a new value drops them.
    void SetRichFormat(std::string_view descriptors);
    std::string GetRichFormat() const;
    // Descriptors made from runs read from a file, and those runs: they stay
    // with the cell until its value or descriptors change.
    void SetKeptRichFormat(std::string_view descriptors, const TKeptRuns& kept);
    TKeptRuns GetKeptRuns() const;

    // A date read from a file as its date serial: the value is the date, and
    // the serial stays with the cell until its value changes, so that an
    // untouched date is written back with the bits it was read with.
    void SetDateFromFile(double serial, bool date1904);
    // The serial the cell's date was read with, when the value is still that
    // date and the serial is of the given date system.
    bool FileSerial(bool date1904, double& serial) const;

    // Value, extras and look of `source`; the position stays.
    void AssignFrom(const TCell* source);

private:
    friend class TCells;
    void TakeRowColumnLook();
    // What AssignFrom takes from a cell kept as an entry: its value and look.
    void AssignEntry(TCellValue value, int xfIndex);
    // Lets `change` alter the extras, made when missing and dropped when
    // left empty.
    template <class Change>
    void ChangeExtras(Change change);
    TCells& Cells() const;

    TCellData data_;
};

// A sheet's stored cells, in the order they were stored. Most cells of a
// read file are never touched one by one, so a cell is held as a 16-byte
// entry (position, look, and a number, date, Boolean or error value, or the
// number of a plain text in the workbook's TCellTexts) and gets its item only
// when a handle to it is asked for; from then on the entry refers to the
// item, which holds the cell. Cells that need more (extras: formula,
// hyperlink, rich-text runs) and cells made through handles have their item
// from the start. Bulk readers (the writer, sums over a sheet) read entries
// through the *At accessors without building items.
class TCells : public TCustomXLSItems {
public:
    TCells(TSheet* sheet, TFormattingContext& context, TRowColumnLook& look);
    ~TCells() override;

    // The stored cell, else a new pending cell (which frees the previous
    // pending one). Only the low 16 bits of `row` count; a column outside
    // 0..255 raises EXLSError 5.
    TItemRef<TCell> GetCell(int row, int col) {
        // Finding a stored cell is inline: reading a sheet is mostly this.
        if (col >= 0 && col <= 255) {
            const int index = index_.Find(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
            if (index >= 0) return Handle(index);
        }
        return NewPendingCell(row, col);
    }
    // The stored cell, or an empty handle (Expired) when there is none.
    TItemRef<TCell> FindCell(int row, int col);
    TItemRef<TCell> GetItem(int index);
    int Count() const { return static_cast<int>(entries_.size()); }
    static std::string MakeKey(std::uint16_t row, std::uint16_t col);
    int IndexOfPosition(std::uint16_t row, std::uint16_t col);

    // The stored cell at a list index without a handle; the index must lie
    // inside the list (ERangeError otherwise).
    std::uint16_t RowAt(int index) const { return EntryAt(index).Row; }
    std::uint16_t ColAt(int index) const { return EntryAt(index).Col; }
    int XFIndexAt(int index) const;
    // The value, in `scratch` for a cell held as an entry.
    const TCellValue& ValueAt(int index, TCellValue& scratch) const;
    // What ValueAt(index).AsDouble() gives, without building a value: for sums
    // over a sheet. Inline for a number kept as an entry, what a sum mostly reads.
    double NumberAt(int index) const {
        const Entry& e = EntryAt(index);
        if (e.Kind == kNumber || e.Kind == kDate) [[likely]]
            return std::bit_cast<double>(e.Payload);
        return OtherNumberAt(e);
    }
    // The extras of the cell, null when it has none (always for a cell held
    // as an entry).
    const TCellExtras* ExtrasAt(int index) const;
    // The date serial a date cell was read with (TCell::FileSerial), for a
    // cell held as an entry too.
    bool FileSerialAt(int index, bool date1904, double& serial) const;

    // Stores a cell read from a file as an entry, when the position is free
    // and the value is of a kind an entry holds (empty, number, date,
    // Boolean, error, UTF-16 text) and valid for a cell; false otherwise, and
    // nothing changed. Frees the pending cell, as a lookup of a free position
    // does.
    bool AppendRead(std::uint16_t row, std::uint16_t col, const TCellValue& value, int xfIndex);
    // The same for a finite number (a date when `date`), without building a
    // value first.
    bool AppendReadNumber(std::uint16_t row, std::uint16_t col, double number, bool date, int xfIndex) {
        return AppendReadEntry(row, col, date ? kDate : kNumber, std::bit_cast<std::uint64_t>(number), xfIndex);
    }
    // AppendReadNumber (no dates) for the cells of columns col, col + 1, … of
    // `row`, at most `count` of them: `next(k, number, xfIndex)` gives the
    // k-th and says whether it is a finite number an entry may hold (false:
    // it and the cells after it are left to the caller). The cells that go
    // on the row's run of cells read left to right are stored in one step,
    // the run looked up once: a numeric sheet is mostly such runs. Returns
    // how many were stored, from the first on; the caller stores the next
    // one its own way before it asks again.
    template <class Next>
    int AppendReadNumbers(std::uint16_t row, std::uint16_t col, int count, Next next) {
        count = std::min(count, 256 - int{col});
        if (count <= 0 || HasPending()) return 0;
        int k = 0;
        double number = 0;
        int xf = 0;
        if (!index_.RunEndsAt(row, col, Count())) {
            // The row's first cell starts its run; in a row that holds nothing yet its place is free.
            if (!next(0, number, xf)) return 0;
            if (index_.RowEmpty(row) && xf >= 0 && xf <= kMaxEntryXF)
                Append(row, col, kNumber, std::bit_cast<std::uint64_t>(number), xf);
            else if (!AppendReadNumber(row, col, number, false, xf))
                return 0;
            k = 1;
            if (!index_.RunEndsAt(row, static_cast<std::uint16_t>(col + 1), Count())) return k;
        }
        const int room = static_cast<int>(std::min<std::size_t>(entries_.capacity() - entries_.size(),
                                                                static_cast<std::size_t>(count - k)));
        const int first = k;
        for (; k < first + room; ++k) {
            if (!next(k, number, xf) || xf < 0 || xf > kMaxEntryXF) break;
            entries_.emplace_back(row, static_cast<std::uint16_t>(col + k), static_cast<std::uint32_t>(xf), kNumber,
                                  std::bit_cast<std::uint64_t>(number));
        }
        index_.ExtendRunBy(row, k - first);
        return k;
    }
    // The same for a finite date serial of the file: the cell's value is the
    // date, and the serial is kept (TCell::SetDateFromFile).
    bool AppendReadDate(std::uint16_t row, std::uint16_t col, double serial, bool date1904, int xfIndex) {
        return AppendReadEntry(row, col, date1904 ? kSerial1904 : kSerial1900, std::bit_cast<std::uint64_t>(serial),
                               xfIndex);
    }
    // Room for `cells` more entries and rows up to `rows`, from what a file
    // says it holds: a big sheet then grows in one step.
    void Reserve(std::size_t rows, std::size_t cells);
    // Room for `cells` more entries that are about to be stored (a copy of
    // cells whose number is known), its memory taken from the system at once.
    void ReserveToFill(std::size_t cells);

    // What GetCell(row, col)->SetValue(value) does, without handing out a
    // handle: a number, integer, Boolean, error or UTF-16 text that goes to a
    // free position without a row or column look, or to a cell without item,
    // stays an entry. The errors are SetValue's and GetCell's.
    void SetValue(int row, int col, const TCellValue& value);

    // What GetCell(row, col) followed by SetBorderColorIndex(side, colorIndex)
    // and SetBorderStyle(side, style) on it does, without handing out a
    // handle: a cell kept as an entry stays one. The errors are GetCell's.
    void SetBorder(int row, int col, std::uint8_t side, std::uint8_t colorIndex, std::uint8_t style);
    // What GetCell(row, col)->SetMerged(merged) does, without handing out a
    // handle: a cell kept as an entry stays one (a merged area of a copied
    // sheet would otherwise build an item for every cell). The errors are
    // GetCell's.
    void SetMerged(int row, int col, bool merged);

    // A stored cell is removed and freed; a pending cell is left alone.
    void DeleteCell(TCell& cell);
    // The stored cell at `index` takes a new position.
    void RekeyCell(int index, std::uint16_t row, std::uint16_t col);

    // Moves or copies the block rows row1..row2 x columns col1..col2 so that
    // its corner lands on (destRow, destCol); cells that would leave the sheet
    // are dropped (move) or skipped (copy). Whatever lies at a target position
    // is replaced. The cells alone: TSheet::MoveCells also carries the merged
    // areas. False when there is nothing to move (an empty block, or one that
    // stays where it is).
    bool MoveCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2, int destRow,
                   int destCol, bool move);

    std::string GetItemKey(const TCustomXLSItem& item) const override;
    void ItemChanged(TCustomXLSItem& item) override;
    int IndexOfItem(const TCustomXLSItem& item) override;

private:
    friend class TCell;
    friend class TSheet;

    // kText and kOleText are UTF-16 texts of the two string kinds (varUString,
    // varOleStr), kept apart so that an item built on demand has the kind the
    // cell was given. kSerial1900 and kSerial1904 are dates read from a file,
    // held as the file's serial in its date system.
    enum : std::uint8_t {
        kEmpty, kNumber, kDate, kBoolean, kError, kInteger, kText, kOleText, kSerial1900, kSerial1904, kItem
    };
    static bool IsSerial(std::uint8_t kind) { return kind == kSerial1900 || kind == kSerial1904; }
    static constexpr int kMaxEntryXF = (1 << 24) - 1;
    struct EntryWords {
        std::uint64_t Head;  // row, column, look and kind
        std::uint64_t Payload;
    };
    struct Entry {
        // Made in place in two machine words. Reading a sheet appends an
        // entry per cell: one put together field by field elsewhere and then
        // copied is a wide load of narrow stores, which the processor cannot
        // forward, so each cell waited for every store before it; and a
        // bit-field set alone loads the fresh memory it goes to first.
        constexpr Entry(std::uint16_t row, std::uint16_t col, std::uint32_t xf, std::uint8_t kind,
                        std::uint64_t payload)
            : Entry(std::bit_cast<Entry>(EntryWords{std::uint64_t{row} | std::uint64_t{col} << 16 |
                                                   std::uint64_t{xf & kMaxEntryXF} << 32 | std::uint64_t{kind} << 56,
                                               payload})) {}
        std::uint16_t Row;
        std::uint16_t Col;
        std::uint32_t XF : 24;   // the look of a cell without item
        std::uint32_t Kind : 8;
        // The value's bits (a double, a Boolean, an error code), for a text
        // the number of its text in the context's TCellTexts, or for kItem
        // the slot in items_.
        std::uint64_t Payload;
    };
    static_assert(sizeof(Entry) == 16);

    const Entry& EntryAt(int index) const {
        if (index < 0 || index >= Count()) ThrowItemIndex(index);
        return entries_[static_cast<std::size_t>(index)];
    }
    TCellValue EntryValue(const Entry& entry) const;
    // NumberAt of the kinds other than a plain number or date.
    double OtherNumberAt(const Entry& e) const;
    static bool IsText(std::uint8_t kind) { return kind == kText || kind == kOleText; }
    // The entry kind and bits of a value a cell accepts, when an entry can
    // hold it; dates are left to items, whose SetValue may give them a format.
    // A text's bits are its number, which Intern gives once the entry is
    // sure to be stored: a text that ends up in an item is not kept twice.
    static bool EntryOf(const TCellValue& value, std::uint8_t& kind, std::uint64_t& payload);
    std::uint64_t Intern(const TCellValue& text);
    void Append(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint64_t payload, int xfIndex) {
        if (HasPending()) ReleasePending();
        const int index = Count();
        if (entries_.size() == entries_.capacity()) Grow();
        index_.Insert(row, col, index);
        entries_.emplace_back(row, col, static_cast<std::uint32_t>(xfIndex), kind, payload);
    }
    void Grow();
    // AppendRead of an entry's kind and bits. A cell that goes on its row's
    // run of cells read left to right, while the list has room and no cell is
    // pending, is stored inline without a lookup first: reading a sheet is
    // mostly this.
    bool AppendReadEntry(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint64_t payload, int xfIndex) {
        if (col > 255 || xfIndex < 0 || xfIndex > kMaxEntryXF) return false;
        if (!HasPending() && entries_.size() < entries_.capacity() && index_.ExtendRun(row, col, Count())) {
            entries_.emplace_back(row, col, static_cast<std::uint32_t>(xfIndex), kind, payload);
            return true;
        }
        return AppendReadElsewhere(row, col, kind, payload, xfIndex);
    }
    bool AppendReadElsewhere(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint64_t payload,
                             int xfIndex);
    // For the stored cell at `index` when it is kept as an entry: loads its
    // look, lets `change` alter the image (false: nothing changed, and the
    // look stays as it is, as an item's setter leaves it) and takes the look
    // of the changed image, in the steps an item's setter takes, so the look
    // table grows exactly as it would through a handle. False when the cell
    // has an item, or the table is too large for an entry's look; nothing is
    // done then.
    template <class Change>
    bool ChangeEntryLook(int index, Change change);
    // The cell's item, built on first use.
    TCell& At(int index);
    TItemRef<TCell> Handle(int index);
    TCell* FindStored(int row, int col);
    TItemRef<TCell> NewPendingCell(int row, int col);
    // Takes a stored item into a slot of items_ and returns the slot.
    std::uint64_t Keep(std::shared_ptr<TCell> cell);
    void RemoveAt(int index);
    // What GetCell(row, col)->AssignFrom(cell) does for the stored cell at
    // `from` of `source` (this collection or another sheet's of the same
    // workbook, whose look indexes hold here as well; texts of another
    // workbook's cells are taken into this one's store), without building
    // items where neither side has one.
    void CopyCell(TCells& source, int from, int row, int col);
    // List index of the stored cell at the position, -1 when none.
    int IndexOf(std::uint16_t row, std::uint16_t col) const;

    TCellIndex& index_;  // the list's index, which finds entries here
    TRowColumnLook& look_;
    THugeVector<Entry> entries_;                 // in the order stored
    THugeVector<std::shared_ptr<TCell>> items_;  // the cells' items, by slot
    std::vector<std::uint64_t> freeSlots_;       // slots of items_ freed by deletes
    // Cells come from a pool: a sheet has very many of them.
    TBlockPool::Owner pool_;
};

}  // namespace xls

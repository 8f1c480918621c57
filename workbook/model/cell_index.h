// How a sheet's cells are found by position. A row whose cells were stored
// one after another, column after column without gaps (as a file is read),
// is one run: its first list index and column and its length, so finding a
// cell is arithmetic and the row costs no memory of its own. Any other row
// keeps its cells as pairs of column and list index sorted by column. A run
// becomes such pairs as soon as a store, move or delete breaks it. Finding
// is inline: reading a cell is mostly this lookup.
//
// Two cells may share a position for a moment while a block moves (a cell is
// re-keyed onto a place whose cell has not moved away yet), so an entry is
// removed by position and list index together, never by position alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/common/block_pool.h"
#include "workbook/model/items.h"

namespace xls {

class TCellIndex : public TItemIndex {
public:
    // The list index of a cell at the position, -1 when none.
    int Find(std::uint16_t row, std::uint16_t col) const {
        if (row >= rows_.size()) return -1;
        const Line& line = rows_[row];
        if (line.runCount != 0) {
            const int k = int{col} - int{line.runCol};
            return k >= 0 && k < line.runCount ? line.runFirst + k : -1;
        }
        if (!line.slots) return -1;
        const std::vector<Slot>& slots = *line.slots;
        const std::size_t n = slots.size();
        if (col < n && slots[col].col == col) return slots[col].index;
        if (n == 0 || slots[n - 1].col < col) return -1;  // past the row's last cell, as when filling a row
        return SearchRow(slots, col);
    }
    // The key is TCells::MakeKey's.
    int Find(std::string_view key) override;
    void Added(int index, const TCustomXLSItem& item) override;
    void Removing(int index, const TCustomXLSItem& item) override;
    void Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem& item) override;
    void Clear() override;

    // For a collection that keeps its list itself: an entry in, an entry out,
    // and the indexes above a removed list index going down by one.
    void Insert(std::uint16_t row, std::uint16_t col, int index) {
        if (!ExtendRun(row, col, index)) InsertOther(row, col, index);
    }
    // Insert of a cell that goes on its row's run (the run's next column and
    // next list index), the one case whose place is known to be free without
    // a lookup. False, and nothing changed, for any other cell. Inline:
    // extending a row's run is most of reading a sheet.
    bool ExtendRun(std::uint16_t row, std::uint16_t col, int index) {
        if (!RunEndsAt(row, col, index)) return false;
        ExtendRunBy(row, 1);
        return true;
    }
    // Whether a cell at (row, col) with list index `index` would go on its
    // row's run (what ExtendRun would take), without taking it.
    bool RunEndsAt(std::uint16_t row, std::uint16_t col, int index) const {
        if (row >= rows_.size()) return false;
        const Line& line = rows_[row];
        return line.runCount != 0 && index == line.runFirst + line.runCount && int{col} == line.runCol + line.runCount &&
               !(line.slots && !line.slots->empty());
    }
    // Whether the row holds no cell.
    bool RowEmpty(std::uint16_t row) const {
        return row >= rows_.size() || (rows_[row].runCount == 0 && !(rows_[row].slots && !rows_[row].slots->empty()));
    }
    // Takes `cells` more cells onto the run of `row`, for which RunEndsAt held.
    void ExtendRunBy(std::uint16_t row, int cells) {
        if (cells <= 0) return;
        rows_[row].runCount = static_cast<std::uint16_t>(rows_[row].runCount + cells);
        lastRow_ = row;
    }
    void Erase(std::uint16_t row, std::uint16_t col, int index);
    void RemovedAt(int index);
    // Room for rows ahead. A table of half a huge page or more takes a whole
    // one: one page fault for it instead of hundreds of small ones.
    void ReserveRows(std::size_t rows) {
        if (rows * sizeof(Line) >= kHugeChunkBytes / 2) rows = std::max(rows, kHugeChunkBytes / sizeof(Line));
        rows_.reserve(rows);
    }

private:
    struct Slot {
        std::uint16_t col;
        std::int32_t index;
    };
    struct Line {
        std::unique_ptr<std::vector<Slot>> slots;  // when the row is no run; apart, so a row costs 16 bytes
        std::int32_t runFirst = 0;  // list index of the run's first cell
        std::uint16_t runCol = 0;   // column of the run's first cell
        std::uint16_t runCount = 0; // 0: no run
        std::size_t Size() const { return runCount != 0 ? runCount : slots ? slots->size() : 0; }
    };
    static constexpr std::size_t kFirstRowCapacity = 8;

    static std::vector<Slot>& Slots(Line& line) {
        if (!line.slots) line.slots = std::make_unique<std::vector<Slot>>();
        return *line.slots;
    }
    void InsertOther(std::uint16_t row, std::uint16_t col, int index);
    // The row's run as pairs, ready for any change.
    void ToSlots(Line& line);

    static std::pair<std::uint16_t, std::uint16_t> FromKey(std::string_view key);
    static int SearchRow(const std::vector<Slot>& slots, std::uint16_t col);
    static std::vector<Slot>::const_iterator LowerBound(const std::vector<Slot>& slots, std::uint16_t col);

    THugeVector<Line> rows_;  // by row; grows to the last stored row
    std::size_t lastRow_ = 0;              // the row a cell was last stored in
};

}  // namespace xls

// How a sheet's cells are found by position: for each row, the row's cells as
// pairs of column and list index sorted by column. The key lies beside the
// entry, a row's entries lie together, and a row filled from column 0 without
// gaps finds column c at entry c, so a lookup is one or two loads in memory
// that reading along rows touches in order. Finding is inline: reading a
// cell is mostly this lookup.
//
// Two cells may share a position for a moment while a block moves (a cell is
// re-keyed onto a place whose cell has not moved away yet), so an entry is
// removed by position and list index together, never by position alone.
#pragma once

#include <cstdint>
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
        const std::vector<Slot>& slots = rows_[row];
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

private:
    struct Slot {
        std::uint16_t col;
        std::int32_t index;
    };
    static constexpr std::size_t kFirstRowCapacity = 8;

    static std::pair<std::uint16_t, std::uint16_t> FromKey(std::string_view key);
    static int SearchRow(const std::vector<Slot>& slots, std::uint16_t col);
    static std::vector<Slot>::const_iterator LowerBound(const std::vector<Slot>& slots, std::uint16_t col);
    void Insert(std::uint16_t row, std::uint16_t col, int index);
    void Erase(std::uint16_t row, std::uint16_t col, int index);

    THugeVector<std::vector<Slot>> rows_;  // by row; grows to the last stored row
    std::size_t lastRow_ = 0;              // the row a cell was last stored in
};

}  // namespace xls

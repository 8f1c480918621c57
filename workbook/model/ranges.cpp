/*
 * Keeps a sheet's ranges and passes their merged state on to the cells through the marks
 * interface. Only Merge and Unmerge change the flag and the cell marks together.
 */
#include "workbook/model/ranges.h"

#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "workbook/common/errors.h"

namespace xls {

// Copies the merged flag without marking any cells; the range keeps its own marks_.
void TRange::Assign(const TRange& other) {
    name_ = other.name_;
    merged_ = other.merged_;
    localName_ = other.localName_;
    AddAll(other);
}

void TRange::SetName(const std::u16string& name) {
    // Checked before the assignment, so a refused name leaves the old one in place.
    if (name.find(u' ') != std::u16string::npos) {
        throw EXLSError::Formatted(xeInvalidRangeName, {plat::Utf16ToUtf8(name)});
    }
    name_ = name;
}

void TRange::Merge() {
    merged_ = true;
    MarkCells(true);
}

void TRange::Unmerge() {
    merged_ = false;
    MarkCells(false);
}

void TRange::MarkCells(bool merged) {
    for (int i = 0; i < Count(); ++i) {
        const TRangeRect r = GetRect(i);
        for (int row = r.Row1; row <= r.Row2; ++row) {
            for (int col = r.Col1; col <= r.Col2; ++col) {
                marks_->MarkMerged(row, col, merged);
            }
        }
    }
}

TRange& TRanges::Add() {
    // Each range is its own heap object, so references handed out stay valid while the list grows.
    items_.push_back(std::make_unique<TRange>(marks_));
    return *items_.back();
}

TRange& TRanges::Get(int index) {
    plat::CheckListIndex(index, Count());
    return *items_[static_cast<std::size_t>(index)];
}

const TRange& TRanges::Get(int index) const {
    plat::CheckListIndex(index, Count());
    return *items_[static_cast<std::size_t>(index)];
}

void TRanges::Delete(int index) {
    plat::CheckListIndex(index, Count());
    items_.erase(items_.begin() + index);
}

}  // namespace xls

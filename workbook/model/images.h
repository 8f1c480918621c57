// Pictures placed on a sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// A picture either loaded from FileName when the workbook is written and
// filling the cells Row1..Row2 x Col1..Col2, or held in memory (Data) and
// keeping its own size from the anchor cell (Col2 and Row2 both -1).
class TXLSImage {
public:
    // A picture from a file filling a cell block.
    TXLSImage(std::string fileName, std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2);
    // A picture held in memory, anchored at (col1, row1) plus the offsets.
    TXLSImage(std::string data, std::int32_t col1, std::int32_t row1, std::int32_t colOffset,
              std::int32_t rowOffset, std::int32_t width, std::int32_t height);

    std::string FileName;  // 8-bit; empty for a picture held in memory
    std::int32_t Col1 = 0;
    std::int32_t Row1 = 0;
    std::int32_t Col2 = -1;
    std::int32_t Row2 = -1;
    std::int32_t Width = 0;   // pixels; 0 or less: the picture's own width
    std::int32_t Height = 0;  // pixels; 0 or less: the picture's own height
    std::int32_t ColOffset = 0;
    std::int32_t RowOffset = 0;
    std::optional<std::string> Data;  // picture bytes; none for a picture from a file
    // The 16-byte identifier a file gave the picture, written back with it;
    // empty for a new picture.
    std::string PictureId;
};

class TXLSImages {
public:
    TXLSImage& Add(const std::string& fileName, std::int32_t col1, std::int32_t row1, std::int32_t col2,
                   std::int32_t row2);
    // Copies `size` bytes from `position` of `source` into a picture held in
    // memory. A part that does not lie inside the source raises EXLSError 15.
    TXLSImage& AddFromStream(std::string_view source, std::size_t position, std::size_t size, std::int32_t col1,
                             std::int32_t row1, std::int32_t colOffset, std::int32_t rowOffset, std::int32_t width,
                             std::int32_t height);
    TXLSImage& Get(int index);  // list index error outside the list
    const TXLSImage& Get(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<TXLSImage>> items_;
};

}  // namespace xls

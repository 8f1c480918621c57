/*
 * Keeps a list of images, each made either from a file name with two corner cells or from bytes in
 * memory with one corner cell, offsets and a size. Every image is allocated on its own, so
 * references returned earlier stay valid while more are added.
 */
#include "workbook/model/images.h"

#include "platform/base/exceptions.h"
#include "workbook/common/errors.h"

namespace xls {

TXLSImage::TXLSImage(std::string fileName, std::int32_t col1, std::int32_t row1, std::int32_t col2,
                     std::int32_t row2)
    : FileName(std::move(fileName)), Col1(col1), Row1(row1), Col2(col2), Row2(row2) {}

TXLSImage::TXLSImage(std::string data, std::int32_t col1, std::int32_t row1, std::int32_t colOffset,
                     std::int32_t rowOffset, std::int32_t width, std::int32_t height)
    : Col1(col1), Row1(row1), Width(width), Height(height), ColOffset(colOffset), RowOffset(rowOffset),
      Data(std::move(data)) {}

TXLSImage& TXLSImages::Add(const std::string& fileName, std::int32_t col1, std::int32_t row1, std::int32_t col2,
                           std::int32_t row2) {
    items_.push_back(std::make_unique<TXLSImage>(fileName, col1, row1, col2, row2));
    return *items_.back();
}

// The size is compared with what remains after the position, as position + size could wrap. With
// 100 bytes of source and position 90, a size of 10 passes and 11 raises the error. The bytes are
// copied, so the source need not outlive the call.
TXLSImage& TXLSImages::AddFromStream(std::string_view source, std::size_t position, std::size_t size,
                                     std::int32_t col1, std::int32_t row1, std::int32_t colOffset,
                                     std::int32_t rowOffset, std::int32_t width, std::int32_t height) {
    // The reader hands in offsets taken from the file: never copy past the data.
    if (position > source.size() || size > source.size() - position) throw EXLSError(xeDrawingStream);
    items_.push_back(std::make_unique<TXLSImage>(std::string(source.substr(position, size)), col1, row1, colOffset,
                                                 rowOffset, width, height));
    return *items_.back();
}

TXLSImage& TXLSImages::Get(int index) {
    // Checked before the cast, which would turn a negative index into a huge one.
    plat::CheckListIndex(index, Count());
    return *items_[static_cast<std::size_t>(index)];
}

const TXLSImage& TXLSImages::Get(int index) const {
    plat::CheckListIndex(index, Count());
    return *items_[static_cast<std::size_t>(index)];
}

}  // namespace xls

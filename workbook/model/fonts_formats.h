// Font and cell-format (XF) images, their deduplicating tables, and the BIFF8
// FONT and XF record bodies the reader and writer convert them from and to.
//
// An image is the fixed byte layout of one font or cell format; the tables
// store each distinct image once, and cells, rows and columns refer to their
// look by the index of an XF image, which refers to a font image by index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/common/lists.h"

namespace xls {

// Border sides of the setters and getters.
enum TBorderSide : std::uint8_t { bsLeft = 0, bsRight = 1, bsTop = 2, bsBottom = 3, bsAll = 4 };

// Underline codes of FONT records, by UnderlineKind: none, single, double,
// single accounting, double accounting.
inline constexpr std::array<std::uint8_t, 5> kUnderlineCodes = {0x00, 0x01, 0x02, 0x21, 0x22};

inline constexpr std::size_t kFontImageSize = 209;
inline constexpr std::size_t kXFImageSize = 23;
inline constexpr std::size_t kFontNameUnits = 100;  // the name field, zero-filled after the name

struct TFontImage {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::uint8_t UnderlineKind = 0;  // index into kUnderlineCodes
    std::uint8_t Script = 0;         // 0 none, 1 superscript, 2 subscript
    std::uint8_t Color = 57;         // palette index; 57 system foreground
    std::uint16_t Size = 10;         // whole points
    std::array<char16_t, kFontNameUnits> Name{u'A', u'r', u'i', u'a', u'l'};

    // The 209-byte image and back (a shorter string reads as zero-filled).
    std::string Bytes() const;
    static TFontImage FromBytes(std::string_view bytes);
    bool operator==(const TFontImage&) const = default;
};

struct TXFImage {
    std::uint16_t FontIndex = 0;
    std::uint16_t FormatIndex = 0;  // list index in the workbook's TFormatStrings
    std::uint8_t HAlign = 0;
    std::uint8_t VAlign = 2;
    std::uint8_t Rotation = 0;
    std::uint8_t Wrap = 0;
    std::uint8_t FillPattern = 0;
    std::uint8_t PatternColor = 57;
    std::uint8_t BackgroundColor = 58;
    std::uint8_t Merged = 0;
    std::uint8_t Indent = 0;
    std::array<std::uint8_t, 4> BorderColor{58, 58, 58, 58};  // by TBorderSide 0..3
    std::array<std::uint8_t, 4> BorderStyle{0, 0, 0, 0};      // BIFF8 line styles
    std::uint8_t StyleXF = 0;
    std::uint8_t Locked = 1;

    std::string Bytes() const;
    static TXFImage FromBytes(std::string_view bytes);
    bool operator==(const TXFImage&) const = default;
};

// Sets one side's entry (bsLeft..bsBottom) of an image's border colours or
// styles, or all four for bsAll; any other side changes nothing.
inline void SetBorderSides(std::array<std::uint8_t, 4>& sides, std::uint8_t side, std::uint8_t value) {
    if (side < 4)
        sides[side] = value;
    else if (side == bsAll)
        sides.fill(value);
}

// The name up to its first zero unit.
std::u16string FontImageName(const TFontImage& image);
// Clears the field and copies the name; a name of more than 99 units is cut to
// 99 so that a terminating zero always remains.
void SetFontImageName(TFontImage& image, std::u16string_view name);

// FONT record body of an image (16 bytes and the UTF-16LE name).
std::string FontImageToFontRecord(const TFontImage& image);
// The image of a FONT body, starting from the default font. Bytes missing from
// a short body read as zero; the name is limited to the bytes present and to
// 99 units. An 8-bit name is Latin-1.
void FontRecordToImage(std::string_view body, TFontImage& image);

// XF record body (20 bytes) of an image, and the image of a body (a short body
// reads as zero-filled). A border style above 15 is written as 15.
std::string XFImageToXFRecord(const TXFImage& image);
void XFRecordToImage(std::string_view body, TXFImage& image);

// True when the number format, wrap, fill, merge, indent and border styles are
// the defaults and the cell is locked (font, alignment, rotation, colours and
// the style flag are not looked at).
bool IsDefaultXFImage(const TXFImage& image);

// Deduplicating table of images of one kind (fonts or cell formats): items
// refer to an image by its index. Changing a property: LoadCurrent, change
// Current, StoreCurrent.
template <class Image>
class TVirtualImageTable {
public:
    // Empties the table (the reader refills it) and resets the current image.
    void Clear() {
        images_.Clear();
        ResetCurrent();
    }
    int Count() const { return images_.Count(); }
    // Copies image `index` into Current and remembers it as loaded; the list
    // index error for an index outside the table.
    Image& LoadCurrent(int index) {
        loaded_ = images_.Get(index);
        current_ = Image::FromBytes(loaded_);
        return current_;
    }
    // An unchanged image keeps its index; a changed one is found or appended.
    int StoreCurrent() { return images_.ResolveChange(loaded_, current_.Bytes()); }
    // Appends Current without looking for an equal image.
    int AddCurrent() { return images_.Add(current_.Bytes()); }
    Image& ResetCurrent() {
        loaded_.clear();
        current_ = Image{};
        return current_;
    }
    Image& Current() { return current_; }
    const TVirtualDataTable& Images() const { return images_; }

protected:
    const std::string& Loaded() const { return loaded_; }
    TVirtualDataTable& MutableImages() { return images_; }

private:
    TVirtualDataTable images_;
    Image current_;
    std::string loaded_;
};

// The font table. A new table holds the default font at index 0.
//
// A font read from a file keeps its FONT body beside its image: the image
// cannot hold all of it (half points, weights other than bold and normal,
// family, character set, an 8-bit name), and the body is written back for
// it. Images never change once stored, so the body stays that index's font.
class TVirtualFontTable : public TVirtualImageTable<TFontImage> {
public:
    TVirtualFontTable() { StoreCurrent(); }
    TFontImage& GetFont(int index) { return LoadCurrent(index); }
    void Clear() {
        TVirtualImageTable::Clear();
        read_.clear();
    }
    // Appends the image of a FONT body read from a file without looking for
    // an equal image, so that indexes follow the file's fonts; a well-formed
    // body is kept for it.
    int AddRead(std::string_view body);
    // The FONT body written for image `index`: the one read for it, else the
    // image's own.
    std::string FontRecord(int index);

private:
    std::vector<std::string> read_;  // by index: the FONT body as read; empty for the library's own
};

// The XF table. A new table holds the default image at index 0, which is its
// DefaultIndex. Clear keeps DefaultIndex until EnsureDefaultXF.
class TVirtualXFTable : public TVirtualImageTable<TXFImage> {
public:
    TVirtualXFTable();
    TXFImage& GetXF(int index) { return LoadCurrent(index); }
    // DefaultIndex = index of the default image, storing it when missing.
    void EnsureDefaultXF();
    int DefaultIndex() const { return defaultIndex_; }

private:
    std::string defaultImage_;
    int defaultIndex_ = 0;
};

}  // namespace xls

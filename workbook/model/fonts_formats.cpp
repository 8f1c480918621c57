/*
 * Converts fonts and cell formats between three shapes: the image structs, their fixed-size byte
 * strings, and the bodies of BIFF8 FONT and XF records. The tables work on the byte strings,
 * loading one into Current and comparing or appending it when stored, so Bytes and FromBytes must
 * agree on the place of each field. Record conversion is lossy, which is why the font table also
 * keeps bodies read from a file. Nearly everything that loads, resets or adds an image goes
 * through the single Current, so a pending change must be stored before another image is touched.
 */
#include "workbook/model/fonts_formats.h"

#include <algorithm>

#include "platform/base/byte_order.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"

namespace xls {

namespace {

// Overwrites two bytes in place and does not grow the string: the caller must have sized it to at
// least at + 2.
void PutU16(std::string& out, std::size_t at, unsigned value) {
    plat::WriteLE16(out.data() + at, static_cast<std::uint16_t>(value));
}
void PutU32(std::string& out, std::size_t at, std::uint32_t value) { plat::WriteLE32(out.data() + at, value); }
// Reads past the end of the bytes give zero: short input reads as zero-filled.
unsigned U8(std::string_view b, std::size_t at) { return at < b.size() ? static_cast<unsigned char>(b[at]) : 0u; }
unsigned U16(std::string_view b, std::size_t at) { return U8(b, at) | (U8(b, at + 1) << 8); }
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16); }

}  // namespace

// ---- Images ------------------------------------------------------------------

std::string TFontImage::Bytes() const {
    // Fixed layout: 7 single bytes, the size at 7..8 and 100 name units from 9, so 9 + 2 * 100 =
    // 209. The font table tells images apart by these bytes alone, so a field left out here would
    // make different fonts count as equal.
    std::string out(kFontImageSize, '\0');
    out[0] = Bold;
    out[1] = Italic;
    out[2] = Underline;
    out[3] = StrikeOut;
    out[4] = static_cast<char>(UnderlineKind);
    out[5] = static_cast<char>(Script);
    out[6] = static_cast<char>(Color);
    PutU16(out, 7, Size);
    for (std::size_t i = 0; i < kFontNameUnits; ++i) PutU16(out, 9 + 2 * i, Name[i]);
    return out;
}

TFontImage TFontImage::FromBytes(std::string_view b) {
    TFontImage f;
    f.Bold = U8(b, 0) != 0;
    f.Italic = U8(b, 1) != 0;
    f.Underline = U8(b, 2) != 0;
    f.StrikeOut = U8(b, 3) != 0;
    f.UnderlineKind = static_cast<std::uint8_t>(U8(b, 4));
    f.Script = static_cast<std::uint8_t>(U8(b, 5));
    f.Color = static_cast<std::uint8_t>(U8(b, 6));
    f.Size = static_cast<std::uint16_t>(U16(b, 7));
    for (std::size_t i = 0; i < kFontNameUnits; ++i) f.Name[i] = static_cast<char16_t>(U16(b, 9 + 2 * i));
    return f;
}

std::string TXFImage::Bytes() const {
    std::string out(kXFImageSize, '\0');
    // Two 16-bit indexes, then 19 single bytes from offset 4, which gives 23. FromBytes lists the
    // same fields in the same order; a field added or moved in one list must be changed in the
    // other and in kXFImageSize.
    PutU16(out, 0, FontIndex);
    PutU16(out, 2, FormatIndex);
    const std::uint8_t bytes[] = {HAlign,         VAlign,         Rotation,       Wrap,           FillPattern,
                                  PatternColor,   BackgroundColor, Merged,        Indent,         BorderColor[0],
                                  BorderColor[1], BorderColor[2], BorderColor[3], BorderStyle[0], BorderStyle[1],
                                  BorderStyle[2], BorderStyle[3], StyleXF,        Locked};
    for (std::size_t i = 0; i < sizeof bytes; ++i) out[4 + i] = static_cast<char>(bytes[i]);
    return out;
}

TXFImage TXFImage::FromBytes(std::string_view b) {
    TXFImage x;
    x.FontIndex = static_cast<std::uint16_t>(U16(b, 0));
    x.FormatIndex = static_cast<std::uint16_t>(U16(b, 2));
    std::uint8_t* fields[] = {&x.HAlign,         &x.VAlign,         &x.Rotation,       &x.Wrap,
                              &x.FillPattern,    &x.PatternColor,   &x.BackgroundColor, &x.Merged,
                              &x.Indent,         &x.BorderColor[0], &x.BorderColor[1], &x.BorderColor[2],
                              &x.BorderColor[3], &x.BorderStyle[0], &x.BorderStyle[1], &x.BorderStyle[2],
                              &x.BorderStyle[3], &x.StyleXF,        &x.Locked};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = static_cast<std::uint8_t>(U8(b, 4 + i));
    return x;
}

std::u16string FontImageName(const TFontImage& image) {
    std::u16string name;
    for (char16_t u : image.Name) {
        if (u == 0) break;
        name += u;
    }
    return name;
}

void SetFontImageName(TFontImage& image, std::u16string_view name) {
    // The whole field is cleared first: units left over from a longer old name would make two
    // images of the same font differ in bytes, and the table would store both.
    image.Name.fill(0);
    const std::size_t n = std::min(name.size(), kFontNameUnits - 1);
    std::copy_n(name.begin(), n, image.Name.begin());
}

// ---- FONT bodies -------------------------------------------------------------

std::string FontImageToFontRecord(const TFontImage& image) {
    const std::u16string name = FontImageName(image);
    std::string body(16 + 2 * name.size(), '\0');
    // FONT records count size in twentieths of a point: 10 points give 200. From 3277 points on
    // the product passes 65535 and is capped instead of wrapping.
    PutU16(body, 0, std::min<unsigned>(image.Size * 20u, 0xFFFFu));
    PutU16(body, 2, (image.Italic ? 0x0002u : 0u) | (image.StrikeOut ? 0x0008u : 0u));
    PutU16(body, 4, PaletteToBiffColor(image.Color));
    PutU16(body, 6, image.Bold ? 700 : 400);
    PutU16(body, 8, image.Script);
    const std::uint8_t kind = image.UnderlineKind < kUnderlineCodes.size() ? image.UnderlineKind : 0;
    // An underline flag set without a kind is written as single underline; a kind beyond the code
    // table has already been turned into 0.
    body[10] = static_cast<char>((image.Underline && kind == 0) ? kUnderlineCodes[1] : kUnderlineCodes[kind]);
    body[11] = 0;  // family
    body[12] = 1;  // character set
    body[13] = 0;
    body[14] = static_cast<char>(name.size());
    body[15] = 1;  // UTF-16 name
    for (std::size_t i = 0; i < name.size(); ++i) PutU16(body, 16 + 2 * i, name[i]);
    return body;
}

void FontRecordToImage(std::string_view body, TFontImage& image) {
    image = TFontImage{};
    // 210 twentieths are 10.5 points, which the whole-point Size cannot hold; AddRead keeps the
    // body for such fonts.
    image.Size = static_cast<std::uint16_t>(RoundHalfEven(U16(body, 0) / 20.0));
    const unsigned options = U16(body, 2);
    image.Italic = (options & 0x0002) != 0;
    image.StrikeOut = (options & 0x0008) != 0;
    image.Color = BiffToPaletteColor(static_cast<int>(U16(body, 4)));
    // Only weight 700 reads as bold, so 600 becomes a normal font in the image.
    image.Bold = U16(body, 6) == 700;
    image.Script = static_cast<std::uint8_t>(U8(body, 8));
    const unsigned code = U8(body, 10);
    image.Underline = code != 0;
    // A code outside the table still underlines: it reads as single.
    image.UnderlineKind = code == 0 ? 0 : 1;
    // Code 0x21 is found at index 3. For a code that matches no entry, the value set above stands.
    for (std::size_t k = 0; k < kUnderlineCodes.size(); ++k)
        if (kUnderlineCodes[k] == code) image.UnderlineKind = static_cast<std::uint8_t>(k);
    image.Name.fill(0);
    const std::size_t n = U8(body, 14);
    const bool wide = (U8(body, 15) & 1) != 0;
    const std::size_t present = body.size() > 16 ? (body.size() - 16) / (wide ? 2 : 1) : 0;
    // The announced length is not relied on: a wide name announcing 8 units in a 26-byte body has
    // (26 - 16) / 2 = 5 present, and 5 are copied. The limit of 99 leaves the terminating zero in
    // place.
    const std::size_t count = std::min({n, present, kFontNameUnits - 1});
    for (std::size_t i = 0; i < count; ++i)
        image.Name[i] = static_cast<char16_t>(wide ? U16(body, 16 + 2 * i) : U8(body, 16 + i));
}

int TVirtualFontTable::AddRead(std::string_view body) {
    ResetCurrent();
    FontRecordToImage(body, Current());
    const int index = AddCurrent();
    // Kept when the name is all there and is a plain string (flag bit 0 alone
    // tells its width): 16 fixed bytes, then the name's characters. Bytes
    // after the name are no part of the font.
    const std::size_t n = U8(body, 14);
    const unsigned flags = U8(body, 15);
    const std::size_t size = 16 + n * ((flags & 1) ? 2 : 1);
    if (body.size() >= size && (flags & ~1u) == 0) {
        // The index just appended becomes the last slot of read_; slots skipped by the resize stay
        // empty, which FontRecord takes as no body kept. For a wide 5-character name the size is
        // 16 + 10 = 26, and bytes beyond that are cut off.
        read_.resize(static_cast<std::size_t>(index) + 1);
        read_.back().assign(body.substr(0, size));
    }
    return index;
}

// When no body was kept, GetFont loads the image into Current and so discards unsaved changes
// there. A negative index turns into a huge one, misses read_ and ends in the list index error of
// GetFont.
std::string TVirtualFontTable::FontRecord(int index) {
    const auto at = static_cast<std::size_t>(index);
    if (at < read_.size() && !read_[at].empty()) return read_[at];
    return FontImageToFontRecord(GetFont(index));
}

// ---- XF bodies ---------------------------------------------------------------

std::string XFImageToXFRecord(const TXFImage& x) {
    std::string body(20, '\0');
    PutU16(body, 0, x.FontIndex);
    PutU16(body, 2, x.FormatIndex);
    // A style XF sets bit 2 and fills the upper 12 bits, the parent index, with ones; a cell XF
    // gets parent 0.
    PutU16(body, 4, (x.Locked ? 0x0001u : 0u) | (x.StyleXF ? 0xFFF4u : 0u));
    // Alignment shares one byte: HAlign 2 with wrap and VAlign 2 gives 0x02 | 0x08 | 0x20 = 0x2A.
    body[6] = static_cast<char>((x.HAlign & 0x07) | (x.Wrap ? 0x08 : 0) | ((x.VAlign & 0x07) << 4));
    body[7] = static_cast<char>(x.Rotation);
    body[8] = static_cast<char>((x.Indent & 0x0F) | (x.Merged ? 0x20 : 0));
    body[9] = 0x04;
    unsigned styles = 0;
    // One 4-bit field per side, left lowest: styles 1, 1, 2, 2 give 0x2211. Without the cap, a
    // style of 16 would spill into the next side's field.
    for (int side = 0; side < 4; ++side) styles |= std::min<unsigned>(x.BorderStyle[side], 15u) << (4 * side);
    PutU16(body, 10, styles);
    // A side without a line is written with colour 0, so its BorderColor does not survive a write
    // and a read.
    auto sideColor = [&](int side) -> unsigned {
        return x.BorderStyle[side] != 0 ? PaletteToBiffColor(x.BorderColor[side]) & 0x7F : 0u;
    };
    PutU16(body, 12, sideColor(bsLeft) | (sideColor(bsRight) << 7));
    // Top colour takes bits 0..6, bottom colour bits 7..13 and the fill pattern bits 26..31; the
    // bits between stay zero.
    PutU32(body, 14, sideColor(bsTop) | (sideColor(bsBottom) << 7) | (static_cast<std::uint32_t>(x.FillPattern & 0x3F) << 26));
    const unsigned pattern = PaletteToBiffColor(x.PatternColor) & 0x7F;
    const unsigned background = PaletteToBiffColor(x.BackgroundColor) & 0x7F;
    const bool solid = x.FillPattern == 1;
    // In the record a solid fill is painted with the foreground colour, while the image keeps that
    // colour in BackgroundColor. The two are therefore swapped for pattern 1, and XFRecordToImage
    // swaps them back.
    PutU16(body, 18, (solid ? background : pattern) | ((solid ? pattern : background) << 7));
    return body;
}

void XFRecordToImage(std::string_view body, TXFImage& x) {
    // Each field of the image is assigned below, so nothing of its former content remains. Both
    // indexes are taken as the record has them; mapping them to the workbook's lists is left to
    // the caller.
    x.FontIndex = static_cast<std::uint16_t>(U16(body, 0));
    x.FormatIndex = static_cast<std::uint16_t>(U16(body, 2));
    const unsigned protection = U16(body, 4);
    x.Locked = protection & 0x0001;
    x.StyleXF = (protection >> 2) & 1;
    const unsigned align = U8(body, 6);
    x.HAlign = align & 0x07;
    x.Wrap = (align >> 3) & 1;
    x.VAlign = (align >> 4) & 0x07;
    x.Rotation = static_cast<std::uint8_t>(U8(body, 7));
    x.Indent = U8(body, 8) & 0x0F;
    x.Merged = 0;  // merged areas come from their own records
    const unsigned styles = U16(body, 10);
    for (int side = 0; side < 4; ++side) x.BorderStyle[side] = (styles >> (4 * side)) & 0x0F;
    const unsigned lr = U16(body, 12);
    const std::uint32_t tb = U32(body, 14);
    x.BorderColor[bsLeft] = BiffToPaletteColor(static_cast<int>(lr & 0x7F));
    x.BorderColor[bsRight] = BiffToPaletteColor(static_cast<int>((lr >> 7) & 0x7F));
    x.BorderColor[bsTop] = BiffToPaletteColor(static_cast<int>(tb & 0x7F));
    x.BorderColor[bsBottom] = BiffToPaletteColor(static_cast<int>((tb >> 7) & 0x7F));
    x.FillPattern = static_cast<std::uint8_t>(tb >> 26);
    const unsigned fill = U16(body, 18);
    const std::uint8_t fore = BiffToPaletteColor(static_cast<int>(fill & 0x7F));
    const std::uint8_t back = BiffToPaletteColor(static_cast<int>((fill >> 7) & 0x7F));
    if (x.FillPattern == 1) {
        x.BackgroundColor = fore;
        x.PatternColor = back;
    } else {
        x.PatternColor = fore;
        x.BackgroundColor = back;
    }
}

bool IsDefaultXFImage(const TXFImage& x) {
    return x.FormatIndex == 0 && x.Wrap == 0 && x.FillPattern == 0 && x.Merged == 0 && x.Indent == 0 &&
           x.BorderStyle == std::array<std::uint8_t, 4>{0, 0, 0, 0} && x.Locked == 1;
}

// ---- Tables --------------------------------------------------------------------

TVirtualXFTable::TVirtualXFTable() {
    ResetCurrent();
    StoreCurrent();
    defaultIndex_ = 0;
    // Loading the stored image back fills Loaded() with its bytes, which ResetCurrent had left
    // empty; EnsureDefaultXF later searches for them.
    LoadCurrent(0);
    defaultImage_ = Loaded();
}

// Call it once the table has been refilled after Clear, since DefaultIndex may until then point at
// some other image. The search compares all 23 bytes, so a format that differs only in font is no
// match. When the default is missing, Current is reset before it is stored.
void TVirtualXFTable::EnsureDefaultXF() {
    defaultIndex_ = MutableImages().IndexOf(defaultImage_);
    if (defaultIndex_ < 0) {
        ResetCurrent();
        defaultIndex_ = StoreCurrent();
    }
}

}  // namespace xls

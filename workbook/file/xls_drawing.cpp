/*
 * Turns the drawing layer of a workbook, Escher records and the OBJ, TXO and NOTE records among
 * them, into pictures and shapes in memory, and back into records. Pictures collect in `blips_`
 * and shapes in `shapes_`. When reading, ReadSheetDrawing appends a shape and ReadObj and the TXO
 * methods fill in the last one, so records must arrive in file order; ReadNote finds its comment
 * by object id. Before writing, MapShapes must number the shapes, because both Write methods go
 * through `map_`. BlipIndex is 1-based as read from a file, but 0-based where shapes are added and
 * written.
 */
#include "workbook/file/xls_drawing.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/exceptions.h"
#include "platform/base/byte_order.h"
#include "workbook/common/errors.h"
#include "workbook/records/byte_reader.h"
#include "workbook/records/record_types.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/model/number_formats.h"

namespace xls {

namespace {

// Overwrites four bytes that must already be in the string; it does not grow it. Container lengths
// are written as 0 first and patched here once the content is known.
void Patch32(std::string& s, std::size_t at, std::uint32_t v) { plat::WriteLE32(s.data() + at, v); }
// An Escher record header: version and instance, type, length.
void Header(std::string& s, unsigned head, unsigned type, std::uint32_t length) {
    // The version fills the low 4 bits and the instance the 12 above: 0x04B2 is version 2,
    // instance 75. The length leaves out these 8 header bytes.
    PutU16(s, head);
    PutU16(s, type);
    PutU32(s, length);
}

// The common object data an OBJ record opens with: its kind (8 a picture, 25 a note), the object's id
// and its option flags, then reserved bytes.
std::string ObjCommonData(unsigned kind, std::int32_t objectId, unsigned flags) {
    std::string obj;
    PutU16(obj, 0x0015);
    // The 18 bytes are the kind, id and flags (2 each) and the 12 reserved bytes.
    PutU16(obj, 18);
    PutU16(obj, kind);
    PutU16(obj, static_cast<unsigned>(objectId));
    PutU16(obj, flags);
    obj.append(12, '\0');
    return obj;
}

std::int32_t Rounded(double v) { return static_cast<std::int32_t>(RoundHalfEven(v)); }

// PNG and JPEG store numbers with the high byte first. The casts to uint8_t keep bytes of 0x80 and
// above from being sign-extended. The caller checks that both bytes exist.
unsigned BE16(std::string_view d, std::size_t at) {
    return (static_cast<std::uint8_t>(d[at]) << 8) | static_cast<std::uint8_t>(d[at + 1]);
}
// The result is signed so that the negative height of a top-down bitmap survives; the caller
// checks the range.
std::int32_t LE32(std::string_view d, std::size_t at) { return static_cast<std::int32_t>(plat::ReadLE32(d.data() + at)); }

// Both picture errors are plat::Exception, the type ReadBlipData catches to fall back to keeping a
// picture as it was read.
[[noreturn]] void Unsupported() { throw plat::Exception("Unsupported image file format"); }
[[noreturn]] void BadJpeg() { throw plat::Exception("Invalid JPEG file format"); }
[[noreturn]] void BadDrawing() { throw EXLSError(xeDrawingStream); }

// Property id and value pairs of a comment box. Each takes 6 bytes in the file, so the 9 rows give
// the length 54 and the instance 9 (head 0x0093) in WriteSheetDrawing; adding a row means changing
// both.
constexpr std::uint32_t kCommentProperties[9][2] = {
    {0x0080, 0x00ED1AE8}, {0x00BF, 0x00080008}, {0x0158, 0}, {0x0181, 0x08000050}, {0x0183, 0x08000050},
    {0x01BF, 0x00110010}, {0x0201, 0},          {0x023F, 0x00030003}, {0x03BF, 0x000A0002},
};

// Record heads for pictures the library writes itself. Each instance here is even, which tells
// ReadBlipData that a single identifier follows.
unsigned BlipHead(std::uint8_t type) {
    switch (type) {
        case btEMF: return 0x3D40;
        case btWMF: return 0x2160;
        case btJPEG: return 0x46A0;
        case btPNG: return 0x6E00;
        case btDIB: return 0x7A80;
        default: return 0;
    }
}

// For these kinds the record puts an identifier and a tag byte before the picture, and `Data`
// holds neither. A metafile's `Data` still begins with its identifier.
bool IsRaster(std::uint8_t type) { return type == btJPEG || type == btPNG || type == btDIB; }

}  // namespace

// ---- Shape map ----

void TMSOShapeMap::Add(TMSOShape& shape) {
    // The sheet index must not be negative. Sheets without shapes keep a null slot, which is how
    // the writers tell that they have no drawing.
    const auto sheet = static_cast<std::size_t>(shape.Sheet);
    if (sheets_.size() <= sheet) sheets_.resize(sheet + 1);
    if (!sheets_[sheet]) sheets_[sheet] = std::make_unique<std::vector<TMSOShape*>>();
    // The map borrows the pointer, so the shape must stay alive and in place in memory while the
    // map is used.
    sheets_[sheet]->push_back(&shape);
    const auto n = static_cast<std::int32_t>(sheets_[sheet]->size());
    // Object ids count from 1 within each sheet and replace whatever id the shape had from reading
    // or from the Add methods.
    shape.ObjectId = n;
    // Each sheet's ids start from a multiple of 1024: the third shape of sheet 0 gets 1027, the
    // first of sheet 2 gets 3073. The multiple itself belongs to the sheet's group shape, which
    // WriteSheetDrawing writes.
    shape.ShapeId = 1024 * (shape.Sheet + 1) + n;
    maxShapeId_ = std::max(maxShapeId_, shape.ShapeId);
    maxSheet_ = std::max(maxSheet_, shape.Sheet);
}

int TMSOShapeMap::DrawingCount() const {
    return static_cast<int>(std::count_if(sheets_.begin(), sheets_.end(), [](const auto& p) { return p != nullptr; }));
}

const std::vector<TMSOShape*>* TMSOShapeMap::SheetShapes(int sheet) const {
    // Null stands both for a sheet outside the list and for one without shapes, so callers need a
    // single test.
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= sheets_.size()) return nullptr;
    return sheets_[static_cast<std::size_t>(sheet)].get();
}

std::int32_t TMSOShapeMap::LastShapeId(int sheet) const {
    const auto* list = SheetShapes(sheet);
    // Recomputes the id that Add gave to the sheet's last shape from the length of the list; 0
    // when there is none.
    return list && !list->empty() ? 1024 * (sheet + 1) + static_cast<std::int32_t>(list->size()) : 0;
}

// ---- Conversions ----

std::int32_t ColumnOffsetToPixels(std::int32_t offset, std::int32_t width) { return Rounded(offset * static_cast<double>(width) / 1024); }
// Column offsets are 1024ths of the column's width: 32 pixels in a 64-pixel column give 512. A
// hidden column of width 0 gives 0 instead of a division by zero.
std::int32_t PixelsToColumnOffset(std::int32_t pixels, std::int32_t width) {
    return width == 0 ? 0 : Rounded(pixels * 1024.0 / width);
}
// Row offsets are 256ths of the row's height: 128 in a 20-pixel row is 10 pixels.
std::int32_t RowOffsetToPixels(std::int32_t offset, std::int32_t height) { return Rounded(offset * static_cast<double>(height) / 256); }
std::int32_t PixelsToRowOffset(std::int32_t pixels, std::int32_t height) {
    return height == 0 ? 0 : Rounded(pixels * 256.0 / height);
}

// Puts a BMP file header before a bare DIB, which takes working out where the colour table ends
// and the pixels begin. An unknown or truncated header gives an empty string, which ConvertImage
// then rejects.
std::string BitmapFileOfDib(std::string_view dib) {
    if (dib.size() < 12) return {};
    const std::uint32_t headerSize = plat::ReadLE32(dib.data());
    std::string header, colours;
    std::size_t pixelsAt = 0;
    std::uint16_t bits = 0;
    if (headerSize == 12) {
        bits = plat::ReadLE16(dib.data() + 10);
        // Up to 8 bits per pixel there is a full colour table, above that none. With 8 bits it has
        // 256 entries of 3 bytes, so the pixels start at 12 + 768 = 780.
        const std::size_t count = bits <= 8 ? std::size_t{1} << bits : 0;
        if (dib.size() < 12 + 3 * count) return {};
        // The old 12-byte header is rewritten as a 40-byte one, its 16-bit width and height
        // widened to 32 bits, since ConvertImage reads 32-bit sizes at offsets 18 and 22 of the
        // file.
        PutU32(header, 40);
        PutU32(header, plat::ReadLE16(dib.data() + 4));
        PutU32(header, plat::ReadLE16(dib.data() + 6));
        PutU16(header, plat::ReadLE16(dib.data() + 8));
        PutU16(header, bits);
        header.append(24, '\0');  // no compression, the sizes and colour counts left to the pixels
        // Colours of 3 bytes become the 4-byte entries that go with the new header.
        for (std::size_t i = 0; i < count; ++i) {
            colours.append(dib.substr(12 + 3 * i, 3));
            colours.push_back('\0');
        }
        pixelsAt = 12 + 3 * count;
    } else if (headerSize >= 40 && headerSize <= dib.size()) {
        // The branch condition guarantees at least 40 bytes, which covers the fixed offsets read
        // here.
        bits = plat::ReadLE16(dib.data() + 14);
        const std::uint32_t compression = plat::ReadLE32(dib.data() + 16);
        const std::uint32_t used = plat::ReadLE32(dib.data() + 32);
        // A count of 0 in the header means the full table for the bit depth. The sum is done in 64
        // bits so that a huge count cannot wrap past the size check below.
        std::uint64_t count = used != 0 ? used : (bits <= 8 ? std::uint64_t{1} << bits : 0);
        // With compression 3 a 40-byte header is followed by three 4-byte masks; longer headers
        // hold them inside and need no extra bytes.
        std::uint64_t extra = 4 * count + (headerSize == 40 && compression == 3 ? 12 : 0);  // the colour masks
        if (headerSize + extra > dib.size()) return {};
        header = std::string(dib.substr(0, headerSize));
        colours = std::string(dib.substr(headerSize, static_cast<std::size_t>(extra)));
        pixelsAt = headerSize + static_cast<std::size_t>(extra);
    } else {
        return {};
    }
    std::string file = "BM";
    // The pixels' place in the file: a 40-byte header with 256 colours gives 14 + 40 + 1024 =
    // 1078.
    const std::size_t offset = 14 + header.size() + colours.size();
    PutU32(file, static_cast<std::uint32_t>(offset + dib.size() - pixelsAt));
    PutU32(file, 0);
    PutU32(file, static_cast<std::uint32_t>(offset));
    return file + header + colours + std::string(dib.substr(pixelsAt));
}


std::uint8_t BlipTypeOfData(std::string_view d) {
    // Ten bytes cover each offset tested below.
    if (d.size() < 10) return btNone;
    // Eight FF bytes open the library's own 10-byte prefix, used for data that has no file
    // signature to go by: byte 8 is the kind and byte 9 tells a metafile (FF) from a record kept
    // whole.
    if (d.substr(0, 8) == std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)) {
        // The kind is returned as stored, even when it is none of the named ones.
        if (d[9] == kKeptBlipMark) return static_cast<std::uint8_t>(d[8]);
        if (static_cast<std::uint8_t>(d[9]) == 0xFF) {
            if (d[8] == 2) return btEMF;
            if (d[8] == 3) return btWMF;
        }
    }
    if (d.substr(1, 3) == "PNG") return btPNG;
    // JFIF stands at offset 6, after the start marker, the APP0 marker and the segment length, 2
    // bytes each.
    if (d.substr(6, 4) == "JFIF") return btJPEG;
    // A JPEG without the JFIF marker (a camera's Exif file) is a JPEG all the same.
    if (d.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return btJPEG;
    if (d.substr(0, 2) == "BM") return btDIB;
    return btNone;
}

// Finds the picture's kind and pixel size and gives `Data` the form in which WriteDrawingGroup
// stores it. Raises plat::Exception for data it does not recognise.
TConvertedImage ConvertImage(std::string_view d) {
    TConvertedImage out;
    out.Type = BlipTypeOfData(d);
    // 18 bytes are the 10-byte prefix and the 8-byte header of the record behind it. The size is
    // not read from such a record, so it is set to 1 by 1.
    if (d.size() >= 18 && d[9] == kKeptBlipMark && d.substr(0, 8) == std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)) {
        out.Kept = true;
        out.Width = out.Height = 1;
        out.Data = std::string(d.substr(10));
        return out;
    }
    switch (out.Type) {
        case btEMF:
        case btWMF:
            out.Width = out.Height = 1;
            // Removes the prefix, leaving the record body, identifier first. A metafile's size is
            // not read either.
            out.Data = std::string(d.substr(10));
            return out;
        case btPNG:
            if (d.size() < 24) Unsupported();
            // The 32-bit width and height lie at 16 and 20, high byte first; reading at 18 and 22
            // takes their low halves.
            out.Width = static_cast<std::int32_t>(BE16(d, 18));
            out.Height = static_cast<std::int32_t>(BE16(d, 22));
            out.Data = std::string(d);
            return out;
        case btDIB:
            if (d.size() < 26) Unsupported();
            // The sizes follow the 14-byte file header and the 4-byte header size.
            out.Width = LE32(d, 18);
            out.Height = std::abs(LE32(d, 22));  // a top-down bitmap stores its height negative
            // The file header is cut off because the record holds a bare DIB; BitmapFileOfDib puts
            // one back on reading.
            out.Data = std::string(d.substr(14));
            return out;
        case btJPEG: {
            // The first frame header (SOF0-SOF15 but DHT, JPG and DAC), walking
            // the marker segments by their lengths: a thumbnail or a table
            // holding FF Cx bytes is never taken for the image.
            std::size_t pos = 2;
            while (true) {
                while (pos < d.size() && static_cast<std::uint8_t>(d[pos]) != 0xFF) ++pos;  // tolerate junk
                while (pos < d.size() && static_cast<std::uint8_t>(d[pos]) == 0xFF) ++pos;  // fill bytes
                if (pos >= d.size()) BadJpeg();
                const std::uint8_t marker = static_cast<std::uint8_t>(d[pos]);
                ++pos;
                // These markers stand alone, without a length, so the walk goes straight on to the
                // next marker.
                if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
                // At the end of the image or the start of its scan data, no frame header has been
                // found to give the size.
                if (marker == 0xD9 || marker == 0xDA || pos + 2 > d.size()) BadJpeg();
                const std::size_t length = BE16(d, pos);
                if ((marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                    // Length (2), precision (1), height (2) and width (2) make 7 bytes, which puts
                    // the height at pos + 3 and the width at pos + 5.
                    if (pos + 7 > d.size() || length < 7) BadJpeg();
                    out.Height = static_cast<std::int32_t>(BE16(d, pos + 3));
                    out.Width = static_cast<std::int32_t>(BE16(d, pos + 5));
                    out.Data = std::string(d);
                    return out;
                }
                // The length counts its own two bytes, so a smaller one is invalid.
                if (length < 2) BadJpeg();
                // With an APP0 segment of length 16 whose length field is at 4, the walk goes on
                // at 20. A length past the end of the data stops both scans above and raises
                // there.
                pos += length;
            }
        }
        default:
            Unsupported();
    }
}

// ---- TMSOData: building ----

int TMSOData::FindShape(std::int32_t objectId, std::int32_t sheet) const {
    // Object ids are unique within a sheet at most, so both values are compared; the first match
    // wins.
    for (std::size_t i = 0; i < shapes_.size(); ++i)
        if (shapes_[i]->ObjectId == objectId && shapes_[i]->Sheet == sheet) return static_cast<int>(i);
    return -1;
}

// Returns the 0-based index of a stored picture, reusing one that is already there: by file name
// when a name is given, without opening the file again, else by equal content among the pictures
// without a name.
int TMSOData::AddBlip(const std::string& fileName, std::string_view data, std::int32_t& width, std::int32_t& height,
                      std::string_view id) {
    // Declared outside the block because `data` becomes a view of it and is used after the block
    // ends.
    std::string fileBytes;
    if (!fileName.empty()) {
        for (std::size_t i = 0; i < blips_.size(); ++i) {
            if (blips_[i]->FileName == fileName) {
                width = blips_[i]->Width;
                height = blips_[i]->Height;
                return static_cast<int>(i);
            }
        }
        std::ifstream in(fileName, std::ios::binary);
        if (!in) throw plat::EInOutError(2, "Cannot open file \"" + fileName + "\". File not found.");
        fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        data = fileBytes;
    }
    // This raises before anything is stored, so an unusable picture leaves `blips_` as it was.
    TConvertedImage image = ConvertImage(data);
    if (fileName.empty()) {
        for (std::size_t i = 0; i < blips_.size(); ++i) {
            // The converted bytes are compared, not the input: a BMP has lost its 14-byte file
            // header by now.
            if (blips_[i]->FileName.empty() && blips_[i]->Data == image.Data) {
                width = blips_[i]->Width;
                height = blips_[i]->Height;
                return static_cast<int>(i);
            }
        }
    }
    auto blip = std::make_unique<TMSOBLIP>();
    blip->Type = image.Type;
    blip->Kept = image.Kept;
    blip->FileName = fileName;
    blip->Width = width = image.Width;
    blip->Height = height = image.Height;
    blip->Data = std::move(image.Data);
    // Identifiers of any other length are ignored; WriteDrawingGroup then writes 16 zero bytes.
    if (id.size() == 16) blip->Id = std::string(id);
    blips_.push_back(std::move(blip));
    return static_cast<int>(blips_.size()) - 1;
}

void TMSOData::AddImageShape(std::int32_t sheet, std::int32_t blip, const TMSOAnchor& anchor) {
    auto shape = std::make_unique<TMSOShapeImage>();
    shape->Sheet = sheet;
    shape->BlipIndex = blip;
    shape->Anchor = anchor;
    shapes_.push_back(std::move(shape));
    // A provisional id, counted over all sheets; MapShapes replaces it with one counted within the
    // sheet.
    shapes_.back()->ObjectId = ShapeCount();
    // The count is written with the picture. The index is 0-based here, and one outside `blips_`
    // raises std::out_of_range.
    ++blips_.at(static_cast<std::size_t>(blip))->RefCount;
}

void TMSOData::AddCommentShape(std::int32_t sheet, std::int32_t row, std::int32_t col, std::u16string text,
                               std::u16string author, std::string runs, const TMSOAnchor& anchor) {
    auto shape = std::make_unique<TMSOShapeComment>();
    shape->Sheet = sheet;
    shape->Row = row;
    shape->Col = col;
    shape->Text = std::move(text);
    shape->Author = std::move(author);
    // The formatting runs are raw bytes in file form, written unchanged after the text.
    shape->Runs = std::move(runs);
    shape->Anchor = anchor;
    shapes_.push_back(std::move(shape));
    shapes_.back()->ObjectId = ShapeCount();
}

void TMSOData::MapShapes() {
    // Adds to what the map already holds, so a second call would list every shape twice.
    for (auto& shape : shapes_) map_.Add(*shape);
}

// Removes shapes that cannot be written back and returns how many pictures went for lack of data,
// not counting those with object id -1.
int TMSOData::DropUnusableShapes() {
    int withoutData = 0;
    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (std::size_t i = shapes_.size(); i-- > 0;) {
        TMSOShape* shape = shapes_[i].get();
        bool drop = shape->ObjectId == -1;
        if (auto* image = dynamic_cast<TMSOShapeImage*>(shape)) {
            // The index is still 1-based as read: with three pictures 1 to 3 are valid, and 0
            // means no picture.
            const bool noData = image->BlipIndex <= 0 || image->BlipIndex > BlipCount() ||
                                blips_[static_cast<std::size_t>(image->BlipIndex - 1)]->Empty;
            if (noData && !drop) ++withoutData;
            drop = drop || noData;
        } else if (!dynamic_cast<TMSOShapeComment*>(shape)) {
            // Shapes that are neither pictures nor comments were created while reading just to
            // keep the records in step.
            drop = true;
        }
        if (drop) shapes_.erase(shapes_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return withoutData;
}

// ---- Reading ----

void TMSOData::ReadBlipData(TMSOBLIP& blip, unsigned instance, std::string_view record) {
    // The record must include its 8-byte header.
    const std::string_view body = record.substr(8);
    const bool twoIds = (instance & 1) != 0;  // a second identifier follows the first
    if (body.size() >= 16) blip.Id = std::string(body.substr(0, 16));
    if ((blip.Type == btEMF || blip.Type == btWMF) && !twoIds) {
        // A metafile gets the 10-byte prefix that BlipTypeOfData recognises, followed by the body
        // with its identifier.
        blip.Data = std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
        blip.Data.push_back(static_cast<char>(blip.Type));
        blip.Data.push_back('\xFF');
        blip.Data += body;
        return;
    }
    if (IsRaster(blip.Type)) {
        // 17 bytes with one identifier, 33 with two. The minimum below turns a body that is too
        // short into an empty picture instead of an out-of-range exception.
        const std::size_t skipped = 17 + (twoIds ? 16 : 0);  // identifiers and tag byte
        const std::string_view picture = body.substr(std::min(skipped, body.size()));
        // A bitmap is held as the BMP file a program opens: the file header
        // gives the file's size and where its pixels begin.
        blip.Data = blip.Type == btDIB ? BitmapFileOfDib(picture) : std::string(picture);
        // Data that is no picture the library knows of its kind is kept as read.
        try {
            // Called for its exceptions alone; the result is dropped. If it raises, control falls
            // through to the code that keeps the record whole.
            ConvertImage(blip.Data);
            return;
        } catch (const plat::Exception&) {
        }
    }
    // Another kind of picture (a TIFF, a PICT, a CMYK JPEG ...): the record as
    // it was read, behind a header of its own, written back unchanged.
    blip.Data = std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    // Metafiles with two identifiers come here too. The kind byte lets BlipTypeOfData return the
    // type without understanding the picture.
    blip.Data.push_back(static_cast<char>(blip.Type));
    blip.Data.push_back(kKeptBlipMark);
    blip.Data += record;
    // The length field sits at 14, after the 10-byte prefix and the first 4 bytes of the record
    // header. The record may have been cut to the data present, so its stated length is corrected.
    Patch32(blip.Data, 10 + 4, static_cast<std::uint32_t>(body.size()));  // the bytes the file really holds
    blip.Kept = true;
}

void TMSOData::ReadDrawingGroup(std::string_view data) {
    ByteReader r(data, xeDrawingStream);
    // A record header takes 8 bytes; a shorter rest is ignored.
    while (r.Left() > 7) {
        r.U16();  // version and instance
        const unsigned type = r.U16();
        const std::uint32_t length = r.U32();
        // Not skipping a container's content lets one flat loop reach the nested records without
        // recursion.
        if (type >= 0xF000 && type <= 0xF005) continue;  // containers: their records follow
        // A length that runs past the data is cut to what is left.
        const std::size_t end = r.Pos() + static_cast<std::size_t>(std::min<std::uint64_t>(length, r.Left()));
        if (type == 0xF007) {
            // Two kind bytes, the 16-byte identifier and a 2-byte value, in the order
            // WriteDrawingGroup puts them.
            r.SkipUpTo(20);
            const std::uint32_t size = r.U32();
            r.SkipUpTo(9);
            const std::uint32_t nameLength = r.U8();
            r.SkipUpTo(2);
            r.SkipUpTo(nameLength);  // the name's bytes, its closing zero included
            auto blip = std::make_unique<TMSOBLIP>();
            // An entry without a picture is stored all the same: shapes refer to pictures by
            // position, and leaving one out would shift the indexes of those after it.
            blip->Empty = true;
            // The picture's own record: a BLIP record type tells its kind.
            const std::size_t at = r.Pos();
            // The name may have carried the position past the end of the entry, so the order is
            // checked before the unsigned subtraction.
            if (size != 0 && end >= at && end - at >= 8) {
                const unsigned blipInstance = GetU16(data, at) >> 4;
                const unsigned blipRecord = GetU16(data, at + 2);
                const std::uint32_t length = static_cast<std::uint32_t>(LE32(data, at + 4));
                const std::string_view record = data.substr(at, 8 + std::min<std::size_t>(length, end - at - 8));
                // The range spans 256 record types, so the difference fits in a byte: 0xF01A gives
                // 2, the EMF kind.
                if (blipRecord >= 0xF018 && blipRecord <= 0xF117) {
                    blip->Empty = false;
                    blip->Type = static_cast<std::uint8_t>(blipRecord - 0xF018);
                    ReadBlipData(*blip, blipInstance, record);
                }
            }
            blips_.push_back(std::move(blip));
        }
        r.Seek(end);
    }
}

void TMSOData::ReadSheetDrawing(std::string_view data, std::int32_t sheet) {
    // Remembered for ReadObj, which is not told the sheet.
    sheet_ = sheet;
    ByteReader r(data, xeDrawingStream);
    // A sheet's drawing comes in several records, so this one may go on with the last shape, but
    // not with one of another sheet.
    TMSOShape* current = shapes_.empty() || shapes_.back()->Sheet != sheet ? nullptr : shapes_.back().get();
    while (r.Left() > 7) {
        const unsigned head = r.U16(), type = r.U16();
        const std::uint32_t length = r.U32();
        if (type >= 0xF000 && type <= 0xF005) continue;
        const std::size_t end = r.Pos() + static_cast<std::size_t>(std::min<std::uint64_t>(length, r.Left()));
        const unsigned instance = head >> 4;
        if (type == 0xF00A) {
            const std::uint32_t id = r.U32();
            std::unique_ptr<TMSOShape> shape;
            if (instance == 202) {
                shape = std::make_unique<TMSOShapeComment>();
            } else if (instance == 75) {
                shape = std::make_unique<TMSOShapeImage>();
            } else {
                // Other kinds get a plain shape, so that the OBJ record that follows does not land
                // on the shape before; DropUnusableShapes removes it later.
                shape = std::make_unique<TMSOShape>();
            }
            shape->Sheet = sheet;
            shape->ShapeId = static_cast<std::int32_t>(id);
            shapes_.push_back(std::move(shape));
            current = shapes_.back().get();
        } else if (type == 0xF00B) {
            // The instance is the number of properties, 6 bytes each; the position test asks for a
            // whole entry. Longer data after the entries is passed over by the Seek below.
            for (unsigned i = 0; i < instance && r.Pos() + 5 < end; ++i) {
                const unsigned id = r.U16();
                // A value above 0x7FFFFFFF is capped so that it stays positive as a signed index
                // and fails the range check in DropUnusableShapes.
                const std::uint32_t value = r.U32();
                // The picture's BLIP by its 1-based index; some writers leave out
                // the flag that says the value is a BLIP id (4000), and it is one anyway.
                if ((id & 0x3FFF) == 0x0104 && !(id & 0x8000) && current)
                    if (auto* image = dynamic_cast<TMSOShapeImage*>(current))
                        image->BlipIndex = static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
            }
        } else if (type == 0xF010) {
            // The anchor takes 18 bytes: a flag word and eight 16-bit numbers, in the same order
            // as WriteSheetDrawing writes them.
            if (end - r.Pos() <= 17 || shapes_.empty()) BadDrawing();
            if (current) {
                r.SkipUpTo(2);
                std::int32_t* fields[] = {&current->Anchor.Col1, &current->Anchor.Col1Offset, &current->Anchor.Row1,
                                          &current->Anchor.Row1Offset, &current->Anchor.Col2, &current->Anchor.Col2Offset,
                                          &current->Anchor.Row2, &current->Anchor.Row2Offset};
                for (std::int32_t* f : fields) *f = static_cast<std::int32_t>(r.U16());
            }
        }
        r.Seek(end);
    }
}

void TMSOData::ReadObj(std::string_view body) {
    ByteReader r(body, xeDrawingStream);
    while (r.Left() >= 4) {
        const unsigned type = r.U16(), size = r.U16();
        const std::size_t end = r.Pos() + std::min<std::size_t>(size, r.Left());
        if (type == 0x0015) {
            // The kind and the id need 4 bytes, both by the stated size and in the data present.
            if (size < 4 || r.Left() < 4) BadDrawing();
            const std::int32_t objType = static_cast<std::int32_t>(r.U16());
            const std::int32_t id = static_cast<std::int32_t>(r.U16());
            // The id goes to the last shape, so the OBJ must follow the drawing record that
            // created it. Other object kinds leave the shape's id untouched.
            if ((objType == 25 || objType == 8) && !shapes_.empty() && shapes_.back()->Sheet == sheet_)
                shapes_.back()->ObjectId = id;
            lastObjType_ = objType;
        }
        if (type == 0x0000) break;  // the end sub-record
        r.Seek(end);
    }
}

void TMSOData::ReadTxoText(std::u16string text) {
    auto* comment = shapes_.empty() ? nullptr : dynamic_cast<TMSOShapeComment*>(shapes_.back().get());
    // The text belongs to the last shape read, which must be a comment.
    if (!comment) BadDrawing();
    comment->Text = std::move(text);
}

void TMSOData::ReadTxoRuns(std::string runs) {
    auto* comment = shapes_.empty() ? nullptr : dynamic_cast<TMSOShapeComment*>(shapes_.back().get());
    if (!comment) BadDrawing();
    // Kept as raw bytes, without being parsed.
    comment->Runs = std::move(runs);
}

void TMSOData::ReadNote(std::string_view body, std::int32_t sheet) {
    // Row, column, flags, object id and author length take 2 bytes each.
    if (body.size() < 10) BadDrawing();
    ByteReader r(body, xeDrawingStream);
    const std::int32_t row = static_cast<std::int32_t>(r.U16()), col = static_cast<std::int32_t>(r.U16());
    r.SkipUpTo(2);
    const std::int32_t id = static_cast<std::int32_t>(r.U16());
    const std::uint32_t length = r.U16();
    std::u16string author;
    if (length != 0) {
        const bool wide = r.U8() != 0;
        // Stops at the end of the record when the length promises more characters than are there.
        for (std::uint32_t i = 0; i < length && r.Left() >= (wide ? 2u : 1u); ++i)
            author.push_back(static_cast<char16_t>(wide ? r.U16() : r.U8()));  // 8-bit text is Latin-1
    }
    // The comment is found by the id ReadObj gave it, so its OBJ must have been read already; a
    // note without its comment raises.
    const int index = FindShape(id, sheet);
    auto* comment = index < 0 ? nullptr : dynamic_cast<TMSOShapeComment*>(shapes_[static_cast<std::size_t>(index)].get());
    if (!comment) BadDrawing();
    comment->Author = std::move(author);
    comment->Row = row;
    comment->Col = col;
    comment->Sheet = sheet;
}

// ---- Writing ----

std::string TMSOData::WriteDrawingGroup() const {
    std::string s;
    if (shapes_.empty()) return s;
    int drawings = 0;
    for (int sheet = 0; sheet <= map_.MaxSheet(); ++sheet) drawings += map_.SheetShapes(sheet) != nullptr;
    // The outer container's length stays 0 until the last line patches it at offset 4.
    Header(s, 0x000F, 0xF000, 0);
    // Four 32-bit numbers and 8 bytes for each sheet with shapes: two such sheets give 32.
    Header(s, 0x0000, 0xF006, static_cast<std::uint32_t>(16 + 8 * drawings));
    PutU32(s, static_cast<std::uint32_t>(map_.MaxShapeId()));
    PutU32(s, static_cast<std::uint32_t>(drawings + 1));
    // Each sheet adds one group shape to the real ones: five shapes on two sheets count as 7. The
    // per-sheet counts below add 1 for the same reason.
    PutU32(s, static_cast<std::uint32_t>(ShapeCount() + drawings));
    PutU32(s, 1);
    for (int sheet = 0; sheet <= map_.MaxSheet(); ++sheet) {
        const auto* list = map_.SheetShapes(sheet);
        if (!list) continue;
        PutU32(s, static_cast<std::uint32_t>(sheet + 1));
        PutU32(s, static_cast<std::uint32_t>(list->size() + 1));
    }
    if (!blips_.empty()) {
        const std::size_t store = s.size();
        // The instance holds the number of pictures: three of them give the head 0x3F.
        Header(s, static_cast<unsigned>(blips_.size() * 16 + 0x0F), 0xF001, 0);
        for (const auto& blip : blips_) {
            const std::size_t bse = s.size();
            Header(s, blip->Type * 16u + 2u, 0xF007, 0);
            const bool raster = IsRaster(blip->Type);
            // The size of the whole picture record. A raster adds 8 header bytes, a 16-byte
            // identifier and a tag byte: 1000 bytes of PNG give 1025. A metafile's data has its
            // identifier already, and a kept record has its header too.
            const std::uint32_t size =
                static_cast<std::uint32_t>(blip->Data.size() + (blip->Kept ? 0 : raster ? 25 : 8));
            PutU8(s, blip->Type);
            PutU8(s, blip->Type);
            // A record kept as read names itself by its first identifier.
            if (blip->Kept && blip->Data.size() >= 24) {
                // The identifier follows the 8-byte record header inside the kept data, hence the
                // 24 bytes required.
                s.append(blip->Data, 8, 16);
            } else if (blip->Id.size() == 16) {
                s += blip->Id;
            } else {
                s.append(16, '\0');
            }
            PutU16(s, 0x00FF);
            PutU32(s, size);
            PutU32(s, static_cast<std::uint32_t>(blip->RefCount));
            PutU32(s, 0);
            s.append(4, '\0');
            if (blip->Kept) {
                s += blip->Data;
                Patch32(s, bse + 4, static_cast<std::uint32_t>(s.size() - bse - 8));
                continue;
            }
            // The reverse of the type calculation in ReadDrawingGroup; the length leaves out this
            // header.
            Header(s, BlipHead(blip->Type), 0xF018u + blip->Type, size - 8);
            if (raster) {
                s += blip->Id.size() == 16 ? blip->Id : std::string(16, '\0');
                PutU8(s, 0xFF);
            }
            s += blip->Data;
            Patch32(s, bse + 4, static_cast<std::uint32_t>(s.size() - bse - 8));
        }
        Patch32(s, store + 4, static_cast<std::uint32_t>(s.size() - store - 8));
    }
    Header(s, 0x0033, 0xF00B, 18);
    for (auto [id, value] : {std::pair{0x00BFu, 0x00080008u}, {0x0181u, 0x08000041u}, {0x01C0u, 0x08000040u}}) {
        PutU16(s, id);
        PutU32(s, value);
    }
    Header(s, 0x0040, 0xF11E, 16);
    for (std::uint32_t colour : {0x0800000Du, 0x0800000Cu, 0x08000017u, 0x100000F7u}) PutU32(s, colour);
    Patch32(s, 4, static_cast<std::uint32_t>(s.size() - 8));
    return s;
}

// Returns record types with their bodies in file order: for each shape its drawing, OBJ and, for a
// comment, text records, then the NOTE records of the sheet.
std::vector<std::pair<std::uint16_t, std::string>> TMSOData::WriteSheetDrawing(std::int32_t sheet) const {
    std::vector<std::pair<std::uint16_t, std::string>> records;
    const auto* list = map_.SheetShapes(sheet);
    if (!list || list->empty()) return records;
    std::size_t escher = 0;  // Escher bytes of every MSODRAWING of the sheet
    std::size_t first = 0;   // index of the first MSODRAWING record
    auto anchorAndData = [](std::string& s, const TMSOAnchor& a) {
        Header(s, 0x0000, 0xF010, 18);
        PutU16(s, 2);
        for (std::int32_t v : {a.Col1, a.Col1Offset, a.Row1, a.Row1Offset, a.Col2, a.Col2Offset, a.Row2, a.Row2Offset})
            PutU16(s, static_cast<unsigned>(v));
        // Empty here: the shape's object data is the OBJ record that comes next.
        Header(s, 0x0000, 0xF011, 0);
    };
    bool head = true;
    for (TMSOShape* shape : *list) {
        std::string d;
        // The first shape written also opens the two containers that hold the drawing records of
        // the whole sheet.
        if (head) {
            Header(d, 0x000F, 0xF002, 0);
            Header(d, 0x0010, 0xF008, 8);
            PutU32(d, static_cast<std::uint32_t>(ShapeCount() + 1));
            PutU32(d, static_cast<std::uint32_t>(map_.LastShapeId(sheet)));
            Header(d, 0x000F, 0xF003, 0);
            // The group shape's content: a 16-byte and an 8-byte record, each with an 8-byte
            // header, make 40.
            Header(d, 0x000F, 0xF004, 40);
            Header(d, 0x0001, 0xF009, 16);
            d.append(16, '\0');
            Header(d, 0x0002, 0xF00A, 8);
            // The id that TMSOShapeMap::Add leaves free by starting at 1 above it.
            PutU32(d, static_cast<std::uint32_t>(1024 * (sheet + 1)));
            PutU32(d, 0x5);
        }
        const std::size_t container = d.size();
        Header(d, 0x000F, 0xF004, 0);
        if (auto* image = dynamic_cast<TMSOShapeImage*>(shape)) {
            const TMSOBLIP& blip = *blips_.at(static_cast<std::size_t>(image->BlipIndex));
            Header(d, 0x04B2, 0xF00A, 8);
            PutU32(d, static_cast<std::uint32_t>(shape->ShapeId));
            PutU32(d, 0xA00);
            std::string name;
            // The file name is widened byte by byte to 16-bit units and closed with a zero unit.
            for (char c : blip.FileName) PutU16(name, static_cast<std::uint8_t>(c));
            PutU16(name, 0);
            // 12 bytes for the two property entries, then the name: "a.png" takes 12 bytes with
            // its zero, 24 in all.
            Header(d, 0x0023, 0xF00B, static_cast<std::uint32_t>(12 + name.size()));
            PutU16(d, 0x4104);
            // Back to the 1-based index used in the file.
            PutU32(d, static_cast<std::uint32_t>(image->BlipIndex + 1));
            PutU16(d, 0xC105);
            // The 0x8000 bit in the id above makes this value the length of data placed after the
            // entries, here the name.
            PutU32(d, static_cast<std::uint32_t>(name.size()));
            d += name;
            anchorAndData(d, shape->Anchor);
            Patch32(d, container + 4, static_cast<std::uint32_t>(d.size() - container - 8));
            if (head) first = records.size();
            escher += d.size();
            records.emplace_back(rtMsoDrawing, std::move(d));
            std::string obj = ObjCommonData(8, shape->ObjectId, 0x6011);
            for (unsigned v : {0x0007u, 2u, 0xFFFFu, 0x0008u, 2u, 0x0001u, 0u, 0u}) PutU16(obj, v);
            records.emplace_back(rtObj, std::move(obj));
        } else if (auto* comment = dynamic_cast<TMSOShapeComment*>(shape)) {
            Header(d, 0x0CA2, 0xF00A, 8);
            PutU32(d, static_cast<std::uint32_t>(shape->ShapeId));
            PutU32(d, 0xA00);
            Header(d, 0x0093, 0xF00B, 54);
            for (const auto& p : kCommentProperties) {
                PutU16(d, p[0]);
                PutU32(d, p[1]);
            }
            anchorAndData(d, shape->Anchor);
            // The container also holds the ClientTextbox of the next MSODRAWING.
            Patch32(d, container + 4, static_cast<std::uint32_t>(d.size() - container - 8 + 8));
            if (head) first = records.size();
            escher += d.size();
            records.emplace_back(rtMsoDrawing, std::move(d));
            std::string obj = ObjCommonData(25, shape->ObjectId, 0x4011);
            PutU16(obj, 0x000D);
            PutU16(obj, 22);
            obj += std::string("\x38\x98\xEB\x79\x19\x2D\x92\x42\xBE\x49\x77\x64\xE2\xC4\x18\xED", 16);
            obj += std::string("\x00\x00\x10\x00\x00\x00", 6);
            PutU16(obj, 0);
            PutU16(obj, 0);
            records.emplace_back(rtObj, std::move(obj));
            std::string box;
            Header(box, 0x0000, 0xF00D, 0);
            // The text box header is a drawing record of its own but lies inside the open
            // containers, so it counts towards their lengths.
            escher += box.size();
            records.emplace_back(rtMsoDrawing, std::move(box));
            std::string txo;
            PutU16(txo, 0x0212);
            PutU16(txo, 0);
            txo.append(6, '\0');
            // The text is counted in UTF-16 units, the runs in bytes.
            PutU16(txo, static_cast<unsigned>(comment->Text.size()));
            PutU16(txo, static_cast<unsigned>(comment->Runs.size()));
            PutU32(txo, 0);
            records.emplace_back(rtTxo, std::move(txo));
            // The text in pieces of whole characters, each with its option byte.
            for (std::size_t at = 0; at < comment->Text.size();) {
                // A record body holds up to 8224 bytes: one option byte and 4111 units of 2 bytes.
                // A text of 5000 units is split into 4111 and 889.
                const std::size_t n = std::min<std::size_t>(comment->Text.size() - at, (8224 - 1) / 2);
                std::string piece;
                PutU8(piece, 1);
                for (std::size_t k = at; k < at + n; ++k) PutU16(piece, comment->Text[k]);
                records.emplace_back(rtContinue, std::move(piece));
                at += n;
            }
            if (!comment->Runs.empty()) records.emplace_back(rtContinue, comment->Runs);
        } else {
            // Nothing was added for this shape, and `head` stays set, so the next one opens the
            // containers.
            continue;
        }
        head = false;
    }
    // The two open container lengths, counted over every MSODRAWING of the sheet.
    std::string& firstBody = records[first].second;
    Patch32(firstBody, 4, static_cast<std::uint32_t>(escher - 8));
    // The second container starts at 24, after the first header (8) and a 16-byte record. Its
    // length leaves out those 24 bytes and its own header, hence 32.
    Patch32(firstBody, 24 + 4, static_cast<std::uint32_t>(escher - 32));
    // The notes come after the shapes because ReadNote looks up the comment by its object id.
    for (TMSOShape* shape : *list) {
        auto* comment = dynamic_cast<TMSOShapeComment*>(shape);
        if (!comment) continue;
        std::string note;
        PutU16(note, static_cast<unsigned>(comment->Row));
        PutU16(note, static_cast<unsigned>(comment->Col));
        PutU16(note, 0);
        PutU16(note, static_cast<unsigned>(comment->ObjectId));
        PutU16(note, static_cast<unsigned>(comment->Author.size()));
        PutU8(note, 1);
        for (char16_t c : comment->Author) PutU16(note, c);
        PutU8(note, 0);  // one unused byte: other readers allow no more
        records.emplace_back(rtNote, std::move(note));
    }
    return records;
}

}  // namespace xls

// Pictures and cell comments as the workbook file stores them: the drawing
// group of the workbook (the image data, BLIPs) and one drawing per sheet
// (the shapes), both in the Office drawing record format. TMSOData is their
// in-memory form for one read or one save: it imports image files, reads the
// drawing records and writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

enum TBlipType : std::uint8_t { btNone = 0, btEMF = 2, btWMF = 3, btJPEG = 5, btPNG = 6, btDIB = 7 };

struct TMSOBLIP {
    std::string Data;           // stored form (a DIB without its file header, ...)
    std::string FileName;       // 8-bit; empty for an image from memory or from a file being read
    std::int32_t RefCount = 0;  // image shapes using it
    std::int32_t Width = 0;     // pixels
    std::int32_t Height = 0;
    std::uint8_t Type = btNone;  // the BLIP record's kind: one of TBlipType, or another the file holds
    bool Empty = false;  // read with no data
    bool Kept = false;   // Data is the BLIP record as read (a kind the library cannot convert), written back so
    // The picture's 16-byte identifier as a file gave it; empty for a new picture (written as zeros).
    std::string Id;
};

// Anchor: first column and its offset (1/1024 of the column width), first row
// and its offset (1/256 of the row height), then the same for the last cell.
struct TMSOAnchor {
    std::int32_t Col1 = 0, Col1Offset = 0, Row1 = 0, Row1Offset = 0;
    std::int32_t Col2 = 0, Col2Offset = 0, Row2 = 0, Row2Offset = 0;
};

class TMSOShape {
public:
    virtual ~TMSOShape() = default;
    std::int32_t Sheet = 0;
    TMSOAnchor Anchor;
    std::int32_t ObjectId = -1;
    std::int32_t ShapeId = 0;
};

class TMSOShapeImage : public TMSOShape {
public:
    std::int32_t BlipIndex = 0;  // 1-based as read from a file, 0-based as added for writing
};

class TMSOShapeComment : public TMSOShape {
public:
    std::int32_t Row = 0, Col = 0;
    std::u16string Text, Author;
    std::string Runs;  // 8-byte text-object runs
};

class TMSOShapeMap {
public:
    void Add(TMSOShape& shape);
    int DrawingCount() const;
    const std::vector<TMSOShape*>* SheetShapes(int sheet) const;
    std::int32_t LastShapeId(int sheet) const;
    std::int32_t MaxShapeId() const { return maxShapeId_; }
    int MaxSheet() const { return maxSheet_; }

private:
    std::vector<std::unique_ptr<std::vector<TMSOShape*>>> sheets_;
    std::int32_t maxShapeId_ = 0;
    int maxSheet_ = -1;
};

// Offsets inside a cell and pixels, rounded half to even.
std::int32_t ColumnOffsetToPixels(std::int32_t offset, std::int32_t width);
std::int32_t PixelsToColumnOffset(std::int32_t pixels, std::int32_t width);
std::int32_t RowOffsetToPixels(std::int32_t offset, std::int32_t height);
std::int32_t PixelsToRowOffset(std::int32_t pixels, std::int32_t height);

// The type of image data by its first bytes (0 when unknown).
std::uint8_t BlipTypeOfData(std::string_view data);
// A BMP file of a bitmap as the file formats hold it without a file header (a
// bitmap header, the colour table, the pixels): a header of the oldest form
// (12 bytes, 16-bit sizes, 3-byte colours) becomes the common one (40 bytes,
// 4-byte colours), which every reader knows. Empty when the header is not one
// of these.
std::string BitmapFileOfDib(std::string_view dib);
struct TConvertedImage {
    std::uint8_t Type = btNone;
    std::int32_t Width = 0, Height = 0;
    std::string Data;  // stored form
    bool Kept = false;  // a picture read from a workbook that the library cannot convert: its BLIP record
};
// A picture read from a workbook that the library cannot convert (another
// kind than EMF, WMF, JPEG, PNG and DIB, or data that is not what its kind
// says) is held as 8 bytes FF, its BLIP kind, FE and its whole BLIP record.
inline constexpr char kKeptBlipMark = '\xFE';
// Raises plat::Exception "Unsupported image file format" or "Invalid JPEG file
// format". A JPEG's size is that of its first frame header, found by walking
// the marker segments by their lengths.
TConvertedImage ConvertImage(std::string_view source);

class TMSOData {
public:
    int BlipCount() const { return static_cast<int>(blips_.size()); }
    TMSOBLIP& GetBlip(int index) { return *blips_.at(static_cast<std::size_t>(index)); }
    int ShapeCount() const { return static_cast<int>(shapes_.size()); }
    TMSOShape& GetShape(int index) { return *shapes_.at(static_cast<std::size_t>(index)); }
    int FindShape(std::int32_t objectId, std::int32_t sheet) const;
    const TMSOShapeMap& Map() const { return map_; }

    // Imports an image from the named file (an 8-bit path) or, with no name,
    // from `data`; an image imported before is reused. Returns the 0-based
    // index; width and height in pixels.
    int AddBlip(const std::string& fileName, std::string_view data, std::int32_t& width, std::int32_t& height,
                std::string_view id = {});
    void AddImageShape(std::int32_t sheet, std::int32_t blip, const TMSOAnchor& anchor);
    void AddCommentShape(std::int32_t sheet, std::int32_t row, std::int32_t col, std::u16string text,
                         std::u16string author, std::string runs, const TMSOAnchor& anchor);
    void MapShapes();
    // Drops the shapes the model cannot take; returns how many of them were
    // pictures placed by the file whose picture data it does not hold.
    int DropUnusableShapes();

    // Reading.
    void ReadDrawingGroup(std::string_view data);
    void ReadSheetDrawing(std::string_view data, std::int32_t sheet);
    void ReadObj(std::string_view body);
    // Text and runs of the comment shape of the last OBJ (a comment's); false
    // when the last OBJ was no comment.
    bool TxoBelongsToComment() const { return lastObjType_ == 25; }
    void ReadTxoText(std::u16string text);
    void ReadTxoRuns(std::string runs);
    void ReadNote(std::string_view body, std::int32_t sheet);

    // Writing, after MapShapes.
    std::string WriteDrawingGroup() const;
    // The sheet's records as (record number, body) pairs.
    std::vector<std::pair<std::uint16_t, std::string>> WriteSheetDrawing(std::int32_t sheet) const;

private:
    // The picture of a BLIP record (8-byte header, then its body) in the
    // stored form of its kind, or kept as read.
    static void ReadBlipData(TMSOBLIP& blip, unsigned instance, std::string_view record);

    std::vector<std::unique_ptr<TMSOBLIP>> blips_;
    std::vector<std::unique_ptr<TMSOShape>> shapes_;
    TMSOShapeMap map_;
    std::int32_t sheet_ = 0;
    std::int32_t lastObjType_ = -1;
};

}  // namespace xls

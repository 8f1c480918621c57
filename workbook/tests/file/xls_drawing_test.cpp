// Pictures and comments: image import (sizes from the image's own headers),
// the anchor arithmetic, the drawing records both ways, and what other
// programs make of them (python3-xlrd reads our notes, LibreOffice shows our
// pictures and comments, and its own drawings read back with their bytes).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_drawing.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/tests/file/xls_png.h"
#include "workbook/tests/fixture.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/model/cells.h"
#include "workbook/model/comments.h"
#include "workbook/model/images.h"
#include "workbook/model/workbook.h"

namespace xls {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Bmp(std::int32_t width, std::int32_t height) {
    std::string b = "BM";
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    le32(54 + 4);
    le32(0);
    le32(54);
    le32(40);
    le32(static_cast<std::uint32_t>(width));
    le32(static_cast<std::uint32_t>(height));
    b += std::string("\x01\x00\x18\x00", 4);
    b.append(24, '\0');
    b += "\x10\x20\x30\x00";
    return b;
}

// A JPEG head: SOI, an APP1 segment holding a thumbnail's frame header (FF C0
// with 16 x 8), a Huffman table holding FF C0 bytes, then the image's frame
// header with 640 x 480.
std::string Jpeg() {
    auto segment = [](unsigned marker, const std::string& payload) {
        std::string s{'\xFF', static_cast<char>(marker)};
        s.push_back(static_cast<char>((payload.size() + 2) >> 8));
        s.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
        return s + payload;
    };
    std::string j("\xFF\xD8", 2);
    j += segment(0xE1, std::string("Exif\0\0\xFF\xC0\x00\x11\x08\x00\x08\x00\x10", 15));
    j += segment(0xC4, std::string("\x00\xFF\xC0\x01", 4));
    j += segment(0xC0, std::string("\x08\x01\xE0\x02\x80\x01\x01\x11\x00", 9));
    j += std::string("\xFF\xD9", 2);
    return j;
}

class Drawing : public kvtest::XlsTest {};

TEST_F(Drawing, ImagesAreRecognisedAndSizedByTheirHeaders) {
    TConvertedImage png = ConvertImage(ftest::MakePng(300, 200));
    EXPECT_EQ(png.Type, btPNG);
    EXPECT_EQ(png.Width, 300);
    EXPECT_EQ(png.Height, 200);
    const std::string bmp = Bmp(3, -2);  // top-down
    TConvertedImage dib = ConvertImage(bmp);
    EXPECT_EQ(dib.Type, btDIB);
    EXPECT_EQ(dib.Width, 3);
    EXPECT_EQ(dib.Height, 2);
    EXPECT_EQ(dib.Data, bmp.substr(14));
    TConvertedImage jpeg = ConvertImage(Jpeg());
    EXPECT_EQ(jpeg.Type, btJPEG);
    EXPECT_EQ(jpeg.Width, 640);
    EXPECT_EQ(jpeg.Height, 480);
    struct Bad {
        std::string data;
        const char* message;
    };
    for (const Bad& bad : {Bad{"GIF89a\x01\x00\x01\x00\x00\x00", "Unsupported image file format"},
                           Bad{"short", "Unsupported image file format"},
                           Bad{Jpeg().substr(0, 30), "Invalid JPEG file format"}}) {
        try {
            ConvertImage(bad.data);
            ADD_FAILURE() << bad.message;
        } catch (const plat::Exception& e) {
            EXPECT_STREQ(e.what(), bad.message);
        }
    }
    EXPECT_EQ(ColumnOffsetToPixels(512, 64), 32);
    EXPECT_EQ(PixelsToRowOffset(10, 20), 128);
    EXPECT_EQ(PixelsToColumnOffset(5, 0), 0);
    EXPECT_EQ(RowOffsetToPixels(128, 21), 10);  // 10.5 rounds to even
}

TEST_F(Drawing, ShapesAreNumberedPerSheetAndImagesShared) {
    TMSOData data;
    std::int32_t w, h;
    const std::string png = ftest::MakePng(4, 4);
    const int a = data.AddBlip("", png, w, h);
    const int b = data.AddBlip("", png, w, h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(data.BlipCount(), 1);
    data.AddImageShape(0, a, {});
    data.AddImageShape(2, a, {});
    data.AddImageShape(0, a, {});
    data.AddCommentShape(0, 1, 1, u"t", u"a", "", {});
    data.MapShapes();
    EXPECT_EQ(data.GetBlip(0).RefCount, 3);
    EXPECT_EQ(data.GetShape(0).ShapeId, 1025);
    EXPECT_EQ(data.GetShape(1).ShapeId, 3073);
    EXPECT_EQ(data.GetShape(2).ShapeId, 1026);
    EXPECT_EQ(data.GetShape(3).ShapeId, 1027);
    EXPECT_EQ(data.Map().LastShapeId(0), 1024 + 3);
    EXPECT_EQ(data.Map().LastShapeId(1), 0);
    EXPECT_EQ(data.Map().DrawingCount(), 2);
    // One comment's records: MSODRAWING, OBJ, MSODRAWING (the text box), TXO, text, runs, then NOTE.
    TMSOData one;
    one.AddCommentShape(0, 0, 0, u"hello", u"me", std::string(16, '\0'), {});
    one.MapShapes();
    const auto records = one.WriteSheetDrawing(0);
    std::vector<unsigned> types;
    for (const auto& r : records) types.push_back(r.first);
    EXPECT_EQ(types, (std::vector<unsigned>{0xEC, 0x5D, 0xEC, 0x1B6, 0x3C, 0x3C, 0x1C}));
    const std::string& head = records[0].second;
    const std::size_t escher = head.size() + records[2].second.size();
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[at]) | static_cast<std::uint8_t>(head[at + 1]) << 8 |
                                          static_cast<std::uint8_t>(head[at + 2]) << 16 | static_cast<std::uint8_t>(head[at + 3]) << 24);
    };
    EXPECT_EQ(u32(4), escher - 8);       // DgContainer
    EXPECT_EQ(u32(28), escher - 32);     // SpgrContainer
    EXPECT_EQ(u32(80 + 4), head.size() - 80 - 8 + 8);  // the comment's SpContainer counts the text box header
}

// A workbook with pictures on two sheets and comments, as the reports keep them.
void FillDrawings(TWorkbook& wb, const std::string& pngFile) {
    TSheet& first = wb.Sheets().GetSheet(0);
    first.Images().Add(pngFile, 1, 2, 3, 5);  // filling B3:D6
    first.Cells().GetCell(0, 0)->SetValue(TCellValue(1.0));
    TItemRef<TCellComment> c = first.Comments().GetComment(4, 0);
    c->SetText(u"Проверить пролёт");
    c->SetAuthor(u"Инженер");
    const int second = wb.Sheets().AddSheet(u"Second");
    TSheet& s = wb.Sheets().GetSheet(second);
    const std::string png = ftest::MakePng(30, 20, 10);
    s.Images().AddFromStream(png, 0, png.size(), 2, 1, 5, 3, 0, 0);  // its own size
    s.Comments().GetComment(0, 0)->SetText(u"second sheet note");
    s.Comments().GetComment(0, 0)->SetAuthor(u"B");
}

// A bitmap picture read from a file is handed to the program as a BMP file
// that another reader opens: its header gives the file's size and where the
// pixels begin, and the pixels are those of the picture.
TEST_F(Drawing, ABitmapReadFromAFileIsAWholeBmpFile) {
    KV_REQUIRE_PYTHON_MODULE("PIL");
    kvtest::TempDir dir;
    const std::string bmpFile = dir.File("picture.bmp");
    auto made = kvtest::RunOracle("image_write.py", {"bmp", bmpFile});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto source = kvtest::RunOracle("bmp_check.py", {bmpFile});
    ASSERT_EQ(source.exitCode, 0) << source.err;
    TWorkbook wb(1);
    wb.Sheets().GetSheet(0).Images().Add(bmpFile, 1, 1, 2, 2);
    const std::vector<std::uint8_t> saved = TXLSWriter(wb, false).SaveToMemory(u"");
    TWorkbook back(1);
    TXLSReader(back, {}).ReadMemory(saved, u"");
    ASSERT_EQ(back.Sheets().GetSheet(0).Images().Count(), 1);
    const TXLSImage& picture = back.Sheets().GetSheet(0).Images().Get(0);
    ASSERT_TRUE(picture.Data.has_value());
    const std::string handed = dir.File("handed.bmp");
    std::ofstream(handed, std::ios::binary) << *picture.Data;
    const auto seen = kvtest::RunOracle("bmp_check.py", {handed});
    ASSERT_EQ(seen.exitCode, 0) << seen.err;
    // 3 x 2 pixels of 24 bits, rows padded to 12 bytes: 14 + 40 + 24 bytes, the pixels after both headers.
    EXPECT_EQ(seen.out.substr(0, seen.out.find('\n')), "header 78 54 78");
    EXPECT_EQ(seen.out, source.out);
}

TEST_F(Drawing, PicturesAndCommentsSurviveOurRoundTripAndXlrdReadsTheNotes) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    kvtest::TempDir dir;
    const std::string pngFile = dir.File("picture.png");
    const std::string png = ftest::MakePng(300, 200);
    std::ofstream(pngFile, std::ios::binary) << png;
    TWorkbook wb(1);
    FillDrawings(wb, pngFile);
    const std::string file = dir.File("drawings.xls");
    TXLSWriter(wb, false).SaveFile(file);

    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {file});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("NOTE 0 4 0 Инженер|Проверить пролёт"), std::string::npos) << dump.out.substr(0, 500);
    EXPECT_NE(dump.out.find("NOTE 1 0 0 B|second sheet note"), std::string::npos);

    TWorkbook back(1);
    TXLSReader(back, {}).ReadFile(file, u"");
    TSheet& first = back.Sheets().GetSheet(0);
    ASSERT_EQ(first.Images().Count(), 1);
    const TXLSImage& picture = first.Images().Get(0);
    ASSERT_TRUE(picture.Data.has_value());
    EXPECT_TRUE(*picture.Data == png);
    EXPECT_EQ(picture.Col1, 1);
    EXPECT_EQ(picture.Row1, 2);
    EXPECT_EQ(picture.Width, 3 * CurrentScreenMetrics().defaultColumnWidth);
    EXPECT_EQ(picture.Height, 4 * CurrentScreenMetrics().defaultRowHeight);
    ASSERT_EQ(first.Comments().Count(), 1);
    EXPECT_EQ(first.Comments().Get(0)->GetText(), u"Проверить пролёт");
    EXPECT_EQ(first.Comments().Get(0)->GetAuthor(), u"Инженер");
    EXPECT_EQ(first.Comments().Get(0)->Row(), 4);
    TSheet& second = back.Sheets().GetSheet(1);
    ASSERT_EQ(second.Images().Count(), 1);
    EXPECT_EQ(second.Images().Get(0).Width, 30);
    EXPECT_EQ(second.Images().Get(0).Height, 20);
    EXPECT_EQ(second.Images().Get(0).ColOffset, 5);
    EXPECT_EQ(second.Images().Get(0).RowOffset, 3);
    EXPECT_EQ(second.Comments().Get(0)->GetText(), u"second sheet note");

    // Saved again, the pictures keep their bytes.
    const std::vector<std::uint8_t> again = TXLSWriter(back, true).SaveToMemory(u"");
    TWorkbook third(1);
    TXLSReader(third, {}).ReadMemory(again, u"");
    ASSERT_EQ(third.Sheets().GetSheet(0).Images().Count(), 1);
    EXPECT_TRUE(*third.Sheets().GetSheet(0).Images().Get(0).Data == png);
    EXPECT_EQ(third.Sheets().GetSheet(1).Comments().Get(0)->GetAuthor(), u"B");
}

TEST_F(Drawing, AMissingOrBadImageFailsTheSaveBeforeTheTargetIsTouched) {
    kvtest::TempDir dir;
    const std::string target = dir.File("t.xls");
    std::ofstream(target, std::ios::binary) << "old";
    TWorkbook wb(1);
    wb.Sheets().GetSheet(0).Images().Add(dir.File("missing.png"), 0, 0, 1, 1);
    EXPECT_THROW(TXLSWriter(wb, false).SaveFile(target), plat::EInOutError);
    TWorkbook gif(1);
    const std::string data = "GIF89a\x01\x00\x01\x00\x00\x00";
    gif.Sheets().GetSheet(0).Images().AddFromStream(data, 0, data.size(), 0, 0, 0, 0, 0, 0);
    EXPECT_THROW(TXLSWriter(gif, false).SaveFile(target), plat::Exception);
    EXPECT_TRUE(ReadAll(target) == "old");
}

TEST_F(Drawing, LibreOfficeShowsOurPicturesAndComments) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PYTHON_MODULE("uno");
    kvtest::TempDir dir;
    const std::string pngFile = dir.File("picture.png");
    std::ofstream(pngFile, std::ios::binary) << ftest::MakePng(300, 200);
    TWorkbook wb(1);
    FillDrawings(wb, pngFile);
    TXLSWriter(wb, false).SaveFile(dir.File("ours.xls"));
    auto seen = kvtest::RunOracle("xls_lo.py", {"notes", dir.File("ours.xls")});
    ASSERT_EQ(seen.exitCode, 0) << seen.err;
    // Comments at their cells with their text; pictures anchored at their cells
    // (sizes follow LibreOffice's own column widths, so they are not compared).
    for (const char* line : {"NOTE 0 4 0 ", "|Проверить пролёт\n", "NOTE 1 0 0 ", "|second sheet note\n", "IMAGE 0 2,1 ",
                             "IMAGE 1 1,2 "}) {
        EXPECT_NE(seen.out.find(line), std::string::npos) << line << "\n" << seen.out;
    }
}

TEST_F(Drawing, LibreOfficeDrawingsReadWithTheirBytes) {
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"rich", dir.Path()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    TWorkbook wb(1);
    TXLSReader(wb, {}).ReadFile(dir.File("rich.xls"), u"");
    TSheet& data = wb.Sheets().GetSheet(0);
    ASSERT_EQ(data.Images().Count(), 1);
    EXPECT_TRUE(*data.Images().Get(0).Data == ReadAll(dir.File("picture.png")));
    EXPECT_EQ(data.Images().Get(0).Col1, 6);  // anchored at G2 in the source
    EXPECT_EQ(data.Images().Get(0).Row1, 1);
    // The identifier LibreOffice gave the picture is read, and the copy holds it
    // in its BSE and its BLIP record.
    const std::string id = data.Images().Get(0).PictureId;
    ASSERT_EQ(id.size(), 16u);
    EXPECT_NE(id, std::string(16, '\0'));
    EXPECT_NE(ReadAll(dir.File("rich.xls")).find(id), std::string::npos);
    const std::vector<std::uint8_t> saved = TXLSWriter(wb, true).SaveToMemory(u"");
    const std::string copy(saved.begin(), saved.end());
    const std::size_t bse = copy.find(id);
    ASSERT_NE(bse, std::string::npos);
    EXPECT_NE(copy.find(id, bse + 16), std::string::npos);
    ASSERT_EQ(data.Comments().Count(), 1);
    TItemRef<TCellComment> note = data.Comments().Get(0);
    EXPECT_EQ(note->Row(), 0);
    EXPECT_EQ(note->Col(), 1);
    EXPECT_EQ(note->GetText(), u"Check this span");
    EXPECT_EQ(note->GetAuthor(), u"Reviewer");
}

// The identifier a file gives each picture (in its BSE and its BLIP record) is
// written back with the picture, not replaced by zeros.
TEST_F(Drawing, PicturesKeepTheirIdentifiers) {
    TWorkbook wb(1);
    const std::string red = ftest::MakePng(4, 4, 200), blue = ftest::MakePng(4, 4, 10);
    const std::string redId = "0123456789abcdef", blueId = "FEDCBA9876543210";
    TSheet& s = wb.Sheets().GetSheet(0);
    s.Images().AddFromStream(red, 0, red.size(), 0, 0, 0, 0, 0, 0).PictureId = redId;
    s.Images().AddFromStream(blue, 0, blue.size(), 3, 3, 0, 0, 0, 0).PictureId = blueId;
    const std::vector<std::uint8_t> bytes = TXLSWriter(wb, true).SaveToMemory(u"");
    const std::string file(bytes.begin(), bytes.end());
    for (const std::string& id : {redId, blueId}) {
        SCOPED_TRACE(id);
        const std::size_t bse = file.find(id);
        ASSERT_NE(bse, std::string::npos);
        EXPECT_NE(file.find(id, bse + 16), std::string::npos);  // the BLIP record's copy
    }
    TWorkbook back(1);
    TXLSReader(back, {}).ReadMemory(bytes, u"");
    TSheet& b = back.Sheets().GetSheet(0);
    ASSERT_EQ(b.Images().Count(), 2);
    EXPECT_TRUE(*b.Images().Get(0).Data == red);
    EXPECT_EQ(b.Images().Get(0).PictureId, redId);
    EXPECT_TRUE(*b.Images().Get(1).Data == blue);
    EXPECT_EQ(b.Images().Get(1).PictureId, blueId);
}

}  // namespace
}  // namespace xls

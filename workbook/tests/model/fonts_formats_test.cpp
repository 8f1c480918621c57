/*
 * Checks the font and cell-format tables and the conversions between their in-memory images and
 * the FONT and XF bodies of a workbook file. The tables work through a current item: LoadCurrent
 * or ResetCurrent selects and returns it, the caller edits it in place, and StoreCurrent or
 * AddCurrent puts it in the table and returns an index. The early tests exercise that cycle, the
 * middle ones pin exact bytes, round trips and damaged input, and the last rebuilds tables from
 * bodies written by xlwt. Colours in images are seven lower than in bodies, so image colour 57 is
 * written as 64.
 */
#include <map>
#include <sstream>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/model/fonts_formats.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/palette.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using FontXF = XlsTest;

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned loop variable matters: with a signed char, a byte such as 0xE9 would shift to a
    // negative value and index before the start of digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
std::string Unhex(const std::string& hex) {
    std::string out;
    // Testing i + 1 against the size handles an empty string without underflow and ignores an odd
    // last digit. std::stoi throws if a pair does not start with a hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}
// Reads a little-endian 16-bit value, low byte first: D2 00 gives 210. The casts stop bytes of
// 0x80 and above from sign-extending into the high bits. The caller must make sure that at + 1
// lies inside the string, since operator[] does not check.
unsigned U16At(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST_F(FontXF, NewTablesHoldTheirDefaults) {
    TVirtualFontTable fonts;
    ASSERT_EQ(fonts.Count(), 1);
    // Taken as a copy, so it stays a snapshot of entry 0 whatever later happens to the current
    // item.
    const TFontImage f = fonts.LoadCurrent(0);
    EXPECT_EQ(FontImageName(f), u"Arial");
    EXPECT_EQ(f.Size, 10);
    EXPECT_EQ(f.Color, 57);
    EXPECT_EQ(fonts.Images().Get(0).size(), kFontImageSize);

    TVirtualXFTable xfs;
    ASSERT_EQ(xfs.Count(), 1);
    EXPECT_EQ(xfs.DefaultIndex(), 0);
    EXPECT_EQ(xfs.LoadCurrent(0), TXFImage{});
    EXPECT_EQ(xfs.Images().Get(0).size(), kXFImageSize);
    // Index 1 equals the count, the first index out of range, and must raise an error instead of
    // yielding an item.
    EXPECT_THROW(xfs.LoadCurrent(1), plat::EListError);
}

// StoreCurrent looks for an equal image before it appends, so editing a loaded font never alters
// the entry it came from. Making font 0 bold yields index 1; clearing bold on that one finds font
// 0 again, and the count stays at 2.
TEST_F(FontXF, ChangingAPropertyAndBackReturnsToTheSameIndex) {
    TVirtualFontTable fonts;
    fonts.LoadCurrent(0).Bold = true;
    const int bold = fonts.StoreCurrent();
    EXPECT_EQ(bold, 1);
    fonts.LoadCurrent(bold).Bold = false;
    EXPECT_EQ(fonts.StoreCurrent(), 0);
    EXPECT_EQ(fonts.Count(), 2);
    fonts.LoadCurrent(bold);
    EXPECT_EQ(fonts.StoreCurrent(), bold);  // unchanged: keeps its index
    EXPECT_EQ(fonts.AddCurrent(), 2);       // the reader's append keeps file order, duplicates included
}

TEST_F(FontXF, DefaultXFIsRestoredAfterARead) {
    TVirtualXFTable xfs;
    xfs.Clear();
    xfs.ResetCurrent().Locked = 0;
    xfs.AddCurrent();
    xfs.ResetCurrent().FontIndex = 3;
    xfs.AddCurrent();
    // Clear does not reset the default index, so for now it points at the unlocked image just
    // added as entry 0, which is not a default format.
    EXPECT_EQ(xfs.DefaultIndex(), 0);  // kept until EnsureDefaultXF
    // Neither entry equals a default image, so one is appended as entry 2. Entry 1 differs in its
    // font index alone, a field IsDefaultXFImage ignores, so the match needed here is stricter
    // than that function. The second call below finds entry 2 and adds nothing.
    xfs.EnsureDefaultXF();
    EXPECT_EQ(xfs.DefaultIndex(), 2);
    EXPECT_EQ(xfs.LoadCurrent(2), TXFImage{});
    xfs.EnsureDefaultXF();
    EXPECT_EQ(xfs.Count(), 3);
}

TEST_F(FontXF, FontNameIsCutTo99Units) {
    TFontImage f;
    SetFontImageName(f, std::u16string(150, u'x'));
    EXPECT_EQ(FontImageName(f), std::u16string(99, u'x'));
    SetFontImageName(f, u"Ab");
    EXPECT_EQ(FontImageName(f), u"Ab");
    // The shorter name must be terminated right after its two characters, or the tail of the
    // earlier 99-unit name would show through.
    EXPECT_EQ(f.Name[2], 0);
}

TEST_F(FontXF, FontBodyOfTheDefaultFont) {
    const std::string body = FontImageToFontRecord(TFontImage{});
    ASSERT_EQ(body.size(), 26u);
    // Sixteen fixed bytes plus five 16-bit characters make the 26. C8 00 is 200, ten points in
    // twentieths; 40 00 is colour 64; 90 01 is weight 400; 05 01 is the name length and the 16-bit
    // flag. The explicit length of 10 is needed because the literal contains zero bytes.
    EXPECT_EQ(Hex(body), "c8000000400090010000000001000501" + Hex(std::string("A\0r\0i\0a\0l\0", 10)));
}

TEST_F(FontXF, UnderlineCodes) {
    TFontImage f;
    f.Underline = true;
    // Byte 10 holds the underline code. With the kind left at its default the flag alone gives 01,
    // while kind 3 gives 21.
    EXPECT_EQ(FontImageToFontRecord(f)[10], 0x01);
    f.UnderlineKind = 3;
    EXPECT_EQ(FontImageToFontRecord(f)[10], 0x21);
    TFontImage back;
    FontRecordToImage(FontImageToFontRecord(f), back);
    EXPECT_EQ(back.UnderlineKind, 3);
    EXPECT_TRUE(back.Underline);
    std::string body = FontImageToFontRecord(TFontImage{});
    body[10] = 0x07;  // not a known code: still underlined
    FontRecordToImage(body, back);
    EXPECT_TRUE(back.Underline);
    EXPECT_EQ(back.UnderlineKind, 1);
}

TEST_F(FontXF, FontImagesSurviveABodyRoundTrip) {
    std::vector<TFontImage> images(4);
    images[1].Bold = images[1].StrikeOut = true;
    images[1].Color = 3;
    // 409 and 1 sit at the far ends of the size range; in twentieths of a point they become 8180
    // and 20, both within the 16-bit height.
    images[1].Size = 409;
    SetFontImageName(images[1], u"\u0422\u0430\u0439\u043C\u0441");
    images[2].Italic = images[2].Underline = true;
    images[2].UnderlineKind = 4;
    images[2].Script = 2;
    images[2].Color = 58;
    images[3].Script = 1;
    images[3].Size = 1;
    // The longest name an image holds: 99 characters outside Latin-1 take 198 bytes after the 16
    // fixed ones.
    SetFontImageName(images[3], std::u16string(99, u'\u044F'));
    for (const TFontImage& image : images) {
        TFontImage back;
        back.Bold = true;  // reading starts from the default font
        FontRecordToImage(FontImageToFontRecord(image), back);
        EXPECT_EQ(back, image);
    }
}

TEST_F(FontXF, DamagedFontBodiesReadWithinTheirBytes) {
    TFontImage f;
    FontRecordToImage("", f);
    // An empty body gives an empty name, not the default font's Arial.
    EXPECT_EQ(FontImageName(f), u"");
    std::string body = FontImageToFontRecord(TFontImage{});
    body[14] = static_cast<char>(200);  // claims 200 characters, holds 5
    FontRecordToImage(body, f);
    EXPECT_EQ(FontImageName(f), u"Arial");
    body[15] = 0;  // 8-bit name: Latin-1
    // Cutting to 16 bytes removes the old name but keeps the claimed length of 200, so the four
    // bytes added next are again fewer than promised and the reader must stop at the end of the
    // body.
    body.resize(16);
    body += "Caf\xE9";
    FontRecordToImage(body, f);
    EXPECT_EQ(FontImageName(f), u"Caf\u00E9");
}

// FONT bodies: height, options, colour, weight, escapement, underline,
// family, character set, reserved, name length, name flag, name.
TEST_F(FontXF, FontsReadFromAFileAreWrittenBackAsReadWhenWholeElseFromTheirImage) {
    // 10.5 points (D2 00), weight 800 (20 03), family 2, character set 0,
    // "Arial" in 8 bits; then 2 bytes after the name that are no part of it.
    const std::string halfPoint = Unhex("d2000000080020030000000200000500") + "Arial";
    // Flag 01 means 16-bit characters, so nine of them would need 18 bytes where one is present.
    const std::string nameCut = Unhex("c8000000080090010000000000000901") + "A";  // claims 9 characters
    const std::string richName = Unhex("c8000000080090010000000000000508") + "Arial";  // flag 08: not a plain name
    TVirtualFontTable fonts;
    fonts.Clear();
    EXPECT_EQ(fonts.AddRead(halfPoint + "\x01\x02"), 0);
    EXPECT_EQ(fonts.AddRead(nameCut), 1);
    EXPECT_EQ(fonts.AddRead(richName), 2);
    // The body comes back without the two trailing bytes but with its height of 210. Rebuilding it
    // from the image would give 200, because 10.5 points is held as 10.
    EXPECT_EQ(fonts.FontRecord(0), halfPoint);
    EXPECT_EQ(fonts.GetFont(0).Size, 10);  // the image holds whole points
    EXPECT_EQ(Hex(fonts.FontRecord(1)), Hex(FontImageToFontRecord(fonts.GetFont(1))));
    EXPECT_EQ(Hex(fonts.FontRecord(2)), Hex(FontImageToFontRecord(fonts.GetFont(2))));
    // A font the library adds has its image's body; clearing forgets what was read.
    fonts.ResetCurrent().Bold = true;
    const int bold = fonts.StoreCurrent();
    EXPECT_EQ(bold, 3);
    // Offset 6 is the weight; bold is written as 700 and normal as 400.
    EXPECT_EQ(U16At(fonts.FontRecord(bold), 6), 700u);
    fonts.Clear();
    fonts.ResetCurrent();
    fonts.AddCurrent();
    // Entry 0 was read from halfPoint before the clear. If those bytes had survived, the height
    // here would still be 210 instead of 200.
    EXPECT_EQ(Hex(fonts.FontRecord(0)), Hex(FontImageToFontRecord(TFontImage{})));
}

TEST_F(FontXF, XFBodyOfTheDefaultAndOfStyleAndSolidImages) {
    const std::string def = XFImageToXFRecord(TXFImage{});
    ASSERT_EQ(def.size(), 20u);
    // The last word, C0 20, is 0x20C0: colour 64 in the low seven bits and 65 above them. The 01
    // at offset 4 is the locked bit.
    EXPECT_EQ(Hex(def), "00000000010020000004000000000000000" "0c020");
    TXFImage style;
    style.StyleXF = 1;
    // A style keeps the locked bit, adds the style bit 4 and fills the upper twelve bits, its
    // parent index, with ones.
    EXPECT_EQ(U16At(XFImageToXFRecord(style), 4), 0xFFF5u);

    TXFImage solid;
    solid.FillPattern = 1;
    solid.BackgroundColor = 3;
    const std::string body = XFImageToXFRecord(solid);
    // A solid fill swaps its colours in the body: the visible one, image colour 3, goes as 10 into
    // the low field where a pattern colour normally sits, and the pattern colour 57 goes as 64
    // into the upper field. Reading has to undo the swap.
    EXPECT_EQ(U16At(body, 18), 10u | (64u << 7));
    TXFImage back;
    XFRecordToImage(body, back);
    EXPECT_EQ(back.BackgroundColor, 3);
    EXPECT_EQ(back.PatternColor, 57);
    EXPECT_EQ(back.BorderColor, (std::array<std::uint8_t, 4>{1, 1, 1, 1}));  // sides without a line
}

TEST_F(FontXF, XFImagesSurviveABodyRoundTrip) {
    std::vector<TXFImage> images(3);
    // All four sides need a line here, because the colour of a side without one is not kept and
    // reads back as 1, which could make the comparison below fail.
    for (TXFImage& x : images) x.BorderStyle = {1, 2, 3, 13};
    images[0].FontIndex = 5;
    images[0].FormatIndex = 37;
    images[0].HAlign = 6;
    images[0].VAlign = 3;
    images[0].Rotation = 255;
    images[0].Wrap = 1;
    images[0].Indent = 15;
    images[0].BorderColor = {3, 4, 5, 58};
    images[1].FillPattern = 1;
    images[1].BackgroundColor = 6;
    images[1].PatternColor = 10;
    images[1].Locked = 0;
    images[2].FillPattern = 18;
    images[2].BackgroundColor = 22;
    images[2].PatternColor = 57;
    images[2].StyleXF = 1;
    for (const TXFImage& image : images) {
        TXFImage back;
        XFRecordToImage(XFImageToXFRecord(image), back);
        EXPECT_EQ(back, image);
    }
    TXFImage merged;
    merged.Merged = 1;
    // The merged flag is bit 5 of byte 8.
    EXPECT_EQ(XFImageToXFRecord(merged)[8], 0x20);
    TXFImage wide;
    wide.BorderStyle = {200, 0, 0, 0};
    // The style is capped at 15, not masked: the low four bits of 200 would give 8. Without the
    // cap, the excess bits would spill into the neighbouring sides.
    EXPECT_EQ(U16At(XFImageToXFRecord(wide), 10), 15u);
    TXFImage shortBody;
    XFRecordToImage("\x01", shortBody);
    EXPECT_EQ(shortBody.FontIndex, 1);
    // Bytes past the end of a short body read as zero, so Locked becomes 0 although a default
    // image has it set.
    EXPECT_EQ(shortBody.Locked, 0);
}

TEST_F(FontXF, IsDefaultXFImageLooksOnlyAtTheContentFields) {
    TXFImage x;
    x.FontIndex = 3;
    x.HAlign = 2;
    x.BackgroundColor = 5;
    x.StyleXF = 1;
    // Four fields differ from a default image and the answer is still true; a single border line
    // or a cleared lock is enough to change it.
    EXPECT_TRUE(IsDefaultXFImage(x));
    x.BorderStyle[3] = 1;
    EXPECT_FALSE(IsDefaultXFImage(x));
    TXFImage unlocked;
    unlocked.Locked = 0;
    EXPECT_FALSE(IsDefaultXFImage(unlocked));
}

// Bodies written by a third-party writer read into the images it was asked for.
TEST_F(FontXF, BodiesWrittenByXlwtReadAsRequested) {
    KV_REQUIRE_PYTHON_MODULE("xlwt");
    KV_REQUIRE_PYTHON_MODULE("olefile");
    kvtest::TempDir dir;
    auto result = kvtest::RunOracle("xls_xlwt_formats.py", {dir.File("formats.xls")});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    TVirtualFontTable fonts;
    TVirtualXFTable xfs;
    TFormatStrings formats;
    fonts.Clear();
    xfs.Clear();
    std::map<int, int> cellXF;
    std::istringstream in(result.out);
    std::string kind;
    while (in >> kind) {
        if (kind == "FONT" || kind == "XF") {
            std::string hex;
            in >> hex;
            if (kind == "FONT") {
                // The body is decoded straight into the current item. AddCurrent then appends even
                // a duplicate, which keeps table positions in file order, as the font numbers in
                // XF bodies and the XF numbers of cells require.
                FontRecordToImage(Unhex(hex), fonts.ResetCurrent());
                fonts.AddCurrent();
            } else {
                TXFImage& x = xfs.ResetCurrent();
                // This leaves the file's own numbers in x, so both must be translated before
                // AddCurrent stores the image. Font number 5, for example, becomes table index 4.
                XFRecordToImage(Unhex(hex), x);
                // The file's numbers to table indexes: no font number 4; formats by id.
                if (x.FontIndex > 4) --x.FontIndex;
                // The lookup sees just the formats set so far, so a custom FORMAT line has to come
                // before the XF lines that use it. An id not found gives a negative result and
                // falls back to index 0.
                const int format = formats.IndexOfId(x.FormatIndex);
                x.FormatIndex = static_cast<std::uint16_t>(format < 0 ? 0 : format);
                xfs.AddCurrent();
            }
        } else if (kind == "FORMAT") {
            int id = 0;
            std::string text;
            in >> id;
            // Skipping white space first drops the separator after the id; getline then takes the
            // rest of the line, since a format text may itself contain spaces.
            std::getline(in >> std::ws, text);
            std::u16string wide;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text.compare(i, 2, "\\u") == 0) {
                    wide += static_cast<char16_t>(std::stoi(text.substr(i + 2, 4), nullptr, 16));
                    // An escape is six characters long, a backslash, u and four hex digits; the
                    // loop's own increment supplies the sixth step.
                    i += 5;
                } else {
                    wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
                }
            }
            formats.SetFormat(wide, static_cast<std::uint16_t>(id));
        } else if (kind == "CELL") {
            int row = 0, xf = 0;
            in >> row >> xf;
            cellXF[row] = xf;
        }
    }
    // Stops the test if a row is missing, because the map's operator[] in xfOf would otherwise
    // insert XF 0 for it and check the wrong format.
    ASSERT_EQ(cellXF.size(), 5u);
    // Both lambdas return copies, so x and f stay valid when a later row loads another current
    // item.
    auto xfOf = [&](int row) { return xfs.LoadCurrent(cellXF[row]); };
    auto fontOf = [&](const TXFImage& x) { return fonts.LoadCurrent(x.FontIndex); };

    // Row 0: Times New Roman 12, bold, italic, red; four border styles; centred, top, wrapped; solid yellow; "0.00".
    TXFImage x = xfOf(0);
    TFontImage f = fontOf(x);
    EXPECT_EQ(FontImageName(f), u"Times New Roman");
    EXPECT_EQ(f.Size, 12);
    EXPECT_TRUE(f.Bold);
    EXPECT_TRUE(f.Italic);
    EXPECT_EQ(f.Color, 3);
    EXPECT_EQ(x.BorderStyle, (std::array<std::uint8_t, 4>{1, 2, 3, 6}));
    EXPECT_EQ(x.BorderColor, (std::array<std::uint8_t, 4>{57, 57, 57, 57}));
    EXPECT_EQ(x.HAlign, 2);
    EXPECT_EQ(x.VAlign, 0);
    EXPECT_EQ(x.Wrap, 1);
    EXPECT_EQ(x.FillPattern, 1);
    EXPECT_EQ(x.BackgroundColor, 6);  // yellow, the visible colour of the solid fill
    EXPECT_EQ(formats.GetFormat(x.FormatIndex).Text, u"0.00");
    EXPECT_EQ(x.FormatIndex, 2);
    EXPECT_EQ(x.Locked, 1);

    // Row 1: struck out, single underline, superscript, blue; right, indent 3, rotation 90.
    x = xfOf(1);
    f = fontOf(x);
    EXPECT_TRUE(f.StrikeOut);
    EXPECT_TRUE(f.Underline);
    EXPECT_EQ(f.UnderlineKind, 1);
    EXPECT_EQ(f.Script, 1);
    EXPECT_EQ(f.Color, 5);
    EXPECT_EQ(FontImageName(f), u"Arial");
    EXPECT_EQ(x.HAlign, 3);
    EXPECT_EQ(x.Indent, 3);
    EXPECT_EQ(x.Rotation, 90);

    // Row 2: double accounting underline, subscript, 9.5 points (read as 10, halves to even);
    // pattern 2 in green on blue; thick red left border, hair blue bottom border.
    x = xfOf(2);
    f = fontOf(x);
    EXPECT_EQ(f.UnderlineKind, 4);
    EXPECT_EQ(f.Script, 2);
    EXPECT_EQ(f.Size, 10);
    EXPECT_EQ(x.FillPattern, 2);
    // For a pattern other than solid the two colours are not swapped: the pattern colour comes
    // from the low field and the background from the upper one.
    EXPECT_EQ(x.PatternColor, 10);
    EXPECT_EQ(x.BackgroundColor, 5);
    EXPECT_EQ(x.BorderStyle[bsLeft], 5);
    EXPECT_EQ(x.BorderColor[bsLeft], 3);
    EXPECT_EQ(x.BorderStyle[bsBottom], 7);
    EXPECT_EQ(x.BorderColor[bsBottom], 5);

    // Row 3: unlocked, justified, centred vertically.
    x = xfOf(3);
    EXPECT_EQ(x.Locked, 0);
    EXPECT_EQ(x.HAlign, 5);
    EXPECT_EQ(x.VAlign, 1);

    // Row 4: a Cyrillic font name, 10.5 points (read as 10), single accounting underline, a custom date format.
    x = xfOf(4);
    f = fontOf(x);
    EXPECT_EQ(FontImageName(f), u"\u0422\u0430\u0439\u043C\u0441");
    EXPECT_EQ(f.Size, 10);
    EXPECT_EQ(f.UnderlineKind, 3);
    EXPECT_EQ(formats.GetFormat(x.FormatIndex).Text, u"[$-419]dd.mm.yyyy");
    // The bracketed locale prefix must not keep the text from being recognised as a date.
    EXPECT_EQ(FormatTextKind(formats.GetFormat(x.FormatIndex).Text), "date");
}

}  // namespace
}  // namespace xls

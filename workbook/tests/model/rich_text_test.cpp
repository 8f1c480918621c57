/*
 * Converts text formatting between readable descriptors such as "1-3(style:b;);" and the byte runs
 * kept in files, and checks when cell comments are stored. Both directions go through a font
 * table: a descriptor is applied to a base font, and the resulting font is found in the table or
 * added. A small decoder in the fixture turns runs back into descriptors, which allows a full
 * round trip to be compared.
 */
#include <gtest/gtest.h>

#include "platform/base/exceptions.h"
#include "workbook/common/errors.h"
#include "workbook/model/comments.h"
#include "workbook/model/palette.h"
#include "workbook/model/rich_text.h"
#include "workbook/tests/fixture.h"
#include "workbook/tests/formulas/expression_bytes.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using kvtest::Hex;
using kvtest::ToHex;

class RichTextTest : public XlsTest {
protected:
    // A font like the base font with some attributes changed, stored in the table.
    int AddFont(bool bold, bool italic, bool underline, std::uint8_t color, std::uint16_t size, std::u16string name,
                std::uint8_t script = 0) {
        // Edits the table's working font in place, so no other LoadCurrent may come between this
        // call and StoreCurrent.
        TFontImage& f = fonts.LoadCurrent(0);
        f.Bold = bold;
        f.Italic = italic;
        f.Underline = underline;
        f.Color = color;
        f.Size = size;
        f.Script = script;
        SetFontImageName(f, name);
        return fonts.StoreCurrent();
    }
    // What a reader does with SST runs: a descriptor per run up to the next run.
    std::string DescriptorsOfSstRuns(const std::string& runs) {
        std::string out;
        // Eight bytes are one descriptor: a start position and font, then an end position and the
        // font that follows. An incomplete tail is ignored.
        for (std::size_t i = 0; i + 8 <= runs.size(); i += 8) {
            // The casts keep bytes from 0x80 up from being sign-extended where char is signed.
            int start = static_cast<unsigned char>(runs[i]) | (static_cast<unsigned char>(runs[i + 1]) << 8);
            int font = static_cast<unsigned char>(runs[i + 2]);
            int end = static_cast<unsigned char>(runs[i + 4]) | (static_cast<unsigned char>(runs[i + 5]) << 8);
            // Runs count from 0 and descriptors from 1, so the start gains 1. The end needs no
            // change, since an exclusive end counted from 0 equals an inclusive one counted from
            // 1: 0 and 3 become "1-3".
            out += RunDescriptorOfFont(start + 1, end, FontIndexFromFile(font), fonts);
        }
        return out;
    }
    // Font 0 is the base font, so the first font a test adds gets index 1.
    TVirtualFontTable fonts;
};

TEST_F(RichTextTest, DescriptorOfAFont) {
    const std::uint8_t red = NearestPaletteIndex(0x0000FF);
    int f = AddFont(true, false, false, red, 12, u"Arial");
    EXPECT_EQ(RunDescriptorOfFont(3, 7, f, fonts), "3-7(style:b;color:0000FF;size:12;font:Arial;);");
    int g = AddFont(true, true, true, NearestPaletteIndex(0xFF0000), 8, u"Times New Roman", 1);
    EXPECT_EQ(RunDescriptorOfFont(1, 2, g, fonts), "1-2(style:biu;color:FF0000;size:8;font:Times New Roman;script:super;);");
    // A font index that is not in the table gives no descriptor at all.
    EXPECT_EQ(RunDescriptorOfFont(1, 2, 99, fonts), "");
}

TEST_F(RichTextTest, FontFromDescriptor) {
    int bold = FontFromDescriptor("(style:b;)", 0, fonts);
    EXPECT_NE(bold, 0);
    EXPECT_TRUE(fonts.LoadCurrent(bold).Bold);
    // Letter case, blanks and missing parentheses do not matter to the parser.
    EXPECT_EQ(FontFromDescriptor("style:B ;", 0, fonts), bold);  // found again, not added
    EXPECT_EQ(FontFromDescriptor("nothing here", 0, fonts), 0);
    // Only the name changes; bold, colour and size of the base stay.
    int base = AddFont(true, false, false, 10, 14, u"Arial");
    int named = FontFromDescriptor("font: Courier New ;", base, fonts);
    // A copy, because the next LoadCurrent reuses the working font.
    TFontImage f = fonts.LoadCurrent(named);
    EXPECT_EQ(FontImageName(f), u"Courier New");
    EXPECT_TRUE(f.Bold);
    EXPECT_EQ(f.Color, 10);
    EXPECT_EQ(f.Size, 14);
    // The colour may carry a leading dollar sign, and "sub" is stored as script 2.
    f = fonts.LoadCurrent(FontFromDescriptor("script:sub;color:$0000FF;size:9;", 0, fonts));
    EXPECT_EQ(f.Script, 2);
    EXPECT_EQ(f.Color, NearestPaletteIndex(0x0000FF));
    EXPECT_EQ(f.Size, 9);
    // A value that cannot be converted raises instead of being skipped.
    EXPECT_THROW(FontFromDescriptor("size:big;", 0, fonts), plat::EConvertError);
    EXPECT_THROW(FontFromDescriptor("color:xyz;", 0, fonts), plat::EConvertError);
}

TEST_F(RichTextTest, SstAndTxoRuns) {
    // The font tables of files skip index 4.
    int f1 = AddFont(true, false, false, 57, 10, u"Arial");  // 1
    AddFont(false, true, false, 57, 10, u"Arial");           // 2
    AddFont(false, false, true, 57, 10, u"Arial");           // 3
    AddFont(false, false, false, 57, 20, u"Arial");          // 4
    int f5 = AddFont(false, false, false, 57, 30, u"Arial");
    // The bytes expected below contain these indexes, so other numbering would make the remaining
    // checks meaningless.
    ASSERT_EQ(f1, 1);
    ASSERT_EQ(f5, 5);
    EXPECT_EQ(ToHex(SstRunsFromDescriptors("1-3(style:b;);", 0, fonts)), "00 00 01 00 03 00 00 00");
    // Font 5 is written as 6 because of the skipped index. Characters 2 to 4 become start 1 and
    // end 4, and the surrounding blanks are ignored.
    EXPECT_EQ(ToHex(SstRunsFromDescriptors(" 2-4(size:30;); ", 0, fonts)), "01 00 06 00 04 00 00 00");
    // Base font 3 already has size 10, so the result is font 3 itself.
    EXPECT_EQ(ToHex(SstRunsFromDescriptors("1-1(size:10;);", 3, fonts).substr(2, 2)), "03 00");

    const std::string two = "1-3(style:b;);4-6(size:30;);";
    EXPECT_EQ(ToHex(SstRunsFromDescriptors(two, 0, fonts)), "00 00 01 00 03 00 00 00 03 00 06 00 06 00 00 00");
    // These runs also take eight bytes each, but hold one position and font. The first descriptor
    // ends at 3 where the second starts, so its end run is dropped and three runs remain.
    EXPECT_EQ(ToHex(TxoRunsFromDescriptors(two, 0, fonts)),
              ToHex(Hex("0000 0100 00000000 0300 0600 00000000 0600 0000 00000000")));
    // A gap keeps the end run of the first descriptor.
    EXPECT_EQ(TxoRunsFromDescriptors("1-2(style:b;);5-6(style:b;);", 0, fonts).size(), 4u * 8u);
    EXPECT_EQ(SstRunsFromDescriptors("", 0, fonts), "");
    EXPECT_EQ(SstRunsFromDescriptors("1-3(style:b;) trailing", 0, fonts), "");  // no ");" closes it
}

TEST_F(RichTextTest, DescriptorsMakeTheRoundTripThroughRuns) {
    const std::uint8_t red = NearestPaletteIndex(0x0000FF);
    // Leaves characters 10 and 11 without a descriptor, so the round trip covers a gap as well as
    // adjoining ranges.
    std::string descriptors = RunDescriptorOfFont(1, 4, AddFont(true, false, false, red, 12, u"Arial"), fonts) +
                              RunDescriptorOfFont(5, 9, AddFont(false, true, true, 20, 10, u"Tahoma", 2), fonts) +
                              RunDescriptorOfFont(12, 20, AddFont(false, false, false, 12, 16, u"Arial"), fonts);
    // (colours are palette colours: the system foreground would come back as black)
    int before = fonts.Count();
    // Parsing against font 0 can rebuild each font exactly, because a descriptor spells out
    // colour, size and name even where they match the base.
    std::string runs = SstRunsFromDescriptors(descriptors, 0, fonts);
    EXPECT_EQ(fonts.Count(), before);  // every font is found, none added
    EXPECT_EQ(DescriptorsOfSstRuns(runs), descriptors);
    EXPECT_EQ(SstRunsFromDescriptors(DescriptorsOfSstRuns(runs), 0, fonts), runs);
}

TEST_F(RichTextTest, CommentsArePendingUntilSet) {
    EXPECT_EQ(DefaultCommentSize(96).Width, 128);
    EXPECT_EQ(DefaultCommentSize(96).Height, 75);
    EXPECT_EQ(DefaultCommentSize(120).Width, 160);
    // Width grows with the resolution, 128 * 120 / 96 = 160, but the height does not follow the
    // same ratio, which would give 93.75.
    EXPECT_EQ(DefaultCommentSize(120).Height, 100);

    TCellComments list;
    auto a = list.GetComment(2, 3);
    EXPECT_FALSE(a->Stored());
    EXPECT_EQ(a->GetWidth(), 128);
    a->SetText(u"");  // an empty text does not store it
    EXPECT_EQ(list.Count(), 0);
    auto b = list.GetComment(2, 3);  // a fresh pending comment
    EXPECT_THROW(a->GetText(), EStaleXLSItem);  // the first one was freed
    b->SetText(u"Проверка");
    EXPECT_TRUE(b->Stored());
    EXPECT_EQ(list.Count(), 1);
    // Once stored, the comment at a position is returned again instead of a new one.
    EXPECT_TRUE(list.GetComment(2, 3) == b);
    EXPECT_EQ(list.GetComment(2, 3)->GetText(), u"Проверка");

    list.GetComment(7, 0)->SetWidth(50);  // a size always stores
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1)->GetWidth(), 50);
    list.GetComment(8, 1)->SetRichFormat("1-2(style:b;);");
    auto never = list.GetComment(9, 1);  // never set: gone with the next miss
    // This miss frees the pending comment at (9, 1), and setting the author stores the new one.
    list.GetComment(9, 2)->SetAuthor(u"me");
    EXPECT_TRUE(never.Expired());
    EXPECT_THROW(never->SetText(u"late"), EStaleXLSItem);
    // Stored in order: (2, 3), (7, 0), (8, 1) and (9, 2), so index 3 has column 2.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(3)->Col(), 2);
    try {
        // Column 256 is refused when the comment is requested, before anything is set on it.
        list.GetComment(0, 256);
        FAIL();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeInvalidRowOrColumn);
    }
    EXPECT_THROW(list.Get(4), plat::EListError);
}

}  // namespace
}  // namespace xls

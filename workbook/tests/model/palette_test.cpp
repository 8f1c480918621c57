/*
 * Checks the colour palette, screen unit conversions and number formats. Palette entries and
 * screen resolution are library-wide state that setters change for the calls after them, so the
 * order of steps inside a test matters. Number formats are tested both by the kind derived from
 * their text and by their place in a table of built-in ids.
 */
#include <cmath>
#include <sstream>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/model/library_reset.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using Palette = XlsTest;

TEST_F(Palette, DefaultPaletteAgreesWithXlrd) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    auto result = kvtest::RunOracle("xls_palette.py", {});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    int biff = 0, r = 0, g = 0, b = 0, n = 0;
    // Each record is a file colour index followed by red, green and blue. Reading stops at the
    // first thing that is not a number, so the count of 56 below is what catches empty or short
    // output.
    while (in >> biff >> r >> g >> b) {
        const int index = BiffToPaletteColor(biff);
        EXPECT_EQ(PaletteToBiffColor(index), biff);
        // Red goes into the low byte: 255, 0, 0 becomes 0x0000FF.
        EXPECT_EQ(PaletteColor(index), static_cast<TColor>(r | (g << 8) | (b << 16))) << biff;
        ++n;
    }
    EXPECT_EQ(n, 56);
    EXPECT_EQ(PaletteColor(57), 0u);
    EXPECT_EQ(PaletteColor(58), 0u);
}

TEST_F(Palette, IndexTranslationAndNearestColour) {
    EXPECT_EQ(PaletteToBiffColor(57), 64);
    EXPECT_EQ(PaletteToBiffColor(58), 65);
    // Adding 128 makes no difference: index 3 still maps to 3 + 7 = 10.
    EXPECT_EQ(PaletteToBiffColor(128 + 3), 10);
    // File indexes outside the known range fall back to entry 1.
    for (int v : {0, 7, 66, 0x7FFF}) EXPECT_EQ(BiffToPaletteColor(v), 1) << v;
    EXPECT_EQ(BiffToPaletteColor(65), 58);

    EXPECT_EQ(NearestPaletteIndex(0x0000FF), 3);   // red
    EXPECT_EQ(NearestPaletteIndex(0xFF0000), 5);   // blue
    EXPECT_EQ(NearestPaletteIndex(0x010101), 1);   // black wins over the system entries
    EXPECT_EQ(NearestPaletteIndex(0x333333), 56);
    EXPECT_EQ(NearestPaletteIndex(0x00FF00), 4);   // green; 0x00FF00 also at entry 4 only
    EXPECT_EQ(NearestPaletteIndex(0xFFFF00), 8);   // cyan: entry 8 before its repeat at 28
    // A high byte of FF marks the low byte as a system colour number instead of an RGB value.
    EXPECT_EQ(NearestPaletteIndex(0xFF000005), 2); // system colour "window": white
    EXPECT_EQ(NearestPaletteIndex(0xFF000008), 1); // system colour "window text": black

    SetPaletteColor(20, 0x123456);
    EXPECT_EQ(NearestPaletteIndex(0x123456), 20);
    EXPECT_THROW(SetPaletteColor(59, 0), plat::ERangeError);
    // Undoes the change to entry 20, which would otherwise outlive this test's own calls.
    ResetLibraryGlobals();
    EXPECT_NE(PaletteColor(20), 0x123456u);
}

TEST_F(Palette, ScreenMetricsAt96AndOtherResolutions) {
    // At 96 pixels per inch a character takes 7 pixels plus 5 of padding: 8.43 * 7 + 5 = 64.01.
    EXPECT_NEAR(CharWidthToPixels(8.43), 64.01, 1e-9);
    EXPECT_EQ(CharWidthToColinfoUnits(8.43), 2341);
    EXPECT_NEAR(PixelsToCharWidth(64), 59.0 / 7.0, 1e-12);
    // Under one character (12 pixels) that formula no longer applies; it would give (11 - 5) / 7 =
    // 0.857.
    EXPECT_NEAR(PixelsToCharWidth(11), 0.9174, 1e-12);
    EXPECT_NEAR(CharWidthToPixels(0.9174), 11, 1e-12);
    EXPECT_NEAR(ColinfoUnitsToCharWidth(2341), PixelsToCharWidth(2341.0 / 256 * 7), 1e-12);
    EXPECT_DOUBLE_EQ(PointsToPixels(12.75), 17);
    EXPECT_DOUBLE_EQ(PixelsToPoints(17), 12.75);
    EXPECT_EQ(CurrentScreenMetrics().defaultColumnWidth, 64);
    EXPECT_EQ(CurrentScreenMetrics().defaultRowHeight, 17);
    // From here on everything scales by 120 / 96: the default width 64 becomes 80, and points
    // convert without rounding, 12.75 * 120 / 72 = 21.25.
    SetScreenPixelsPerInch(120);
    EXPECT_DOUBLE_EQ(PointsToPixels(12.75), 21.25);
    EXPECT_EQ(CurrentScreenMetrics().defaultColumnWidth, 80);
    EXPECT_DOUBLE_EQ(CharWidthToPixels(2), 25);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

TEST_F(Palette, FormatKinds) {
    struct Case {
        std::u16string text;
        const char* kind;
    };
    // Letter case is ignored, a bracketed locale prefix alone counts as general, and Cyrillic day
    // and month letters make a date.
    const Case cases[] = {
        {u"[$-419]dd.mm.yyyy", "date"}, {u"0.00", "double"},    {u"0", "integer"},   {u"General", "general"},
        {u"", "general"},               {u"#,##0", "double"},   {u"GENERAL", "general"}, {u"@", "text"},
        {u"MM:SS.0", "date"},           {u"mm:ss.0", "date"},   {u"[$-419]", "general"}, {u"[$x", "date"},
        {u"0%", "integer"},             {u"\u0434\u0434.\u043C\u043C", "date"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTextKind(c.text), c.kind);
    EXPECT_EQ(BuiltinFormatKind(0), "general");
    EXPECT_EQ(BuiltinFormatKind(13), "double");
    EXPECT_EQ(BuiltinFormatKind(14), "date");
    EXPECT_EQ(BuiltinFormatKind(47), "date");
    EXPECT_EQ(BuiltinFormatKind(48), "double");
    EXPECT_EQ(BuiltinFormatKind(49), "text");
    // Ids without a built-in kind give an empty string.
    EXPECT_EQ(BuiltinFormatKind(23), "");
    EXPECT_EQ(BuiltinFormatKind(164), "");
}

TEST_F(Palette, FormatStringsHoldTheBuiltInsAndReplaceById) {
    TFormatStrings f;
    ASSERT_EQ(f.Count(), 36);
    // Positions are not ids: position 13 holds id 14, and id 4 sits at position 26.
    EXPECT_EQ(f.GetFormat(13), (TNumberFormat{14, u"mm/dd/yy"}));
    EXPECT_EQ(f.GetFormat(12).Text, u"# ?\?/?\?");
    EXPECT_EQ(f.IndexOfId(4), 26);
    EXPECT_EQ(f.IndexOfId(164), -1);
    // The built-in ids and texts agree with their kinds.
    for (int i = 0; i < f.Count(); ++i) {
        const TNumberFormat n = f.GetFormat(i);
        const std::string builtin = BuiltinFormatKind(n.Id);
        if (builtin == "date" || builtin == "general" || builtin == "text") {
            EXPECT_EQ(FormatTextKind(n.Text), builtin) << i;
        }
    }
    // A new id is appended and its position returned; using the same id again replaces the text in
    // place.
    EXPECT_EQ(f.SetFormat(u"0.000", 164), 36);
    EXPECT_EQ(f.SetFormat(u"0.0000", 164), 36);
    EXPECT_EQ(f.GetFormat(36).Text, u"0.0000");
    EXPECT_EQ(f.SetFormat(u"0.0", 2), 2);
    EXPECT_EQ(f.Count(), 37);
    EXPECT_THROW(f.GetFormat(37), plat::EListError);
}

}  // namespace
}  // namespace xls

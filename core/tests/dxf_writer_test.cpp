/*
 * Checks the text of drawings written by TAcadDxf and of single numbers formatted by
 * FormatDxfReal. A drawing is begun, filled with lines and texts and ended, and then its file is
 * read back and compared line by line with the expected group codes and values. The state of the
 * writer (layer, colour, height, rotation, origin) persists between calls, so the order of the
 * setters matters to what follows. Failure tests check that the old file stays until the drawing
 * is ended, and one test has a separate reader interpret the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/dxf_writer.h"
#include "core/tests/dxf_test_util.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"

using core::FormatDxfReal;
using core::TAcadDxf;
using core::TDxfPoint;
using Lines = std::vector<std::string>;

namespace {

using kvtest::ReadDxfBytes;
using kvtest::ReadDxfLines;

// In a DXF file a line with a group code is followed by a line with its value, so all these lists
// must keep an even number of entries in that order.
const Lines kSectionStart = {"0", "SECTION", "2", "ENTITIES"};
const Lines kSectionEnd = {"0", "ENDSEC", "0", "EOF"};

// Puts the entities between the fixed head and tail, so each test states just what it drew and
// still compares the whole file; a stray line anywhere fails it.
Lines Framed(const Lines& entities) {
    Lines all = kSectionStart;
    all.insert(all.end(), entities.begin(), entities.end());
    all.insert(all.end(), kSectionEnd.begin(), kSectionEnd.end());
    return all;
}

}  // namespace

TEST(FormatDxfReal, TenCharactersFourDecimalsTrimmed) {
    struct Case {
        float value;
        const char* text;
    };
    // Ten characters is no upper limit, as 1e10 takes 13. At least one decimal stays after
    // trimming, and a value that rounds to zero loses its minus sign. 99999.99995f is already
    // 100000 as a float, before any formatting.
    const Case cases[] = {
        {1234.5f, "1234.5"},       {0.00004f, "0.0"},   {123456.7f, "123456.7031"},  // a single, not 123456.7
        {1.25f, "1.25"},           {2.0f, "2.0"},       {-0.5f, "-0.5"},
        {0.0f, "0.0"},             {10.0f, "10.0"},     {0.1f, "0.1"},
        {-0.00004f, "0.0"},        {0.03125f, "0.0313"} /* an exact half rounds away from zero */,
        {-0.03125f, "-0.0313"},    {99999.99995f, "100000.0"}, {1e10f, "10000000000.0"},
        {0.3333333f, "0.3333"},    {-1234.56789f, "-1234.5679"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDxfReal(c.value), c.text) << c.value;
    // DXF numbers have no form for these values, so they raise an error and no text is returned.
    EXPECT_THROW(FormatDxfReal(std::numeric_limits<float>::quiet_NaN()), plat::EMathError);
    EXPECT_THROW(FormatDxfReal(std::numeric_limits<float>::infinity()), plat::EMathError);
}

TEST(AcadDxf, EmptyDrawingIsEightLines) {
    kvtest::TempDir dir;
    TAcadDxf dxf;
    dxf.BeginFile(dir.File("e.dxf"));
    dxf.EndFile();
    EXPECT_FALSE(dxf.FileOpen());
    EXPECT_EQ(ReadDxfBytes(dir.File("e.dxf")), "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n");
}

TEST(AcadDxf, LinesWithColoursAndOrigin) {
    kvtest::TempDir dir;
    TAcadDxf dxf;
    // Defaults of a fresh writer.
    EXPECT_EQ(dxf.Layer(), "0");
    // 255 lies in the range that writes no colour group, so a fresh writer leaves the colour out
    // of its entities.
    EXPECT_EQ(dxf.Colour(), 255);
    EXPECT_EQ(dxf.LineType(), "CONTINUOUS");
    EXPECT_EQ(dxf.TextStyle(), "STANDARD");
    EXPECT_EQ(dxf.TextHeight(), 2.5f);
    EXPECT_EQ(dxf.WidthFactor(), 1.0f);
    dxf.BeginFile(dir.File("l.dxf"));
    dxf.ColoredLine({0, 0}, {10, 5}, 1);
    dxf.ColoredLine({1, 2}, {3, 4}, 255);  // 128 … 255: no colour group
    dxf.ColoredLine({1, 2}, {3, 4}, 128);
    dxf.ColoredLine({1, 2}, {3, 4}, 7);
    // The origin is added to both ends of later lines: {1, 2} becomes 101 and 2 - 50.5 = -48.5,
    // while the lines drawn before keep their coordinates. Colour 127 is the highest one that is
    // written; shorter numbers are padded to three characters.
    dxf.SetOrigin(100, -50.5f);
    dxf.SetLayer("Supports");
    dxf.ColoredLine({1, 2}, {3, 4}, 127);
    dxf.EndFile();
    const Lines expected = Framed({
        "0", "LINE", "8", "0", "6", "CONTINUOUS", "62", "  1", "10", "0.0", "20", "0.0", "11", "10.0", "21", "5.0",
        "0", "LINE", "8", "0", "6", "CONTINUOUS", "10", "1.0", "20", "2.0", "11", "3.0", "21", "4.0",
        "0", "LINE", "8", "0", "6", "CONTINUOUS", "10", "1.0", "20", "2.0", "11", "3.0", "21", "4.0",
        "0", "LINE", "8", "0", "6", "CONTINUOUS", "62", "  7", "10", "1.0", "20", "2.0", "11", "3.0", "21", "4.0",
        "0", "LINE", "8", "Supports", "6", "CONTINUOUS", "62", "127", "10", "101.0", "20", "-48.5", "11", "103.0",
        "21", "-46.5",
    });
    EXPECT_EQ(ReadDxfLines(dir.File("l.dxf")), expected);
}

TEST(AcadDxf, TextAtPointIsLeftJustified) {
    kvtest::TempDir dir;
    TAcadDxf dxf;
    dxf.BeginFile(dir.File("t.dxf"));
    // Left-justified text is placed by its start alone, so groups 11 and 21 are missing and group
    // 72 is 0.
    dxf.TextAtPoint("abc", {1.5f, 2}, 5);
    dxf.EndFile();
    EXPECT_EQ(dxf.TextHeight(), 5.0f);  // the height stays set
    EXPECT_EQ(ReadDxfLines(dir.File("t.dxf")),
              Framed({"0", "TEXT", "8", "0", "6", "CONTINUOUS", "1", "abc", "7", "STANDARD", "10", "1.5", "20", "2.0",
                      "40", "5.0", "41", "1.0", "50", "0.0", "51", "0.0", "72", "0"}));
}

TEST(AcadDxf, JustifiedTextPlacesItsPoints) {
    // "abc" at height 2 and width factor 1: estimated length (3 - 0.3) * 2 = 5.4.
    struct Case {
        int justification;
        TDxfPoint p1, p2;
        float rotation;
        Lines points;  // groups 10, 20, 11, 21
        std::string height, width, angle;
    };
    const std::string h = "2.0", w = "1.0";
    // Groups 11 and 21 hold the given point, and 10 and 20 the start worked out from it. Centred
    // text starts at 10 - 5.4 / 2 = 7.3, right-justified at 10 - 5.4 = 4.6, and middle text also
    // drops by half its height, 5 - 1 = 4. Turned by 90 degrees, the middle case moves 2.7 down
    // and 1 to the right, to 11 and 2.3. For the slanted fit the baseline is 5.4 · √2 long, hence
    // the width 1.4142.
    const Case cases[] = {
        {TAcadDxf::jCenter, {10, 5}, {0, 0}, 0, {"7.3", "5.0", "10.0", "5.0"}, h, w, "0.0"},
        {TAcadDxf::jRight, {10, 5}, {0, 0}, 0, {"4.6", "5.0", "10.0", "5.0"}, h, w, "0.0"},
        {TAcadDxf::jMiddle, {10, 5}, {0, 0}, 0, {"7.3", "4.0", "10.0", "5.0"}, h, w, "0.0"},
        // Rotated by 90 degrees the text runs upwards from below the point.
        {TAcadDxf::jRight, {10, 5}, {0, 0}, 90, {"10.0", "-0.4", "10.0", "5.0"}, h, w, "90.0"},
        {TAcadDxf::jMiddle, {10, 5}, {0, 0}, 90, {"11.0", "2.3", "10.0", "5.0"}, h, w, "90.0"},
        // Aligned: height and width scaled by 5.4 / 5.4 * 2 = 2 along a baseline of 10.8.
        {TAcadDxf::jAligned, {0, 0}, {10.8f, 0}, 0, {"0.0", "0.0", "10.8", "0.0"}, "4.0", "2.0", "0.0"},
        // Fit: only the width is scaled; the baseline direction gives the angle.
        {TAcadDxf::jFit, {0, 0}, {-5.4f, 0}, 0, {"0.0", "0.0", "-5.4", "0.0"}, h, "1.0", "180.0"},
        {TAcadDxf::jFit, {0, 0}, {5.4f, -5.4f}, 0, {"0.0", "0.0", "5.4", "-5.4"}, h, "1.4142", "315.0"},
        {TAcadDxf::jFit, {0, 0}, {0, 5.4f}, 0, {"0.0", "0.0", "0.0", "5.4"}, h, "1.0", "90.0"},
        // A baseline pointing straight down is turned by 270 degrees.
        {TAcadDxf::jFit, {0, 0}, {0, -5.4f}, 0, {"0.0", "0.0", "0.0", "-5.4"}, h, "1.0", "270.0"},
    };
    for (const Case& c : cases) {
        kvtest::TempDir dir;
        TAcadDxf dxf;
        dxf.SetTextHeight(2);
        // The aligned and fit cases leave this at 0 and take their angle from the direction
        // between the two points.
        dxf.SetRotation(c.rotation);
        dxf.BeginFile(dir.File("j.dxf"));
        dxf.Text("abc", c.justification, c.p1, c.p2);
        dxf.EndFile();
        EXPECT_EQ(ReadDxfLines(dir.File("j.dxf")),
                  Framed({"0", "TEXT", "8", "0", "6", "CONTINUOUS", "1", "abc", "7", "STANDARD", "10", c.points[0], "20",
                          c.points[1], "11", c.points[2], "21", c.points[3], "40", c.height, "41", c.width, "50",
                          c.angle, "51", "0.0", "72", std::to_string(c.justification)}))
            << "justification " << c.justification << " rotation " << c.rotation;
        // The adjusted height, width and angle are written, not kept.
        EXPECT_EQ(dxf.TextHeight(), 2.0f);
        EXPECT_EQ(dxf.WidthFactor(), 1.0f);
        EXPECT_EQ(dxf.Rotation(), c.rotation);
    }
}

TEST(AcadDxf, NamesAreCutAndTextIsInTheAnsiCodePage) {
    kvtest::TempDir dir;
    TAcadDxf dxf;
    dxf.SetLayer("Опоры и пролёты");  // 15 characters, 12 kept
    dxf.SetLineType("DASHED");
    dxf.SetTextStyle("0123456789ABCDEF");
    // The limit counts characters, not bytes: these twelve take 22 bytes in UTF-8, so a cut by
    // bytes would lose more and could split a letter.
    EXPECT_EQ(dxf.Layer(), "Опоры и прол");
    EXPECT_EQ(dxf.TextStyle(), "0123456789AB");
    dxf.SelectColor(3);
    // The names, colour and style were set before the file was begun and still apply to it, as the
    // checks on the bytes below show.
    dxf.BeginFile(dir.File("c.dxf"));
    dxf.TextAtPoint("п/ав °С", {0, 0}, 1.2f);
    dxf.EndFile();
    const std::string bytes = ReadDxfBytes(dir.File("c.dxf"));
    // Searched as raw bytes, because a reading converted to UTF-8 would not show which code page
    // the file itself uses.
    EXPECT_NE(bytes.find("8\r\n\xCE\xEF\xEE\xF0\xFB \xE8 \xEF\xF0\xEE\xEB\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("1\r\n\xEF/\xE0\xE2 \xB0\xD1\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("6\r\nDASHED\r\n62\r\n  3\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("40\r\n1.2\r\n"), std::string::npos);
}

TEST(AcadDxf, FailuresLeaveTheTargetAlone) {
    kvtest::TempDir dir;
    const std::string target = dir.File("old.dxf");
    plat::WriteFileText(target, "old drawing");
    {
        TAcadDxf dxf;
        dxf.BeginFile(target);
        dxf.ColoredLine({0, 0}, {1, 1}, 1);
        // A point that is no number fails, and the unfinished drawing never
        // replaces the old one.
        EXPECT_THROW(dxf.ColoredLine({std::nanf(""), 0}, {1, 1}, 1), plat::EInvalidOp);
        // An infinite height raises a different error from a coordinate that is no number, so a
        // caller that tells them apart must handle both.
        EXPECT_THROW(dxf.TextAtPoint("x", {0, 0}, std::numeric_limits<float>::infinity()), plat::EOverflow);
    }
    EXPECT_EQ(ReadDxfBytes(target), "old drawing");
    {
        // An entity that cannot be written leaves nothing of itself behind.
        TAcadDxf dxf;
        dxf.BeginFile(target);
        dxf.ColoredLine({0, 0}, {1, 1}, 1);
        // The bad value is in the second point, after a valid first one, so a writer that sent out
        // groups one by one would leave half an entity in the file.
        EXPECT_THROW(dxf.ColoredLine({1, 1}, {std::nanf(""), 0}, 1), plat::EInvalidOp);
        dxf.SetRotation(std::numeric_limits<float>::infinity());
        EXPECT_THROW(dxf.TextAtPoint("x", {0, 0}, 1), plat::EOverflow);
        // The drawing can still be ended after failed entities. It then replaces the old file and
        // holds just the one valid line.
        dxf.EndFile();
        EXPECT_EQ(ReadDxfLines(target),
                  Framed({"0", "LINE", "8", "0", "6", "CONTINUOUS", "62", "  1", "10", "0.0", "20", "0.0", "11", "1.0",
                          "21", "1.0"}));
    }
    TAcadDxf dxf;
    // A failed begin leaves no file open, so drawing and ending afterwards raise the same kind of
    // error instead of being ignored.
    EXPECT_THROW(dxf.BeginFile(dir.File("no/such/folder/x.dxf")), plat::EInOutError);
    EXPECT_THROW(dxf.ColoredLine({0, 0}, {1, 1}, 1), plat::EInOutError);  // no file begun
    EXPECT_THROW(dxf.EndFile(), plat::EInOutError);
}

TEST(AcadDxf, ReadBackByAnIndependentReader) {
    KV_REQUIRE_PYTHON_MODULE("ezdxf");
    kvtest::TempDir dir;
    TAcadDxf dxf;
    dxf.BeginFile(dir.File("r.dxf"));
    dxf.ColoredLine({0, 0}, {10, 5}, 1);
    dxf.SelectColor(7);
    dxf.TextAtPoint("Пролёт 120 м", {1.5f, 2.5f}, 3.5f);
    dxf.SetRotation(90);
    // The height 3.5 set by the text before still applies, so the estimated length is 2.7 · 3.5 =
    // 9.45. Right-justified and turned upwards, the text starts at 5 - 9.45 = -4.45, which is what
    // the reader must report.
    dxf.Text("abc", TAcadDxf::jRight, {10, 5}, {0, 0});
    dxf.EndFile();
    const kvtest::ProcessResult r = kvtest::RunOracle("dxf_entities.py", {dir.File("r.dxf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The first line says that the audit of the reader found nothing. Each text line ends with its
    // height, rotation and justification, so the 2 at the very end is the right-justified case.
    EXPECT_EQ(r.out,
              "audit 0 0\n"
              "LINE|0|1|CONTINUOUS|0|0|10|5\n"
              "TEXT|0|7|CONTINUOUS|1.5|2.5|Пролёт 120 м|3.5|0|0\n"
              "TEXT|0|7|CONTINUOUS|10|-4.45|abc|3.5|90|2\n");
}

/*
 * Tests the text layer: conversion between code page bytes and UTF-16, the string bodies of the
 * BIFF format, replacing and case changes, and strings of tagged values. Conversions follow the
 * library's code page, a global setting that the tests choose before they convert; zero stands for
 * the platform's page. Many inputs hold zero bytes, so they are built with explicit lengths.
 */
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/common/library_settings.h"
#include "workbook/common/strings.h"
#include "workbook/common/tagged_attributes.h"
#include "workbook/model/library_reset.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using Strings = XlsTest;

std::string D() { return std::string(kTagDelimiter); }
// An entry is delimiter, tag, delimiter, value, delimiter; entries stand next to each other with
// nothing shared between them.
std::string Entry(const std::string& tag, const std::string& value) { return D() + tag + D() + value + D(); }

TEST_F(Strings, CodePageConversionsAgreeWithPythonCodecsForEveryByte) {
    KV_REQUIRE_PYTHON_MODULE("codecs");
    auto result = kvtest::RunOracle("xls_codepages.py", {});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    int cp = 0, byte = 0;
    long codePoint = 0;
    int lines = 0;
    while (in >> cp >> byte >> codePoint) {
        ++lines;
        // The page is set again for each line, because the script's output runs through several
        // pages.
        SetLibraryCodePage(static_cast<std::uint32_t>(cp));
        const std::string text(1, static_cast<char>(byte));
        const std::u16string wide = AnsiToWideCP(text);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(static_cast<long>(wide[0]), codePoint) << "cp" << cp << " byte " << byte;
        // And back: every byte of these code pages survives the round trip.
        EXPECT_EQ(RawUtf16ToAnsi(AnsiToRawUtf16(text)), text) << "cp" << cp << " byte " << byte;
        // A raw UTF-16 unit has its low byte first.
        const std::string raw = AnsiToRawUtf16(text);
        EXPECT_EQ(raw, std::string({static_cast<char>(codePoint & 0xFF), static_cast<char>(codePoint >> 8)}));
    }
    // Three pages of 256 bytes each; without this count, empty output would pass.
    EXPECT_EQ(lines, 3 * 256);
}

TEST_F(Strings, LibraryCodePageZeroFollowsThePlatformAndBadPagesAreRefused) {
    // This expects the setting to be still at its default when the test begins.
    EXPECT_EQ(LibraryCodePage(), 0u);
    EXPECT_EQ(EffectiveCodePage(), plat::AnsiCodePage());
    EXPECT_THROW(SetLibraryCodePage(1200), plat::ERangeError);
    // The refused page must leave the earlier setting untouched.
    EXPECT_EQ(LibraryCodePage(), 0u);
    SetLibraryCodePage(1252);
    EXPECT_EQ(EffectiveCodePage(), 1252);
    ResetLibraryGlobals();
    EXPECT_EQ(LibraryCodePage(), 0u);
    EXPECT_EQ(ArgumentSeparator(), ',');
}

TEST_F(Strings, RawUtf16ToAnsiMarksCharactersTheCodePageLacks) {
    SetLibraryCodePage(1252);
    // "aЖ€" and a character outside the BMP (one surrogate pair): Ж is not in 1252.
    const std::u16string wide = u"a\u0416\u20AC\U0001F600";
    // Each character the page lacks becomes one "?", and the surrogate pair counts as one
    // character, not two.
    EXPECT_EQ(RawUtf16ToAnsi(WideToRawBytes(wide)), "a?\x80?");
    EXPECT_EQ(RawUtf16ToAnsi(""), "");
    EXPECT_EQ(RawUtf16ToAnsi("a"), "");  // an odd last byte is no unit
    // Long input takes the same path as short input.
    const std::string longText(5000, 'x');
    EXPECT_EQ(RawUtf16ToAnsi(AnsiToRawUtf16(longText)), longText);
}

TEST_F(Strings, RawBytesAndPaddingKeepEveryUnit) {
    const std::u16string wide(u"A\u0416\0z", 4);
    const std::string raw = WideToRawBytes(wide);
    EXPECT_EQ(raw, std::string("A\0\x16\x04\0\0z\0", 8));
    EXPECT_EQ(RawBytesToWide(raw), wide);
    // An odd byte at the end is dropped, as it makes no whole unit.
    EXPECT_EQ(RawBytesToWide(raw + "x"), wide);
    EXPECT_EQ(PadCharsWithZeroBytes("ab"), std::string("a\0b\0", 4));
}

TEST_F(Strings, BiffStringBodyIsCompressedOnlyForLatin1Text) {
    SetLibraryCodePage(1251);
    // The first byte is the flag: 0 for one byte per character, 1 for two. One character above
    // U+00FF is enough to make the whole body wide.
    EXPECT_EQ(AnsiToBiffStringBody("Span 1"), std::string("\0Span 1", 7));
    // Cyrillic "Пр" in 1251: flag 1 and two bytes per character.
    EXPECT_EQ(AnsiToBiffStringBody("\xCF\xF0"), std::string("\x01\x1F\x04\x40\x04", 5));
    // 0xA0 and 0xA7 are U+00A0 and U+00A7 in 1251: still Latin-1.
    EXPECT_EQ(AnsiToBiffStringBody("\xA0\xA7"), std::string("\0\xA0\xA7", 3));
    EXPECT_EQ(AnsiToBiffStringBody(""), std::string("\0", 1));
    SetLibraryCodePage(1252);
    // The euro sign (0x80 in 1252) is U+20AC: not Latin-1, so the body is UTF-16.
    EXPECT_EQ(AnsiToBiffStringBody("\x80"), std::string("\x01\xAC\x20", 3));
    // Zero bytes inside the text are kept.
    EXPECT_EQ(AnsiToBiffStringBody(std::string("a\0b", 3)), std::string("\0a\0b", 4));

    std::u16string out = u"unchanged";
    // Only a body with flag 1 is converted; with flag 0, or with no bytes at all, the output keeps
    // what it held.
    BiffUtf16BodyToWide(std::string("\0ab", 3), out);
    EXPECT_EQ(out, u"unchanged");
    BiffUtf16BodyToWide("", out);
    EXPECT_EQ(out, u"unchanged");
    // The literal is split because "a" is a hexadecimal digit and would otherwise join the \x01
    // escape.
    BiffUtf16BodyToWide(std::string("\x01" "a\0b\0c", 6), out);
    EXPECT_EQ(out, u"ab");
}

TEST_F(Strings, ReplaceAllAndCaseHelpers) {
    // The replacement contains the pattern, so text just inserted must not be searched again, or
    // the work would never end.
    EXPECT_EQ(WideReplaceAll(u"aXbXXc", u"X", u"YX"), u"aYXbYXYXc");
    // Two separate matches give two letters; scanning the result again would leave only one.
    EXPECT_EQ(WideReplaceAll(u"aaaa", u"aa", u"a"), u"aa");
    EXPECT_EQ(WideReplaceAll(u"", u"a", u"b"), u"");
    EXPECT_EQ(WideReplaceAll(u"abc", u"", u"x"), u"abc");
    EXPECT_EQ(WideLowerCaseBytes(u"GeNeRaL"), u"general");
    // Cyrillic letters stay Cyrillic (U+0421 -> U+0441).
    EXPECT_EQ(WideLowerCaseBytes(u"\u0421A"), u"\u0441a");
    // The platform's page is changed here, not the library's, so it is put back when the test
    // leaves this scope.
    kvtest::ScopedRestore codePage(plat::AnsiCodePage, plat::SetAnsiCodePage);
    plat::SetAnsiCodePage(1251);
    EXPECT_EQ(UpperCaseEachChar(std::string("iv\xE0\0z", 5)), std::string("IV\xC0\0Z", 5));
}

TEST_F(Strings, TaggedValuesAreSetReplacedAndRemoved) {
    std::string a = SetTaggedValue("", "F", "x");
    EXPECT_EQ(a, Entry("F", "x"));
    // The new value takes the place of the old one between H and L instead of going to the end.
    a = SetTaggedValue(Entry("H", "h") + a + Entry("L", "\x01"), "F", "y");
    EXPECT_EQ(a, Entry("H", "h") + Entry("F", "y") + Entry("L", "\x01"));
    EXPECT_EQ(GetTaggedValue(a, "F"), "y");
    EXPECT_EQ(GetTaggedValue(a, "L"), "\x01");
    EXPECT_EQ(GetTaggedValue(a, "R"), "");
    // An empty value removes the entry, so reading cannot tell an empty value from a missing tag:
    // both give "".
    a = SetTaggedValue(a, "F", "");
    EXPECT_EQ(a, Entry("H", "h") + Entry("L", "\x01"));
    EXPECT_EQ(SetTaggedValue(a, "R", ""), a);  // removing a missing tag changes nothing
    // Values may hold any bytes, zero bytes included.
    const std::string bytes("a\0b\0", 4);
    EXPECT_EQ(GetTaggedValue(SetTaggedValue("", "H", bytes), "H"), bytes);
}

TEST_F(Strings, DamagedTaggedStringKeepsItsOtherEntries) {
    // The F entry lacks its closing delimiter. Reading it gives nothing, and setting the tag
    // discards the broken tail before the new entry is written, while H before it survives.
    const std::string damaged = Entry("H", "h") + D() + "F" + D() + "unterminated";
    EXPECT_EQ(GetTaggedValue(damaged, "F"), "");
    EXPECT_EQ(SetTaggedValue(damaged, "F", "z"), Entry("H", "h") + Entry("F", "z"));
    EXPECT_EQ(SetTaggedValue(damaged, "F", ""), Entry("H", "h"));
}

}  // namespace
}  // namespace xls

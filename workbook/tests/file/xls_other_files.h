// Streams of what other programs' files hold and the library's own writer
// never writes: the 1904 date system, empty records of number 0 between the
// records, built-in number formats named by their id alone, formatting runs
// of shared strings and their fonts, pictures of kinds the library cannot
// convert. Built record by record; each record's bytes are given beside it
// from the format's record layouts. The file-layer tests read and save them, the
// oracle test hands them to other programs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/byte_order.h"
#include "workbook/tests/file/xls_records_builder.h"

namespace xls::ftest {

// FONT: height in twips, option word (bit 1 italic), colour index, weight
// (400 normal, 700 bold), escapement, underline, family, character set, a
// reserved byte, the name (u8 count, flag 1, UTF-16LE).
inline RecordBuilder::Body Font(unsigned twips, unsigned options, unsigned colour, unsigned weight) {
    return RecordBuilder::Body().u16(twips).u16(options).u16(colour).u16(weight).u16(0).u8(0).u8(0).u8(0).u8(0)
        .u8(5).u8(1).wide(u"Arial");
}

// XF: font, format id, then a cell format (style XF 0, locked) or, with
// `style`, a style format (word FFF5), alignment 20, no borders, the pattern
// colours 20C0.
inline RecordBuilder::Body XF(unsigned font, unsigned format, bool style = false) {
    return RecordBuilder::Body().u16(font).u16(format).u16(style ? 0xFFF5 : 1).u8(0x20).u8(0).u8(0)
        .u8(style ? 0xF4 : 0).u16(0).u16(0).u32(0).u16(0x20C0);
}

// A stream being built with the BOUNDSHEET offsets filled in as the sheets
// begin (other readers find the sheets by them).
class OtherFile {
public:
    RecordBuilder b;
    // BOF of the globals, four fonts (Arial 10 in black, colour 8; file
    // indexes 0-3), the style XFs 0-14 and the default cell XF 15. Further
    // fonts and XFs go after.
    void Begin() {
        b.bof(0x0005);
        for (int i = 0; i < 4; ++i) b.rec(0x0031, Font(200, 0, 8, 400));
    }
    void StyleXFs() {
        for (int i = 0; i < 15; ++i) b.rec(0x00E0, XF(0, 0, true));
        b.rec(0x00E0, XF(0, 0));
    }
    void Sheet(std::u16string_view name) {
        offsets_.push_back(b.stream().size() + 4);
        b.boundSheet(name);
    }
    // The BOF of the next sheet, its offset written into its BOUNDSHEET.
    void BeginSheet() {
        plat::WriteLE32(b.stream().data() + offsets_.at(next_++), static_cast<std::uint32_t>(b.stream().size()));
        b.bof(0x0010);
    }
    // NUMBER: row, column, XF, the double.
    void Number(unsigned row, unsigned col, unsigned xf, double v) {
        b.rec(0x0203, RecordBuilder::Body().u16(row).u16(col).u16(xf).f64(v));
    }
    std::string Stream() const { return b.stream(); }

private:
    std::vector<std::size_t> offsets_;
    std::size_t next_ = 0;
};

// An empty record of number 0 (4 zero bytes).
inline void EmptyRecord(RecordBuilder& b) { b.rec(0x0000, std::string()); }

// Empty records of number 0 inside the globals, between the substreams and
// inside the sheet; sheet "Data": A1 1.5, B1 2 (RK 2: 2 x 4 + 2), A2 -3.
inline std::string EmptyRecordsStream() {
    OtherFile f;
    f.Begin();
    EmptyRecord(f.b);
    f.StyleXFs();
    f.Sheet(u"Data");
    f.b.eof();
    EmptyRecord(f.b);
    EmptyRecord(f.b);
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(2).u16(0).u16(2).u16(0));  // DIMENSIONS rows 0-1, columns 0-1
    f.Number(0, 0, 15, 1.5);
    EmptyRecord(f.b);
    f.b.rec(0x027E, RecordBuilder::Body().u16(0).u16(1).u16(15).u32(0x0000000A));
    EmptyRecord(f.b);
    f.Number(1, 0, 15, -3);
    f.b.eof();
    return f.Stream();
}

// DATE1904 (0022) with 1: day 0 is 1 January 1904. XF 16 has the date format
// 14, XF 17 the date and time format 22. Sheet "Dates": A1 0 (1 January
// 1904), A2 366.5 (1 January 1905 at noon: 1904 has 366 days), A3 RK 43000
// (24 September 2021; RK 43000 x 4 + 2), B1 100 as a plain number, C1 the
// formula =A2 (ptgRef 44: row 1, column 0 relative) with the cached 366.5.
inline std::string Date1904Stream() {
    OtherFile f;
    f.Begin();
    f.b.rec(0x0022, RecordBuilder::Body().u16(1));
    f.StyleXFs();
    f.b.rec(0x00E0, XF(0, 14));
    f.b.rec(0x00E0, XF(0, 22));
    f.Sheet(u"Dates");
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(3).u16(0).u16(3).u16(0));
    f.Number(0, 0, 16, 0);
    f.Number(0, 1, 15, 100);
    const std::string ref = RecordBuilder::Body().u8(0x44).u16(1).u16(0xC000).bytes();
    std::string cached(8, '\0');
    const double v = 366.5;
    std::memcpy(cached.data(), &v, 8);
    f.b.rec(0x0006, RecordBuilder::Body().u16(0).u16(2).u16(17).raw(cached).u16(0).u32(0)
                        .u16(static_cast<unsigned>(ref.size())).raw(ref));
    f.Number(1, 0, 17, 366.5);
    f.b.rec(0x027E, RecordBuilder::Body().u16(2).u16(0).u16(16).u32(43000u * 4 + 2));
    f.b.eof();
    return f.Stream();
}

// DATE1904 (0022) with 1 or 0, XF 16 with the date and time format 22 (m/d/yy
// h:mm). Sheet "Times": column A holds the serials as NUMBER records in XF 16;
// B1 is the formula =A1 (ptgRef 44: row 0, column 0 relative) with the first
// serial as its cached result, in XF 16 too.
inline std::string TimesStream(bool date1904, const std::vector<double>& serials) {
    OtherFile f;
    f.Begin();
    f.b.rec(0x0022, RecordBuilder::Body().u16(date1904 ? 1 : 0));
    f.StyleXFs();
    f.b.rec(0x00E0, XF(0, 22));
    f.Sheet(u"Times");
    f.b.eof();
    f.BeginSheet();
    // DIMENSIONS (0200): rows 0 to the last + 1, columns 0 to 2. Then the
    // cells row by row, as other readers expect them: B1 after A1.
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(static_cast<std::uint32_t>(serials.size())).u16(0).u16(2).u16(0));
    f.Number(0, 0, 16, serials.at(0));
    const std::string ref = RecordBuilder::Body().u8(0x44).u16(0).u16(0xC000).bytes();
    f.b.rec(0x0006, RecordBuilder::Body().u16(0).u16(1).u16(16).f64(serials.at(0)).u16(0).u32(0)
                        .u16(static_cast<unsigned>(ref.size())).raw(ref));
    for (std::size_t i = 1; i < serials.size(); ++i) f.Number(static_cast<unsigned>(i), 0, 16, serials[i]);
    f.b.eof();
    return f.Stream();
}

// Every minute of a day as a serial: minute i is i / 1440.
inline std::vector<double> MinuteSerials() {
    std::vector<double> out;
    for (int i = 0; i < 1440; ++i) out.push_back(i / 1440.0);
    return out;
}

// Number formats: FORMAT (041E: id, count, flag 1, UTF-16LE) gives the
// built-in id 5 a text of another language ("#,##0 ₽") and the file's own id
// 164 "0.000"; XF 16-20 name the formats 56, 27 and 50 by their ids alone (no
// FORMAT record: each reading program has its own text for them), 5 and 164.
// Sheet "Formats": row 0 holds 1234.5 in each of XF 16-20, columns 0-4.
inline constexpr unsigned kFormatIds[] = {56, 27, 50, 5, 164};
inline std::string BuiltinFormatsStream() {
    OtherFile f;
    f.Begin();
    f.b.rec(0x041E, RecordBuilder::Body().u16(5).str16(u"#,##0 \u20BD"));
    f.b.rec(0x041E, RecordBuilder::Body().u16(164).str16(u"0.000"));
    f.StyleXFs();
    for (unsigned id : kFormatIds) f.b.rec(0x00E0, XF(0, id));
    f.Sheet(u"Formats");
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(1).u16(0).u16(5).u16(0));
    for (unsigned c = 0; c < 5; ++c) f.Number(0, c, 16 + c, 1234.5);
    f.b.eof();
    return f.Stream();
}

// Shared strings with formatting runs. Fonts 0-3 Arial 10; the fifth FONT
// record is file font 5 (the format has no font 4): Arial 10 bold black; the sixth
// is font 6: Arial 12 (240 twips) italic (option bit 1) in red (colour 10).
// SST (00FC): 2 references, 2 strings; "Hello World" with option 09 (UTF-16,
// runs follow) and 3 runs (character, font): (0, 5) "Hello" bold, (5, 0) the
// blank plain, (6, 6) "World" italic red; its last two runs in a CONTINUE
// record (runs carry no option byte there); then "plain" without runs.
// Sheet "Rich": A1 and A3 the rich string, A2 the plain one (LABELSST: row,
// column, XF, string index).
inline std::string RichTextStream() {
    OtherFile f;
    f.Begin();
    f.b.rec(0x0031, Font(200, 0, 8, 700));
    f.b.rec(0x0031, Font(240, 0x0002, 10, 400));
    f.StyleXFs();
    f.Sheet(u"Rich");
    RecordBuilder::Body sst;
    sst.u32(3).u32(2).u16(11).u8(0x09).u16(3).wide(u"Hello World").u16(0).u16(5);
    f.b.rec(0x00FC, sst);
    f.b.rec(0x003C, RecordBuilder::Body().u16(5).u16(0).u16(6).u16(6).u16(5).u8(1).wide(u"plain"));
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(3).u16(0).u16(1).u16(0));
    f.b.rec(0x00FD, RecordBuilder::Body().u16(0).u16(0).u16(15).u32(0));
    f.b.rec(0x00FD, RecordBuilder::Body().u16(1).u16(0).u16(15).u32(1));
    f.b.rec(0x00FD, RecordBuilder::Body().u16(2).u16(0).u16(15).u32(0));
    f.b.eof();
    return f.Stream();
}

// The long text of RStringStream's A3: the letters a to z over and over.
inline std::string LongRStringText() {
    std::string text(8300, 'a');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Text cells with their formatting runs in the cell record itself, as
// Gnumeric writes every text with runs: RSTRING (00D6) is row, column, XF,
// the text (count u16, option byte, characters), the run count (u16) and the
// runs (first character u16, font u16). Fonts as in RichTextStream: file font
// 5 Arial 10 bold, 6 Arial 12 italic red. Sheet "RString":
//   A1: 00 00 00 00 0F 00, 0B 00 00 "Hello World" (8-bit), 03 00, (0, 5) (5, 0) (6, 6);
//   B2: 01 00 01 00 0F 00, 03 00 01 U+00E9 U+4E2D U+0061 (UTF-16), 01 00, (1, 6): the
//       last two characters italic red;
//   A3, with `continued`: an RSTRING of 8300 characters, longer than a record
//       holds: 8207 8-bit characters in the record, the other 93 in a CONTINUE
//       record (option byte 00, characters) that also holds the run count
//       01 00 and the run (8000, 5). (xlrd does not join such records.)
inline std::string RStringStream(bool continued) {
    OtherFile f;
    f.Begin();
    f.b.rec(0x0031, Font(200, 0, 8, 700));
    f.b.rec(0x0031, Font(240, 0x0002, 10, 400));
    f.StyleXFs();
    f.Sheet(u"RString");
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(3).u16(0).u16(2).u16(0));
    f.b.rec(0x00D6, RecordBuilder::Body().u16(0).u16(0).u16(15).u16(11).u8(0).raw("Hello World")
                        .u16(3).u16(0).u16(5).u16(5).u16(0).u16(6).u16(6));
    f.b.rec(0x00D6, RecordBuilder::Body().u16(1).u16(1).u16(15).u16(3).u8(1).wide(u"\u00E9\u4E2Da")
                        .u16(1).u16(1).u16(6));
    if (continued) {
        const std::string text = LongRStringText();
        f.b.rec(0x00D6, RecordBuilder::Body().u16(2).u16(0).u16(15).u16(8300).u8(0).raw(text.substr(0, 8207)));
        f.b.rec(0x003C, RecordBuilder::Body().u8(0).raw(text.substr(8207)).u16(1).u16(8000).u16(5));
    }
    f.b.eof();
    return f.Stream();
}

// Shared strings whose runs use fonts the run descriptors cannot say. Fonts
// 0-3 Arial 10; then (FONT: height in twips, option word, colour, weight,
// escapement, underline, family, character set, reserved, name count, name
// flag, name):
//   file font 5: C8 00, 00 00, 08 00, BC 02 (700 bold), 00 00, 00, 00, 00, 00, "Arial" UTF-16;
//   file font 6: C8 00, 00 00, 08 00, 90 01 (400), 01 00 (superscript), the rest as font 5;
//   file font 7: 6E 00 (110 twips: 5.5 points), 00 00, 08 00, 90 01, 00 00, 00, 00, 00, 00, "Arial" UTF-16;
//   file font 8: D2 00 (210 twips: 10.5 points), 00 00, 08 00, 90 01, 00 00, 00, 01 (roman), 80 (Shift-JIS),
//     00, 04, 01, U+FF2D U+FF33 U+0020 U+660E U+671D (a Japanese font name, no code page of the library's);
//   file font 9: D2 00, 0A 00 (italic, struck out), 0C 00 (blue), 20 03 (800 extra bold), 02 00 (subscript),
//     22 (double accounting underline), 02 (swiss), 00 (ANSI), 00, 05, 00 and "Arial" as 8 bits.
// XF 16 has font 5 (bold), XF 17 font 6 (superscript): a cell's font is
// what the characters before its first run and its runs' descriptors stand on.
// SST (00FC): 4 references, 4 strings, each count, option 09 (UTF-16, runs),
// the number of runs, the characters and the runs (character, font):
//   "/ To"        (1, 0): "/" in the cell's bold font, " To" not bold;
//   "2nd"         (1, 0): "2" in the cell's superscript font, "nd" plain;
//   "small half"  (0, 7), (5, 9): 5.5 points, then font 9;
//   U+660E U+671D " font"  (0, 8), (2, 0): the Japanese font, then Arial.
// Sheet "Fonts": A1-A4 the strings in that order (LABELSST: row, column, XF,
// string index), A1 with XF 16, A2 with XF 17, A3 and A4 with XF 15; A5 the
// third string again, with XF 15 and a hyperlink: HLINK (01B8) rows 4-4,
// columns 0-0, the StdLink class id 79EAC9D0-BAF9-11CE-8C82-00AA004BA90B,
// version 2, flags 3 (a moniker, absolute), the URL moniker's class id
// 79EAC9E0-BAF9-11CE-8C82-00AA004BA90B, the URL's size in bytes with its
// closing zero (20) and "http://a/" in UTF-16 with the zero.
inline RecordBuilder::Body FullFont(unsigned twips, unsigned options, unsigned colour, unsigned weight,
                                    unsigned escapement, unsigned underline, unsigned family, unsigned charset,
                                    std::u16string_view name, bool wide = true) {
    RecordBuilder::Body b;
    b.u16(twips).u16(options).u16(colour).u16(weight).u16(escapement).u8(underline).u8(family).u8(charset).u8(0)
        .u8(static_cast<unsigned>(name.size())).u8(wide ? 1 : 0);
    if (wide) return b.wide(name);
    for (char16_t c : name) b.u8(c);
    return b;
}
inline constexpr char16_t kMinchoName[] = u"\uFF2D\uFF33 \u660E\u671D";
inline std::string RichFontsStream() {
    OtherFile f;
    f.Begin();
    f.b.rec(0x0031, Font(200, 0, 8, 700));
    f.b.rec(0x0031, FullFont(200, 0, 8, 400, 1, 0, 0, 0, u"Arial"));
    f.b.rec(0x0031, FullFont(110, 0, 8, 400, 0, 0, 0, 0, u"Arial"));
    f.b.rec(0x0031, FullFont(210, 0, 8, 400, 0, 0, 1, 0x80, kMinchoName));
    f.b.rec(0x0031, FullFont(210, 0x000A, 12, 800, 2, 0x22, 2, 0, u"Arial", false));
    f.StyleXFs();
    f.b.rec(0x00E0, XF(5, 0));
    f.b.rec(0x00E0, XF(6, 0));
    f.Sheet(u"Fonts");
    RecordBuilder::Body sst;
    sst.u32(5).u32(4);
    sst.u16(4).u8(0x09).u16(1).wide(u"/ To").u16(1).u16(0);
    sst.u16(3).u8(0x09).u16(1).wide(u"2nd").u16(1).u16(0);
    sst.u16(10).u8(0x09).u16(2).wide(u"small half").u16(0).u16(7).u16(5).u16(9);
    sst.u16(7).u8(0x09).u16(2).wide(u"\u660E\u671D font").u16(0).u16(8).u16(2).u16(0);
    f.b.rec(0x00FC, sst);
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(5).u16(0).u16(1).u16(0));
    for (unsigned row = 0; row < 4; ++row)
        f.b.rec(0x00FD, RecordBuilder::Body().u16(row).u16(0).u16(row == 0 ? 16 : row == 1 ? 17 : 15).u32(row));
    f.b.rec(0x00FD, RecordBuilder::Body().u16(4).u16(0).u16(15).u32(2));
    const auto classId = [](std::uint8_t first) {
        std::string id = {static_cast<char>(first), '\xC9', '\xEA', '\x79', '\xF9', '\xBA', '\xCE', '\x11',
                          '\x8C', '\x82', '\x00', '\xAA', '\x00', '\x4B', '\xA9', '\x0B'};
        return id;
    };
    f.b.rec(0x01B8, RecordBuilder::Body().u16(4).u16(4).u16(0).u16(0).raw(classId(0xD0)).u32(2).u32(3)
                        .raw(classId(0xE0)).u32(20).wide(std::u16string(u"http://a/") + u'\0'));
    f.b.eof();
    return f.Stream();
}

// A damaged file: fonts 0-3 Arial 10, font 5 Arial 10 bold; XF 16 names
// font 40, which the file does not have. SST: 2 references, 1 string, "bad
// run" (7 characters, option 09, 2 runs) with the runs (0, 5) in the bold
// font and (3, 40). Sheet "Bad": A1 the string with XF 15, A2 with XF 16.
inline std::string DamagedRunStream() {
    OtherFile f;
    f.Begin();
    f.b.rec(0x0031, Font(200, 0, 8, 700));
    f.StyleXFs();
    f.b.rec(0x00E0, XF(40, 0));
    f.Sheet(u"Bad");
    f.b.rec(0x00FC, RecordBuilder::Body().u32(2).u32(1).u16(7).u8(0x09).u16(2).wide(u"bad run")
                        .u16(0).u16(5).u16(3).u16(40));
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, RecordBuilder::Body().u32(0).u32(2).u16(0).u16(1).u16(0));
    f.b.rec(0x00FD, RecordBuilder::Body().u16(0).u16(0).u16(15).u32(0));
    f.b.rec(0x00FD, RecordBuilder::Body().u16(1).u16(0).u16(16).u32(0));
    f.b.eof();
    return f.Stream();
}

// A TIFF of 1 x 1 pixel, grey 0x80: header "II", 42, the directory at 8;
// 8 entries (tag, type 3 short or 4 long, count 1, value): width 1, height 1,
// 8 bits, no compression, black is zero, the strip at 110, 1 row per strip,
// 1 byte in the strip; no next directory; the pixel.
inline std::string TinyTiff() {
    RecordBuilder::Body t;
    t.raw("II").u16(42).u32(8).u16(8);
    const unsigned entries[][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1},
                                   {262, 3, 1}, {273, 4, 110}, {278, 3, 1}, {279, 4, 1}};
    for (const auto& e : entries) {
        t.u16(e[0]).u16(e[1]).u32(1);
        if (e[1] == 3) {
            t.u16(e[2]).u16(0);
        } else {
            t.u32(e[2]);
        }
    }
    t.u32(0).u8(0x80);
    return t.bytes();
}

// The BLIP record of a picture: version 0 and the instance, its record type,
// the length; the identifier (16 bytes of 0x5A), a second one (0xA5) when the
// instance is odd; for a bitmap kind (JPEG 46A, PNG 6E0, DIB 7A8, TIFF 6E4,
// CMYK JPEG 6E2) the tag byte FF; then the data.
inline std::string BlipRecord(unsigned instance, unsigned recordType, bool tag, std::string_view data) {
    RecordBuilder::Body body;
    body.raw(std::string(16, '\x5A'));
    if (instance & 1) body.raw(std::string(16, '\xA5'));
    if (tag) body.u8(0xFF);
    body.raw(data);
    RecordBuilder::Body r;
    r.u16(instance << 4).u16(recordType).u32(static_cast<std::uint32_t>(body.bytes().size())).raw(body.bytes());
    return r.bytes();
}

// A workbook whose sheet "Picture" holds one picture of the given BLIP record
// (A1 holds 1 beside it); with no record, the BSE says size 0.
// MSODRAWINGGROUP (00EB): DggContainer F000 (version F) holding Dgg F006
// (largest shape id 1026, 2 id clusters, 2 shapes, 1 drawing; the cluster
// of drawing 1 with 2 ids used) and BStoreContainer F001 (instance 1: one
// entry) holding the BSE F007 (instance: the kind; the kind for Windows and
// for the Mac, the BLIP record's identifier, tag FF, the record's size,
// 1 reference, offset 0, 4 unused bytes without a name) and its BLIP record.
// Sheet: MSODRAWING (00EC): DgContainer F002 with Dg F008 (instance 1: 2
// shapes, last id 1025) and SpgrContainer F003 holding the group shape
// (SpContainer F004: Spgr F009 of 16 zero bytes, Sp F00A version 2, id 1024,
// flags 5: group and patriarch) and the picture (SpContainer F004: Sp F00A
// version 2 instance 75 (picture frame), id 1025, flags A00: has an anchor
// and a type; OPT F00B version 3 instance 1: property `pib` (4104: the BLIP
// by its 1-based index, with the id flag 4000; Gnumeric writes 0104, without
// the flag) 1; ClientAnchor F010: flags 2, from column 1 row 1 to
// column 3 row 5, offsets 0; ClientData F011, empty). Then OBJ (005D):
// ftCmo (0015, 18 bytes: kind 8 picture, id 1, flags 6011, 12 zero bytes)
// and ftEnd.
inline std::string PictureStream(std::uint8_t kind, const std::string& blip, unsigned pib = 0x4104) {
    using Body = RecordBuilder::Body;
    OtherFile f;
    f.Begin();
    f.StyleXFs();
    f.Sheet(u"Picture");
    const std::string uid = blip.size() >= 24 ? blip.substr(8, 16) : std::string(16, '\0');
    Body bse;
    bse.u8(kind).u8(kind).raw(uid).u16(0x00FF).u32(static_cast<std::uint32_t>(blip.size())).u32(1).u32(0).u8(0).u8(0)
        .u8(0).u8(0).raw(blip);
    Body store;
    store.u16((kind << 4) | 2).u16(0xF007).u32(static_cast<std::uint32_t>(bse.bytes().size())).raw(bse.bytes());
    Body dgg;
    dgg.u16(0x0000).u16(0xF006).u32(24).u32(1026).u32(2).u32(2).u32(1).u32(1).u32(2);
    dgg.u16(0x001F).u16(0xF001).u32(static_cast<std::uint32_t>(store.bytes().size())).raw(store.bytes());
    Body group;
    group.u16(0x000F).u16(0xF000).u32(static_cast<std::uint32_t>(dgg.bytes().size())).raw(dgg.bytes());
    f.b.rec(0x00EB, group);
    f.b.eof();
    f.BeginSheet();
    f.b.rec(0x0200, Body().u32(0).u32(1).u16(0).u16(1).u16(0));
    f.Number(0, 0, 15, 1);
    Body patriarch;
    patriarch.u16(0x0001).u16(0xF009).u32(16).raw(std::string(16, '\0'));
    patriarch.u16(0x0002).u16(0xF00A).u32(8).u32(1024).u32(5);
    Body picture;
    picture.u16(0x04B2).u16(0xF00A).u32(8).u32(1025).u32(0xA00);
    picture.u16(0x0013).u16(0xF00B).u32(6).u16(pib).u32(1);
    picture.u16(0x0000).u16(0xF010).u32(18).u16(2).u16(1).u16(0).u16(1).u16(0).u16(3).u16(0).u16(5).u16(0);
    picture.u16(0x0000).u16(0xF011).u32(0);
    Body shapes;
    shapes.u16(0x000F).u16(0xF004).u32(static_cast<std::uint32_t>(patriarch.bytes().size())).raw(patriarch.bytes());
    shapes.u16(0x000F).u16(0xF004).u32(static_cast<std::uint32_t>(picture.bytes().size())).raw(picture.bytes());
    Body dg;
    dg.u16(0x0010).u16(0xF008).u32(8).u32(2).u32(1025);
    dg.u16(0x000F).u16(0xF003).u32(static_cast<std::uint32_t>(shapes.bytes().size())).raw(shapes.bytes());
    Body drawing;
    drawing.u16(0x000F).u16(0xF002).u32(static_cast<std::uint32_t>(dg.bytes().size())).raw(dg.bytes());
    f.b.rec(0x00EC, drawing);
    f.b.rec(0x005D, Body().u16(0x0015).u16(18).u16(8).u16(1).u16(0x6011).raw(std::string(12, '\0')).u16(0).u16(0));
    f.b.eof();
    return f.Stream();
}

// A picture in the older form, as python3-xlwt's insert_bitmap writes it:
// sheet "Bitmap" with A1 1, then OBJ (005D) of the older layout: object
// count 1 (u32), kind 8 (picture), id 1, flags 0614, the anchor (first column
// 1 at 0/1024, first row 2 at 0/256, last column 1 at 16/1024, last row 2 at
// 15/256), then 34 bytes of the layout's picture fields as xlwt gives them;
// then IMDATA (007F): format 9 (bitmap), environment 1, size 28, and the
// bitmap: a header of the oldest form (size 12, width 2, height 2, 1 plane,
// 24 bits) and two rows of two pixels (blue-green-red: 00 00 FF red, 00 FF 00
// green) padded to 8 bytes. With `format` other than 9 the IMDATA says it
// holds that kind instead.
inline std::string LegacyBitmapStream(unsigned format = 9, bool withObj = true) {
    using Body = RecordBuilder::Body;
    OtherFile f;
    f.Begin();
    f.StyleXFs();
    f.Sheet(u"Bitmap");
    f.b.eof();
    f.BeginSheet();
    f.Number(0, 0, 15, 1);
    if (withObj) {
        f.b.rec(0x005D, Body().u32(1).u16(8).u16(1).u16(0x0614).u16(1).u16(0).u16(2).u16(0).u16(1).u16(16).u16(2)
                            .u16(15).raw(std::string("\0\0\0\0\0\0\0\0\x09\x09\0\0\x08\xFF\x01\0\0\0\x09\0\0\0\0\0\0\0\0\0"
                                                     "\x01\0\0\0\0\0", 34)));
    }
    const std::string row("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    f.b.rec(0x007F, Body().u16(format).u16(1).u32(28).u32(12).u16(2).u16(2).u16(1).u16(24).raw(row).raw(row));
    f.b.eof();
    return f.Stream();
}

}  // namespace xls::ftest

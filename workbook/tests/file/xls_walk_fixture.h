// Two workbook streams for the tests that damage record lengths, both seeds
// of the reader's fuzz target: a small stream of two sheets with one record of
// every common cell kind, built record by record, and one the library wrote
// with comments and records of other writers put in.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "workbook/file/xls_writer.h"
#include "workbook/model/cells.h"
#include "workbook/model/comments.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/file/xls_records_builder.h"

namespace xls::ftest {

// The "Workbook" stream: globals (a font, a plain and a bordered cell format,
// three shared strings, sheets "One" and "Two" with the offsets of their
// BOFs), then sheet One: rows 1-2 with their heights, text A1 (shared), the
// number B1 = 2.5, RK C1 = 7, D1:F1 = 1, 2, 3 in one MULRK, the text A2 = "plain"
// (LABEL), TRUE in B2, a bordered empty C2, the formula D2 = 1+2 with its text
// result "3x", A3:B3 merged; sheet Two: the number A1 = -4 and the shared text A2.
inline std::string WalkFixtureStream() {
    using Body = RecordBuilder::Body;
    RecordBuilder b;
    b.bof(0x0005);
    b.rec(0x0042, Body().u16(1200));  // CODEPAGE
    b.rec(0x003D, Body().u16(0).u16(0).u16(8000).u16(5000).u16(0x38).u16(0).u16(0).u16(1).u16(600));  // WINDOW1
    b.rec(0x0031, Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).raw("Arial"));
    // XF 0 the default cell format; XF 1 with thin borders all round.
    b.rec(0x00E0, Body().u16(0).u16(0).u16(0x0001).u8(0x20).u8(0).u8(0).u8(0).u16(0).u16(0).u32(0).u16(0x20C0));
    b.rec(0x00E0, Body().u16(0).u16(0).u16(0x0001).u8(0x20).u8(0).u8(0).u8(0x80).u16(0x1111).u16(0).u32(0).u16(0x20C0));
    b.rec(0x00FC, Body().u32(4).u32(3).u16(4).u8(0).raw("kept").u16(5).u8(0).raw("other").u16(3).u8(1).wide(u"яzж"));
    std::vector<std::size_t> offsets;
    for (const char16_t* name : {u"One", u"Two"}) {
        offsets.push_back(b.stream().size() + 4);
        b.boundSheet(name);
    }
    b.eof();
    const auto begin = [&](int sheet) {
        plat::WriteLE32(b.stream().data() + offsets[static_cast<std::size_t>(sheet)],
                        static_cast<std::uint32_t>(b.stream().size()));
        b.bof(0x0010);
    };
    begin(0);
    b.rec(0x0200, Body().u32(0).u32(3).u16(0).u16(6).u16(0));  // DIMENSIONS
    b.rec(0x0208, Body().u16(0).u16(0).u16(6).u16(300).u16(0).u16(0).u16(0x0140).u16(0x000F));  // ROW 1, 15 pt
    b.rec(0x0208, Body().u16(1).u16(0).u16(4).u16(400).u16(0).u16(0).u16(0x0140).u16(0x000F));  // ROW 2, 20 pt
    b.rec(0x00FD, Body().u16(0).u16(0).u16(0).u32(0));                                         // A1 "kept"
    b.rec(0x0203, Body().u16(0).u16(1).u16(0).f64(2.5));                                       // B1
    b.rec(0x027E, Body().u16(0).u16(2).u16(0).u32((7u << 2) | 2u));                             // C1
    b.rec(0x00BD, Body().u16(0).u16(3).u16(0).u32((1u << 2) | 2u).u16(0).u32((2u << 2) | 2u).u16(0)
                      .u32((3u << 2) | 2u).u16(5));                                              // D1:F1
    b.rec(0x0204, Body().u16(1).u16(0).u16(0).u16(5).u8(0).raw("plain"));                     // A2
    b.rec(0x0205, Body().u16(1).u16(1).u16(0).u8(1).u8(0));                                    // B2 TRUE
    b.rec(0x0201, Body().u16(1).u16(2).u16(1));                                                // C2 bordered
    // D2 = 1+2 (tInt 1, tInt 2, tAdd) with a text result in the STRING after it.
    b.rec(0x0006, Body().u16(1).u16(3).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).u16(0).u32(0)
                      .u16(7).u8(0x1E).u16(1).u8(0x1E).u16(2).u8(0x03));
    b.rec(0x0207, Body().u16(2).u8(0).raw("3x"));
    b.rec(0x00E5, Body().u16(1).u16(2).u16(2).u16(0).u16(1));  // A3:B3 merged
    b.rec(0x023E, Body().u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0));  // WINDOW2
    b.eof();
    begin(1);
    b.rec(0x0203, Body().u16(0).u16(0).u16(0).f64(-4));  // A1
    b.rec(0x00FD, Body().u16(1).u16(0).u16(0).u32(2));   // A2 "яzж"
    b.eof();
    return b.stream();
}

// The stream in a compound document, as a file holds it.
inline std::vector<std::uint8_t> WalkFixtureDocument(const std::string& stream) {
    RecordBuilder b;
    b.stream() = stream;
    return b.Document();
}

// A stream the library wrote, with ten comments, a named range and a print
// area, and with records of other writers put in: a header and footer of the
// later kind before four cells, the sheet's and the workbook's extensions, a
// cell format's and a style's extension.
inline std::string CommentsFixtureStream() {
    TWorkbook wb(1);
    TSheet& s = wb.Sheets().GetSheet(0);
    for (int i = 0; i < 10; ++i) {
        s.Cells().GetCell(i, 0)->SetValue(TCellValue(static_cast<double>(i)));
        TItemRef<TCellComment> c = s.Comments().GetComment(static_cast<std::uint16_t>(2 * i + 1), 2);
        c->SetText(u"note " + std::u16string(static_cast<std::size_t>(i + 1), u'x'));
        c->SetAuthor(u"Author");
    }
    TRange& named = s.Ranges().Add();
    named.AddRect(0, 3, 0, 1);
    named.SetName(u"Spans");
    s.PageSetup().PrintArea.AddRect(0, 20, 0, 5);
    const std::vector<std::uint8_t> built = TXLSWriter(wb, false).BuildStream(u"");
    const std::string stream(built.begin(), built.end());
    using Body = RecordBuilder::Body;
    struct Rec {
        unsigned type;
        std::string body;
    };
    std::vector<Rec> recs;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned type = plat::ReadLE16(stream.data() + at), length = plat::ReadLE16(stream.data() + at + 2);
        if (type == 0) break;
        recs.push_back({type, stream.substr(at + 4, length)});
        at += 4 + length;
    }
    const std::string frt = Body().u16(0).u16(0).u32(0).u32(0).bytes();  // the later kinds' own header
    const auto put = [&](unsigned beforeType, int nth, unsigned type, const std::string& body) {
        for (std::size_t i = 0; i < recs.size(); ++i)
            if (recs[i].type == beforeType && nth-- == 0) {
                recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(i), Rec{type, body});
                return;
            }
        throw std::logic_error("no record " + std::to_string(beforeType));
    };
    // A style's extension: flags, category, built-in number and level, the name (4 characters), two properties.
    put(0x0293, 0, 0x0892, Body().raw(frt).u8(1).u8(0).u16(0).u16(4).wide(u"Norm").u16(0).u16(2).u16(0).u16(8).u32(7)
                               .u16(1).u16(6).u16(3).bytes());
    // A cell format's extension: format 0, one property (a colour, 16 bytes with its head).
    put(0x0293, 0, 0x087D, Body().raw(frt).u16(0).u16(0).u16(0).u16(1).u16(4).u16(16).u16(2).u16(0).u32(0xFF0000).u32(0).bytes());
    put(0x000A, 0, 0x0863, Body().raw(frt).u32(22).u32(0).u8(0).u8(0).bytes());  // the workbook's extension
    put(0x000A, 1, 0x0862, Body().raw(frt).u32(40).u32(0x0000FF00).u32(0).u32(0).u32(0).u32(0).u32(0).bytes());
    // A header and footer for even and first pages: "Even" and "First" (in UTF-16), before the first cell.
    std::size_t firstCell = 0;
    while (firstCell < recs.size() && recs[firstCell].type != 0x0203 && recs[firstCell].type != 0x027E &&
           recs[firstCell].type != 0x00BD)
        ++firstCell;
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(firstCell),
                Rec{0x089C, Body().raw(frt).raw(std::string(16, '\x11')).u16(3).u16(4).u16(0).u16(5).u16(0)
                                .u16(4).u8(0).raw("Even").u16(5).u8(1).wide(u"First").bytes()});
    RecordBuilder b;
    std::vector<std::size_t> offsets;
    for (const Rec& r : recs) {
        if (r.type == 0x0085) offsets.push_back(b.stream().size() + 4);
        b.rec(r.type, r.body);
    }
    // The sheets begin at the BOFs after the globals.
    std::size_t k = 0;
    bool globals = true;
    for (std::size_t at = 0; at + 4 <= b.stream().size();) {
        const unsigned type = plat::ReadLE16(b.stream().data() + at);
        if (type == 0x0809 && !globals && k < offsets.size())
            plat::WriteLE32(b.stream().data() + offsets[k++], static_cast<std::uint32_t>(at));
        if (type == 0x000A) globals = false;
        at += 4 + plat::ReadLE16(b.stream().data() + at + 2);
    }
    return b.stream();
}

}  // namespace xls::ftest

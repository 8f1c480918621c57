// A rich workbook of our own, cut short at many places and with single bytes
// of its record headers changed: every read either succeeds or ends in one of
// the library's exceptions with an empty workbook; none crashes, hangs or
// leaves a half-read workbook behind (run under the sanitizers by
// tools/test.sh --asan).
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "workbook/container/cfile.h"
#include "workbook/common/errors.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/tests/file/xls_png.h"
#include "workbook/tests/file/xls_records_builder.h"
#include "workbook/tests/fixture.h"
#include "workbook/model/cells.h"
#include "workbook/model/comments.h"
#include "workbook/model/images.h"
#include "workbook/model/ranges.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"

namespace xls {
namespace {

std::vector<std::uint8_t> Document(const std::string& stream) {
    TCFile doc("", cfmCreateInMemory);
    doc.Root().AddStream("Workbook").Write(stream.data(), static_cast<std::int32_t>(stream.size()));
    doc.Commit();
    return doc.LockBytes();
}

// 0: read whole; 1: failed cleanly.
int ReadOutcome(const std::vector<std::uint8_t>& doc) {
    TWorkbook wb(1);

    try {
        TXLSReader(wb, {}).ReadMemory(doc, u"");
        return 0;
    } catch (const plat::Exception&) {
        EXPECT_EQ(wb.Sheets().Count(), 0);
        return 1;
    }
}

class ReaderDamage : public kvtest::XlsTest {
protected:
    std::string Stream() {
        TWorkbook wb(1);
        TSheet& s = wb.Sheets().GetSheet(0);
        for (int i = 0; i < 60; ++i) {
            s.Cells().GetCell(i, 0)->SetValue(TCellValue(u"string " + std::u16string(static_cast<std::size_t>(i), u'я')));
            s.Cells().GetCell(i, 1)->SetValue(TCellValue(i * 1.5));
        }
        s.Cells().GetCell(0, 2)->SetFormula("SUM(B1:B60)");
        TRange& r = s.Ranges().Add();
        r.AddRect(70, 71, 0, 2);
        r.Merge();
        auto rule = std::make_unique<TCellValidation>();
        rule->Type = vtWhole;
        rule->Operator = voGreater;
        rule->Formula1 = "0";
        rule->Ranges.AddRect(0, 9, 5, 5);
        s.Validations().Add(std::move(rule));
        const std::string png = ftest::MakePng(8, 8);
        s.Images().AddFromStream(png, 0, png.size(), 3, 3, 0, 0, 0, 0);
        s.Comments().GetComment(1, 1)->SetText(u"note");
        s.Cells().GetCell(80, 0)->SetHyperlink(u"https://example.org/");
        const std::vector<std::uint8_t> bytes = TXLSWriter(wb, false).BuildStream(u"");
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(ReaderDamage, TruncatedStreamsFailCleanly) {
    const std::string stream = Stream();
    ASSERT_EQ(ReadOutcome(Document(stream)), 0);
    int failed = 0, read = 0;
    for (std::size_t cut = 0; cut < stream.size(); cut += 97) {
        (ReadOutcome(Document(stream.substr(0, cut))) ? failed : read)++;
    }
    EXPECT_GT(failed, 0);
    // Only cuts in the zero padding after the last EOF read whole.
    EXPECT_LE(read, 512 / 97 + 1);
}

TEST_F(ReaderDamage, ChangedRecordHeadersNeverCrash) {
    const std::string stream = Stream();
    std::size_t at = 0;
    int records = 0;
    while (at + 4 <= stream.size() && (stream[at] || stream[at + 1])) {
        const std::size_t size = static_cast<std::uint8_t>(stream[at + 2]) | (static_cast<std::uint8_t>(stream[at + 3]) << 8);
        // Every third record: each header byte inverted (number and size, low and high).
        for (int k = 0; k < 4 && records % 3 == 0; ++k) {
            std::string damaged = stream;
            damaged[at + static_cast<std::size_t>(k)] = static_cast<char>(~damaged[at + static_cast<std::size_t>(k)]);
            ReadOutcome(Document(damaged));
        }
        at += 4 + size;
        ++records;
    }
    EXPECT_GT(records, 50);
}

// A record length that runs over the records after it: the walk finds where
// the record ends and says so, or the read ends in an error.
TEST_F(ReaderDamage, AWalkThatLosesItsWayWarnsOfWhatWasLost) {
    using Body = ftest::RecordBuilder::Body;
    // Globals: BOF, a FONT, the default XF, an SST of one string "kept",
    // BOUNDSHEET "One" and "Two" with the offsets of their BOFs; then sheet
    // One: BOF, LABELSST A1 = string 0, NUMBER A2 = 1, EOF; sheet Two: BOF,
    // NUMBER A1 = 2, LABELSST A2 = string 0, EOF. `swallow` names a record
    // whose length is raised to run over the records after it:
    //   "eof": a DEFAULTROWHEIGHT (0225) of sheet One whose 4 bytes are
    //          followed by One's EOF and Two's BOF inside its length;
    //   "sheets": a WINDOW1-like unknown record (0x0800) of the globals
    //          whose length runs over the SST and both BOUNDSHEETs.
    const auto build = [&](const std::string& swallow) {
        ftest::RecordBuilder b;
        b.bof(0x0005);
        b.rec(0x0031, Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).wide(u"Arial"));
        b.rec(0x00E0, Body().u16(0).u16(0).u16(1).u8(0x20).u8(0).u8(0).u8(0).u16(0).u16(0).u32(0).u16(0x20C0));
        ftest::RecordBuilder inner;
        inner.rec(0x00FC, Body().u32(2).u32(1).u16(4).u8(0).raw("kept"));
        std::vector<std::size_t> offsets;
        for (const char16_t* name : {u"One", u"Two"}) {
            offsets.push_back(inner.stream().size() + 4);
            inner.boundSheet(name);
        }
        std::size_t innerAt = b.stream().size();
        if (swallow == "sheets") {
            b.rec(0x0800, inner.stream());
            innerAt += 4;
        } else {
            b.stream() += inner.stream();
        }
        for (std::size_t& o : offsets) o += innerAt;
        b.eof();
        const auto begin = [&](int sheet) {
            plat::WriteLE32(b.stream().data() + offsets[static_cast<std::size_t>(sheet)],
                            static_cast<std::uint32_t>(b.stream().size()));
            b.bof(0x0010);
        };
        const auto label = [&](unsigned row) { b.rec(0x00FD, Body().u16(row).u16(0).u16(0).u32(0)); };
        const auto number = [&](unsigned row, double v) { b.rec(0x0203, Body().u16(row).u16(0).u16(0).f64(v)); };
        begin(0);
        label(0);
        number(1, 1);
        if (swallow == "eof") {
            // Its length counts the 4 bytes of its own body, One's EOF (4) and Two's BOF (20).
            b.rec(0x0225, Body().u16(0).u16(255).u16(0x000A).u16(0).u16(0x0809).u16(16).u16(0x0600).u16(0x0010)
                              .u16(0x1846).u16(0x07CD).u32(0x40C1).u32(0x106));
            plat::WriteLE32(b.stream().data() + offsets[1], static_cast<std::uint32_t>(b.stream().size() - 20));
        } else {
            b.eof();
            begin(1);
        }
        number(0, 2);
        label(1);
        b.eof();
        return b.stream();
    };
    struct Case {
        const char* swallow;
        std::vector<std::string> warned;  // words the warnings hold
        const char* error;                // words of the error the read ends in; none: it reads
    };
    const Case cases[] = {
        {"", {}, nullptr},
        // The walk finds where the record really ends: both sheets keep their cells.
        {"eof", {"0225", "reads 28 bytes", "ends after 4"}, nullptr},
        // A record of a kind without a fixed length that lands in step hides
        // every sheet of the list: no workbook comes back without them.
        {"sheets", {}, "names no sheets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swallow);
        TWorkbook wb(1);
        TXLSReader reader(wb, {});
        if (c.error != nullptr) {
            try {
                reader.ReadMemory(Document(build(c.swallow)), u"");
                ADD_FAILURE() << "read without an error";
            } catch (const EXLSError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
                EXPECT_EQ(wb.Sheets().Count(), 0);
            }
            continue;
        }
        reader.ReadMemory(Document(build(c.swallow)), u"");
        std::string all;
        for (const std::string& w : reader.Warnings()) all += w + "\n";
        if (c.warned.empty()) {
            EXPECT_TRUE(reader.Warnings().empty()) << all;
        }
        ASSERT_EQ(wb.Sheets().Count(), 2);
        EXPECT_EQ(wb.Sheets().GetSheet(0).Cells().Count(), 2);
        EXPECT_EQ(wb.Sheets().GetSheet(1).Cells().Count(), 2);
        for (const std::string& words : c.warned) EXPECT_NE(all.find(words), std::string::npos) << words << "\n" << all;
    }
}

}  // namespace
}  // namespace xls

// A rich workbook of our own, cut short at many places and with single bytes
// of its record headers changed: every read either succeeds or ends in one of
// the library's exceptions with an empty workbook; none crashes, hangs or
// leaves a half-read workbook behind (run under the sanitizers by
// tools/test.sh --asan).
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/exceptions.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/tests/file/xls_png.h"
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

}  // namespace
}  // namespace xls

// One workbook task per process, so that tools/workbook_file_bench_compare.py
// times whole processes (start and first call included) beside python3-xlrd,
// python3-xlwt and a bare process:
//   bench_workbook_child bare                 starts and ends
//   bench_workbook_child write FILE           fills 65,536 x 10 numbers and saves them
//   bench_workbook_child read FILE            opens FILE and sums its numbers
//   bench_workbook_child parse FILE           walks FILE's records and sums the numbers they hold, no model
//   bench_workbook_child one FILE             writes a workbook of one cell (not timed: the file to open)
//   bench_workbook_child damaged FILE [PASSWORD]  writes 40,000 rows of a text, a number and a formula, every
//                                             200th formula's length and body damaged (not timed: the file to read)
//   bench_workbook_child read FILE [PASSWORD]  the same read, of a file written with that password
// It prints the sum it found, so that nothing is left out by the optimiser.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/text.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_file.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/model/cells.h"
#include "workbook/model/workbook.h"
#include "workbook/records/biff_stream.h"
#include "workbook/records/record_types.h"

namespace {

constexpr int kRows = 65536;
constexpr int kCols = 10;

double Parse(const std::string& path) {
    xls::TCFile document(path, xls::cfmOpenRead);
    auto* stream = dynamic_cast<xls::TCFileStream*>(document.Root().FindItem("Workbook"));
    if (stream == nullptr) return -1;
    xls::TBIFFStream records(*stream);
    records.Rewind();
    double sum = 0;
    while (records.ReadRecord()) {
        const auto& body = records.Record.Body;
        const auto* p = static_cast<const std::uint8_t*>(body.Memory());
        const std::size_t size = static_cast<std::size_t>(body.Size());
        switch (records.Record.RecordType) {
            case xls::rtNumber:
                if (size >= 14) sum += plat::ReadLEDouble(p + 6);
                break;
            case xls::rtRk:
                if (size >= 10) sum += xls::RkToDouble(plat::ReadLE32(p + 6));
                break;
            case xls::rtMulRk:
                for (std::size_t at = 4; at + 6 + 2 <= size; at += 6) sum += xls::RkToDouble(plat::ReadLE32(p + at + 2));
                break;
            default:
                break;
        }
    }
    return sum;
}

// The damaged file: each damaged formula says it is 64 bytes longer than it is, and its token length
// fits no end, so that the reader searches every end a formula can have (the bytes of an encrypted stream
// are flipped in the cipher, which flips them in the clear text).
void WriteDamaged(const std::string& path, std::u16string_view password) {
    xls::TWorkbook workbook(1);
    xls::TCells& cells = workbook.Sheets().GetSheet(0).Cells();
    for (int r = 0; r < 40000; ++r) {
        cells.GetCell(r, 0)->SetValue(xls::TCellValue(u"label " + std::u16string(static_cast<std::size_t>(r % 40), u'x')));
        cells.GetCell(r, 1)->SetValue(xls::TCellValue(r * 1.5));
        cells.GetCell(r, 2)->SetFormula("B" + std::to_string(r + 1) + "*2");
    }
    std::vector<std::uint8_t> stream = xls::TXLSWriter(workbook, false).BuildStream(password);
    std::size_t formulas = 0;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const std::uint16_t type = plat::ReadLE16(stream.data() + at), length = plat::ReadLE16(stream.data() + at + 2);
        if (type == xls::rtFormula && length > 21 && ++formulas % 200 == 100) {
            stream[at + 2] ^= 0x40;
            stream[at + 4 + 21] ^= 0x40;
        }
        at += 4 + length;
    }
    xls::TCFile document(path, xls::cfmCreate);
    document.Root().AddStream("Workbook").Write(stream.data(), static_cast<std::int32_t>(stream.size()));
    document.Commit();
}

// The sum over a sheet, as a program would take it: in a function of its own. Written inline in main, the
// running sum stays live across the file's destructor and the compiler keeps it in memory, so every cell
// waited for the store of the cell before it (a loop three times slower than the cells' reading).
[[gnu::noinline]] double SumNumbers(const xls::TCells& cells) {
    double sum = 0;
    for (int i = 0; i < cells.Count(); ++i) sum += cells.NumberAt(i);
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "bare";
    const std::string path = argc > 2 ? argv[2] : "";
    double sum = 0;
    if (mode == "write") {
        xls::TXLSFile file;
        xls::TCells& cells = file.Workbook().Sheets().GetSheet(0).Cells();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) cells.SetValue(r, c, xls::TCellValue(r * 0.5 + c));
        file.SaveAs(path);
    } else if (mode == "read") {
        xls::TXLSFile file;
        file.OpenFileWithPassword(path, plat::Utf8ToUtf16(argc > 3 ? argv[3] : ""));
        sum = SumNumbers(file.Workbook().Sheets().GetSheet(0).Cells());
    } else if (mode == "parse") {
        sum = Parse(path);
    } else if (mode == "damaged") {
        WriteDamaged(path, plat::Utf8ToUtf16(argc > 3 ? argv[3] : ""));
    } else if (mode == "one") {
        xls::TXLSFile file;
        file.Workbook().Sheets().GetSheet(0).Cells().GetCell(0, 0)->SetValue(xls::TCellValue(1.0));
        file.SaveAs(path);
    } else if (mode != "bare") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("%.17g\n", sum);
    return 0;
}

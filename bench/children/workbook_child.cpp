// One workbook task per process, so that tools/workbook_file_bench_compare.py
// times whole processes (start and first call included) beside python3-xlrd,
// python3-xlwt and a bare process:
//   bench_workbook_child bare                 starts and ends
//   bench_workbook_child write FILE           fills 65,536 x 10 numbers and saves them
//   bench_workbook_child read FILE            opens FILE and sums its numbers
//   bench_workbook_child parse FILE           walks FILE's records and sums the numbers they hold, no model
//   bench_workbook_child one FILE             writes a workbook of one cell (not timed: the file to open)
// It prints the sum it found, so that nothing is left out by the optimiser.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/byte_order.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_file.h"
#include "workbook/file/xls_reader.h"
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
        file.OpenFile(path);
        xls::TCells& cells = file.Workbook().Sheets().GetSheet(0).Cells();
        for (int i = 0; i < cells.Count(); ++i) sum += cells.NumberAt(i);
    } else if (mode == "parse") {
        sum = Parse(path);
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

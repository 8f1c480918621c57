// Reading and writing a 65,536 x 10 numeric sheet through the workbook file
// layer. The file lives at $KV_BENCH_FILE when set (so that
// tools/workbook_file_bench_compare.py can time python3-xlrd reading the same
// file), else in the temporary folder. Writing counts filling the model too,
// as a program writing a report does.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/cells.h"
#include "workbook/model/workbook.h"

namespace {

constexpr int kRows = 65536;
constexpr int kCols = 10;

std::string BenchFile() {
    if (const char* p = std::getenv("KV_BENCH_FILE")) return p;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/bench_workbook_file.xls";
}

void WriteFile() {
    xls::TXLSFile file;
    xls::TCells& cells = file.Workbook().Sheets().GetSheet(0).Cells();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) cells.GetCell(r, c)->SetValue(xls::TCellValue(r * 0.5 + c));
    file.SaveAs(BenchFile());
}

void BM_WriteNumericSheet(benchmark::State& state) {
    for (auto _ : state) WriteFile();
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WriteNumericSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadNumericSheet(benchmark::State& state) {
    if (!plat::FileExists(BenchFile())) WriteFile();
    double sum = 0;
    for (auto _ : state) {
        xls::TXLSFile file;
        file.OpenFile(BenchFile());
        xls::TCells& cells = file.Workbook().Sheets().GetSheet(0).Cells();
        for (int i = 0; i < cells.Count(); ++i) sum += cells.GetItem(i)->Value().AsDouble();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ReadNumericSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Reading and writing a 65,536 x 10 numeric sheet through the workbook file
// layer. The file lives at $KV_BENCH_FILE when set (so that
// tools/workbook_file_bench_compare.py can time python3-xlrd reading the same
// file), else in the temporary folder. Writing counts filling the model too,
// as a program writing a report does. Reading also reports memory: what the
// opened workbook holds and the peak while reading it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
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
        for (int c = 0; c < kCols; ++c) cells.SetValue(r, c, xls::TCellValue(r * 0.5 + c));
    file.SaveAs(BenchFile());
}

void BM_WriteNumericSheet(benchmark::State& state) {
    for (auto _ : state) WriteFile();
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WriteNumericSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident size now and its peak since the last ResetPeakResident, in MiB,
// from /proc/self/status; 0 where the system does not tell.
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Memory of one read, measured outside the timed runs: the resident size the
// opened workbook holds (the model's own storage) and the peak while reading,
// both above what the process held before.
void MeasureReadMemory(benchmark::State& state) {
    const double before = StatusMiB("VmRSS");
    ResetPeakResident();
    double model = 0;
    {
        xls::TXLSFile file;
        file.OpenFile(BenchFile());
        model = StatusMiB("VmRSS") - before;
    }
    const double peak = StatusMiB("VmHWM") - before;
    state.counters["model_mb"] = model;
    state.counters["read_peak_mb"] = peak;
    state.counters["peak_per_model"] = model > 0 ? peak / model : 0;
}

void BM_ReadNumericSheet(benchmark::State& state) {
    if (!plat::FileExists(BenchFile())) WriteFile();
    double sum = 0;
    for (auto _ : state) {
        xls::TXLSFile file;
        file.OpenFile(BenchFile());
        xls::TCells& cells = file.Workbook().Sheets().GetSheet(0).Cells();
        for (int i = 0; i < cells.Count(); ++i) sum += cells.NumberAt(i);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    MeasureReadMemory(state);
}
BENCHMARK(BM_ReadNumericSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

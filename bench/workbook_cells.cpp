// Filling a sheet of 65,536 x 10 numeric cells and reading them back.
#include <benchmark/benchmark.h>

#include "workbook/model/cells.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"

namespace {

constexpr int kRows = 65536;
constexpr int kCols = 10;

void FillAndReadSheet(benchmark::State& state) {
    for (auto _ : state) {
        // The workbook is built and destroyed inside the timed loop, so each iteration starts from
        // a new model and its setup and teardown count in the result.
        xls::TWorkbook book(1);
        xls::TCells& cells = book.Sheets().GetSheet(0).Cells();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) cells.GetCell(r, c)->SetValue(static_cast<double>(r) * kCols + c);
        double sum = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) sum += cells.GetCell(r, c)->Value().AsDouble();
        benchmark::DoNotOptimize(sum);
        // The expected count is 65,536 * 10 = 655,360, which fits an int; a mismatch marks the run
        // as failed.
        if (cells.Count() != kRows * kCols) state.SkipWithError("cells were lost");
    }
    // Each cell is written once and read once.
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
    // The rate is cells per second and kInvert turns it into seconds per cell: 655,360 cells in
    // 65.536 ms give 1e-7, which the console prints as 100n.
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FillAndReadSheet)->Unit(benchmark::kMillisecond);

void ReadSheet(benchmark::State& state) {
    xls::TWorkbook book(1);
    xls::TCells& cells = book.Sheets().GetSheet(0).Cells();
    // Filled once before the timed loop, so the iterations measure only cell lookup and conversion
    // to double.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) cells.GetCell(r, c)->SetValue(1.0);
    for (auto _ : state) {
        double sum = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) sum += cells.GetCell(r, c)->Value().AsDouble();
        // Keeps the sum observable; otherwise the optimizer could drop the reads.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(ReadSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Setting and reading numeric cells of a sheet, beside the same work on a
// std::unordered_map<uint32_t, double> keyed by row x 256 + column, at three
// sheet sizes. The run ends with the ratio cells / map for each size, so the
// figures come from one run on one machine state.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_ratios.h"
#include "workbook/model/cells.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"

namespace {

// Rows x columns: about 65,000, 655,000 and 2.6 million cells.
const std::vector<std::pair<int, int>> kSizes = {{6554, 10}, {65536, 10}, {65536, 40}};

std::uint32_t MapKey(int r, int c) { return static_cast<std::uint32_t>(r) * 256 + static_cast<std::uint32_t>(c); }

void SetPerCell(benchmark::State& state, int rows, int cols) {
    state.SetItemsProcessed(state.iterations() * rows * cols);
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows * cols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Building and freeing the workbook or map is not timed: only the setting.
void CellsSet(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<xls::TWorkbook>(1);
        xls::TCells& cells = book->Sheets().GetSheet(0).Cells();
        state.ResumeTiming();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) cells.GetCell(r, c)->SetValue(static_cast<double>(r) * cols + c);
        state.PauseTiming();
        if (cells.Count() != rows * cols) state.SkipWithError("cells were lost");
        book.reset();
        state.ResumeTiming();
    }
    SetPerCell(state, rows, cols);
}

void MapSet(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<std::unordered_map<std::uint32_t, double>>();
        state.ResumeTiming();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) (*map)[MapKey(r, c)] = static_cast<double>(r) * cols + c;
        state.PauseTiming();
        if (static_cast<int>(map->size()) != rows * cols) state.SkipWithError("cells were lost");
        map.reset();
        state.ResumeTiming();
    }
    SetPerCell(state, rows, cols);
}

void CellsRead(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    xls::TWorkbook book(1);
    xls::TCells& cells = book.Sheets().GetSheet(0).Cells();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cells.GetCell(r, c)->SetValue(1.0);
    for (auto _ : state) {
        double sum = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) sum += cells.GetCell(r, c)->Value().AsDouble();
        benchmark::DoNotOptimize(sum);
        if (sum != static_cast<double>(rows) * cols) state.SkipWithError("wrong values read");
    }
    SetPerCell(state, rows, cols);
}

void MapRead(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    std::unordered_map<std::uint32_t, double> map;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) map[MapKey(r, c)] = 1.0;
    for (auto _ : state) {
        double sum = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) sum += map.find(MapKey(r, c))->second;
        benchmark::DoNotOptimize(sum);
        if (sum != static_cast<double>(rows) * cols) state.SkipWithError("wrong values read");
    }
    SetPerCell(state, rows, cols);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (auto [rows, cols] : kSizes) b->Args({rows, cols});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(MapSet)->Apply(Sizes);
BENCHMARK(CellsSet)->Apply(Sizes);
BENCHMARK(MapRead)->Apply(Sizes);
BENCHMARK(CellsRead)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* op : {"Set", "Read"}) {
        for (auto [rows, cols] : kSizes) {
            const std::string args = "/" + std::to_string(rows) + "/" + std::to_string(cols);
            pairs.emplace_back(std::string("Cells") + op + args, std::string("Map") + op + args);
        }
    }
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

// The string grid at the size of the largest tables of the programs (4,000 rows x 6 columns), as ratios
// of one run:
// - scrolling a page down and repainting it (PgDn on a focused grid, then the paint flushed into the
//   back buffer with the Qt text engine); target a median of at most 5 ms;
// - setting every cell of the grid through Cells against filling a std::vector<std::string> of the same
//   size with the same strings; target at most 3x.
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/qt/qt_graphics.h"
#include "platform/win/clock.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/grids/grids.h"
#include "platform/win/host.h"

namespace {

using namespace ui;
using namespace ui::win;

constexpr int kRows = 4000;
constexpr int kCols = 6;

const std::vector<std::string>& Texts() {
    static std::vector<std::string> t = [] {
        std::vector<std::string> v;
        v.reserve(kRows * kCols);
        for (int i = 0; i < kRows * kCols; ++i) v.push_back("Опора " + std::to_string(i));
        return v;
    }();
    return t;
}

struct GridForm {
    TForm* form = nullptr;
    TStringGrid* grid = nullptr;
    GridForm() {
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 520, 600);
        grid = NewComponent<TStringGrid>(form);
        grid->SetParent(form);
        grid->SetAlign(alClient);
        grid->SetColCount(kCols);
        grid->SetRowCount(kRows);
        const auto& t = Texts();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) grid->SetCells(c, r, t[r * kCols + c]);
        form->Show();
        grid->SetFocus();
        ProcessPendingMessages();
    }
    ~GridForm() {
        Free(form);
        ProcessPendingMessages();
    }
};

void GridPageScroll(benchmark::State& state) {
    GridForm f;
    HWND h = f.grid->Handle();
    for (auto _ : state) {
        if (f.grid->GetRow() >= kRows - 1) {
            state.PauseTiming();
            f.grid->SetRow(1);
            f.grid->SetTopRow(1);
            ProcessPendingMessages();
            state.ResumeTiming();
        }
        SendMessage(h, WM_KEYDOWN, VK_NEXT, 0);
        UpdateWindow(h);
        ProcessPendingMessages();
    }
}
BENCHMARK(GridPageScroll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void GridSetCells(benchmark::State& state) {
    GridForm f;
    const auto& t = Texts();
    int round = 0;
    for (auto _ : state) {
        // Every round a different string, so no assignment is skipped as unchanged.
        const std::string suffix = (++round % 2) ? "a" : "b";
        state.PauseTiming();
        std::vector<std::string> v(t.begin(), t.end());
        for (auto& s : v) s += suffix;
        state.ResumeTiming();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) f.grid->SetCells(c, r, v[r * kCols + c]);
        benchmark::DoNotOptimize(f.grid->Cells(kCols - 1, kRows - 1));
    }
}
BENCHMARK(GridSetCells)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void VectorFill(benchmark::State& state) {
    const auto& t = Texts();
    std::vector<std::string> cells(static_cast<std::size_t>(kRows * kCols));
    int round = 0;
    for (auto _ : state) {
        const std::string suffix = (++round % 2) ? "a" : "b";
        state.PauseTiming();
        std::vector<std::string> v(t.begin(), t.end());
        for (auto& s : v) s += suffix;
        state.ResumeTiming();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) cells[static_cast<std::size_t>(r * kCols + c)] = v[r * kCols + c];
        benchmark::DoNotOptimize(cells.back());
    }
}
BENCHMARK(VectorFill)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qthost::InstallGraphics();
    SteadyClock clock;
    Initialize(std::make_unique<NullHost>(), &clock);
    Application().Initialize();
    RegisterGridClasses();
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"GridSetCells/repeats:9_median", "VectorFill/repeats:9_median"}});
    DestroyApplication();
    Shutdown();
    benchmark::Shutdown();
    return 0;
}

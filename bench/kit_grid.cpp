// The aligned grid against the layer's plain string grid at the size of the largest tables of the programs
// (4,000 rows x 6 columns): filling every cell and repainting one page, as the ratio of one run. The aligned
// grid carries the wire catalogue's formats (column 0 left with its own font, columns 1 to 5 right-aligned),
// so its lookups are part of what is measured. Target: at most 2 times the plain grid.
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "kit/grids/aligngrid.h"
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

template <class Grid> struct GridForm {
    TForm* form = nullptr;
    Grid* grid = nullptr;
    GridForm() {
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 520, 600);
        grid = NewComponent<Grid>(form);
        grid->SetParent(form);
        grid->SetAlign(alClient);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetColCount(kCols);
        grid->SetRowCount(kRows);
        if constexpr (std::is_same_v<Grid, kit::TAlignGrid>) {
            grid->SetColAlignment(0, kit::alLeft);
            grid->ColFont(0)->SetHeight(-11);
            for (int c = 1; c < kCols; ++c) grid->SetColAlignment(c, kit::alRight);
        }
        form->Show();
        grid->SetFocus();
        ProcessPendingMessages();
    }
    ~GridForm() {
        Free(form);
        ProcessPendingMessages();
    }
};

// Every round a different string, so no assignment is skipped as unchanged; then the page is painted.
template <class Grid> void FillAndPaint(benchmark::State& state) {
    GridForm<Grid> f;
    const auto& t = Texts();
    HWND h = f.grid->Handle();
    int round = 0;
    for (auto _ : state) {
        const std::string suffix = (++round % 2) ? "a" : "b";
        state.PauseTiming();
        std::vector<std::string> v(t.begin(), t.end());
        for (auto& s : v) s += suffix;
        state.ResumeTiming();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) f.grid->SetCells(c, r, v[r * kCols + c]);
        f.grid->Invalidate();
        UpdateWindow(h);
        ProcessPendingMessages();
    }
}

void StringGridFillPaint(benchmark::State& state) { FillAndPaint<TStringGrid>(state); }
void AlignGridFillPaint(benchmark::State& state) { FillAndPaint<kit::TAlignGrid>(state); }
BENCHMARK(StringGridFillPaint)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(AlignGridFillPaint)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qthost::InstallGraphics();
    SteadyClock clock;
    Initialize(std::make_unique<NullHost>(), &clock);
    Application().Initialize();
    kit::RegisterGridClasses();
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"AlignGridFillPaint/repeats:9_median", "StringGridFillPaint/repeats:9_median"}});
    DestroyApplication();
    Shutdown();
    benchmark::Shutdown();
    return 0;
}

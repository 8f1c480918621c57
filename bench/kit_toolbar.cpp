// The kit's toolbar painting, as a ratio of one run: a gradient toolbar (800 x 29) with 30 tool buttons
// showing 16 x 16 images, painted whole offscreen on the null host (target: a median of at most 2 ms),
// against a plain panel of the same size painted the same way.
#include <QApplication>

#include <cstdlib>
#include <memory>

#include "bench/bench_ratios.h"
#include "kit/kit.h"
#include "kit/panels/panel.h"
#include "kit/toolbar/toolbar.h"
#include "platform/qt/qt_graphics.h"
#include "platform/win/clock.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/host.h"
#include "platform/ui/imagelist.h"

namespace {

using namespace ui;
using namespace ui::win;

// Build sets these before the benchmarks run, since a benchmark function receives nothing but its
// state.
TForm* g_form = nullptr;
kit::TQzToolbar* g_bar = nullptr;
kit::TQzPanel* g_panel = nullptr;

void Build() {
    g_form = Application().CreateForm<TForm>();
    g_form->SetBorderStyle(bsNone);
    g_form->SetBounds(0, 0, 800, 100);
    auto* images = NewComponent<TImageList>(g_form);
    images->SetWidth(16);
    images->SetHeight(16);
    for (int i = 0; i < 30; ++i) {
        gdi::Surface s(16, 16);
        // A black diagonal on a colour that differs per image: image 0 has red 0 and blue 200,
        // image 29 red 232 and blue 55. Red would pass 255 from image 32 on.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) s.Set(x, y, x == y ? gdi::RGB(0, 0, 0) : gdi::RGB(8 * i, 100, 200 - 5 * i));
        images->Add(s);
    }
    g_bar = NewComponent<kit::TQzToolbar>(g_form);
    g_bar->SetParent(g_form);
    g_bar->SetVisualStyle(kit::vsGradient);
    g_bar->SetImages(images);
    for (int i = 0; i < 30; ++i) {
        auto* b = NewComponent<kit::TQzToolButton>(g_form);
        b->SetImageIndex(i);
        b->SetParent(g_bar);
    }
    g_panel = NewComponent<kit::TQzPanel>(g_form);
    g_panel->SetParent(g_form);
    // The size is read from the finished bar so that both paint the same area; at 29 pixels high
    // the panel ends at 79, inside the form's 100.
    g_panel->SetBounds(0, 50, g_bar->GetWidth(), g_bar->GetHeight());
    g_form->Show();
    // Handles the messages queued by showing the form, so they do not fall into the first timed
    // pass.
    ProcessPendingMessages();
}

void PaintNow(TWinControl* c) {
    // RDW_UPDATENOW paints before the call returns, so the loop times the painting and not just
    // the invalidation; RDW_ALLCHILDREN takes in the tool buttons.
    RedrawWindow(c->Handle(), nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void GradientToolbar30(benchmark::State& state) {
    for (auto _ : state) PaintNow(g_bar);
    state.counters["width"] = g_bar->GetWidth();
    state.counters["height"] = g_bar->GetHeight();
}
BENCHMARK(GradientToolbar30)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void PlainPanel(benchmark::State& state) {
    for (auto _ : state) PaintNow(g_panel);
}
BENCHMARK(PlainPanel)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment; the call must precede
    // QApplication, which reads the variable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qthost::InstallGraphics();
    SteadyClock clock;
    Initialize(std::make_unique<NullHost>(), &clock);
    Application().Initialize();
    kit::RegisterKitClasses();
    // Needs the application and the kit's classes set up above, and must precede the run, which
    // dereferences the global pointers.
    Build();
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library builds these names from the function, the repetition count and the aggregate, so
    // a change of Repetitions(9) has to be repeated here.
    reporter.PrintRatios({{"GradientToolbar30/repeats:9_median", "PlainPanel/repeats:9_median"}});
    DestroyApplication();
    Shutdown();
    benchmark::Shutdown();
    return 0;
}

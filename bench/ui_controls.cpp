// The window system and the class library against plain C++ and Qt, as ratios of one run:
// - 1,000,000 posted messages through the queue and a window procedure against the same number of
//   std::function calls queued and made in order (the plain C++ way of posting work); target at most 10x;
// - a form of 200 controls (100 windowed panels, 100 graphic labels) read from its form text, laid out,
//   shown and painted offscreen on the null host; target a median of at most 30 ms, with the ratio to 200
//   equivalent QWidgets (filled widgets and labels) created and rendered offscreen;
// - memory: the heap bytes one child window costs (target under 2 KiB; children have no back buffer), and
//   the heap in use after creating and destroying 100,000 windows compared with before.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <malloc.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "bench/bench_ratios.h"
#include "platform/qt/qt_graphics.h"
#include "platform/win/clock.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/host.h"

namespace {

using namespace ui;
using namespace ui::win;

constexpr int kMessages = 1'000'000;

int g_counter = 0;

LRESULT CountingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER) {
        g_counter += static_cast<int>(w);
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

HWND CountingWindow() {
    static HWND h = 0;
    if (h == 0) {
        WNDCLASS cls;
        cls.lpszClassName = "BenchCounter";
        cls.lpfnWndProc = &CountingProc;
        RegisterClass(cls);
        h = CreateWindowEx(0, "BenchCounter", "", WS_POPUP, 0, 0, 0, 0, 0);
    }
    return h;
}

void PostedMessages(benchmark::State& state) {
    HWND h = CountingWindow();
    // One burst first grows the queue to its working size, as the first of the timed rounds of the
    // plain C++ queue does on the heap.
    for (int i = 0; i < kMessages; ++i) PostMessage(h, WM_USER, 1, 0);
    MSG warm;
    while (PeekMessage(warm, 0, 0, 0, PM_REMOVE)) DispatchMessage(warm);
    for (auto _ : state) {
        g_counter = 0;
        for (int i = 0; i < kMessages; ++i) PostMessage(h, WM_USER, 1, 0);
        MSG m;
        while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) DispatchMessage(m);
        if (g_counter != kMessages) state.SkipWithError("messages lost");
    }
}
BENCHMARK(PostedMessages)->Unit(benchmark::kMillisecond);

void QueuedFunctions(benchmark::State& state) {
    for (auto _ : state) {
        g_counter = 0;
        std::deque<std::function<void()>> queue;
        for (int i = 0; i < kMessages; ++i) queue.emplace_back([n = 1] { g_counter += n; });
        while (!queue.empty()) {
            auto f = std::move(queue.front());
            queue.pop_front();
            f();
        }
        benchmark::DoNotOptimize(g_counter);
    }
}
BENCHMARK(QueuedFunctions)->Unit(benchmark::kMillisecond);

// ---- the 200-control form -------------------------------------------------------------------------

class TBenchPanel : public TCustomControl {
    KV_OBJECT(TBenchPanel, TCustomControl)
public:
    explicit TBenchPanel(TComponent* owner) : TCustomControl(owner) {}

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetColor(GetColor());
        Canvas()->FillRect(GetClientRect());
    }
};

class TBenchLabel : public TGraphicControl {
    KV_OBJECT(TBenchLabel, TGraphicControl)
public:
    explicit TBenchLabel(TComponent* owner) : TGraphicControl(owner) {}
    static void Describe(ClassBuilder<TBenchLabel>& c) {
        c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption);
    }

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetStyle(bsClear);
        Canvas()->TextOut(0, 0, GetCaption());
    }
};

class TBenchForm : public TForm {
    KV_OBJECT(TBenchForm, TForm)
public:
    using TForm::TForm;
};

std::string FormText() {
    std::string t = "TBenchForm BenchForm {\n  BorderStyle = bsNone\n  ClientWidth = 800\n  ClientHeight = 600\n";
    for (int i = 0; i < 100; ++i) {
        int x = (i % 10) * 80, y = (i / 10) * 60;
        t += "  TBenchPanel P" + std::to_string(i) + " { Left = " + std::to_string(x) + "  Top = " +
             std::to_string(y) + "  Width = 76  Height = 28  Color = clSkyBlue }\n";
        t += "  TBenchLabel L" + std::to_string(i) + " { Left = " + std::to_string(x) + "  Top = " +
             std::to_string(y + 32) + "  Width = 76  Height = 20  Caption = \"Span " + std::to_string(i) + "\" }\n";
    }
    return t + "}\n";
}

void Form200(benchmark::State& state) {
    std::string text = FormText();
    for (auto _ : state) {
        auto form = std::make_unique<TBenchForm>(nullptr);
        ReadComponentText(*form, text, "bench.form");
        form->Show();
        ProcessPendingMessages();
        benchmark::DoNotOptimize(BackBuffer(form->Handle()));
        form.reset();
        ProcessPendingMessages();
    }
}
BENCHMARK(Form200)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void QWidget200(benchmark::State& state) {
    for (auto _ : state) {
        auto parent = std::make_unique<QWidget>();
        parent->resize(800, 600);
        for (int i = 0; i < 100; ++i) {
            int x = (i % 10) * 80, y = (i / 10) * 60;
            auto* panel = new QWidget(parent.get());
            panel->setAutoFillBackground(true);
            QPalette pal = panel->palette();
            pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
            panel->setPalette(pal);
            panel->setGeometry(x, y, 76, 28);
            auto* label = new QLabel(QString("Span %1").arg(i), parent.get());
            label->setGeometry(x, y + 32, 76, 20);
        }
        QImage image(800, 600, QImage::Format_RGB32);
        parent->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(QWidget200)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// ---- memory ---------------------------------------------------------------------------------------

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void WindowCost(benchmark::State& state) {
    constexpr int n = 10'000;
    HWND parent = CreateWindowEx(0, "BenchCounter", "", WS_POPUP, 0, 0, 100, 100, 0);
    std::vector<HWND> children;
    children.reserve(n);
    double perWindow = 0;
    for (auto _ : state) {
        std::size_t before = HeapInUse();
        for (int i = 0; i < n; ++i)
            children.push_back(CreateWindowEx(0, "BenchCounter", "", WS_CHILD | WS_VISIBLE, i % 90, i % 90, 10, 10, parent));
        perWindow = double(HeapInUse() - before) / n;
        state.PauseTiming();
        for (HWND c : children) DestroyWindow(c);
        children.clear();
        state.ResumeTiming();
    }
    DestroyWindow(parent);
    state.counters["bytes_per_window"] = perWindow;
}
BENCHMARK(WindowCost)->Unit(benchmark::kMillisecond)->Iterations(3);

void CreateDestroy100k(benchmark::State& state) {
    constexpr int n = 100'000;
    double delta = 0;
    for (auto _ : state) {
        // A first round grows the tables to their working size; the second must end where it started.
        for (int round = 0; round < 2; ++round) {
            std::size_t before = HeapInUse();
            for (int i = 0; i < n; ++i) {
                HWND h = CreateWindowEx(0, "BenchCounter", "", WS_POPUP, 0, 0, 1, 1, 0);
                DestroyWindow(h);
            }
            delta = double(HeapInUse()) - double(before);
        }
    }
    state.counters["heap_delta_bytes"] = delta;
}
BENCHMARK(CreateDestroy100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qthost::InstallGraphics();
    SteadyClock clock;
    Initialize(std::make_unique<NullHost>(), &clock);
    Application().Initialize();
    RegisterClass<TBenchPanel>();
    RegisterClass<TBenchLabel>();
    RegisterClass<TBenchForm>();
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"PostedMessages", "QueuedFunctions"},
                          {"Form200/repeats:9_median", "QWidget200/repeats:9_median"}});
    DestroyApplication();
    Shutdown();
    benchmark::Shutdown();
    return 0;
}

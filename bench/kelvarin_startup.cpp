// The programs' start: from starting the process to the first paint of the main window on an X display,
// for Kelvarin and for Tarvel, each against a minimal Qt program that opens one window of the size of the
// program's window, measured the same way in the same run. A second minimal program shows one label in
// the programs' dialog font (Liberation Sans, 11 pixels, hinted, not antialiased) in a window of the size of
// Kelvarin's form, beside a bare window of that size: what any Qt program that shows text pays before its
// first paint and the bare window does not (fontconfig's configuration and font list, Qt's font database,
// one face opened and its glyphs rendered), the floor of a start that shows text. Each start is a child:
// this executable again, which either starts Kelvarin as its main routine does (the Qt host, the settings
// and captions, every window, the main window shown) or opens one QWidget, or bench_tarvel_child
// (bench/children/tarvel_child.cpp), which starts Tarvel as its main routine does (the tracing library's
// units first, then the Qt host, the report services and the windows). The child reports the monotonic
// time of the first paint of its window and the window's size, and the parent takes the time from before it
// started the child; the child's CPU time, peak memory and page faults come from its end, right after the
// paint. What the page faults beyond the bare window's cost is printed at what a first touch of a page costs
// this machine (a fresh process touching fresh pages, --fresh-process-page-touch). The
// starts alternate round after round (so that a change of the machine's load reaches each; a program's
// bare window follows it, at the size it painted), and the medians, the ratios of the medians and the
// range of the rounds' ratios are printed at the end. Without DISPLAY the benchmark starts a private Xvfb.
//   bench_kelvarin_startup [ROUNDS]   (default 9)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/fresh_process.h"
#include "bench/first_paint.h"
#include "bench/xvfb.h"
#include "crossing/app/main_form.h"
#include "crossing/app/program.h"
#include "platform/qt/program_start.h"
#include "platform/qt/qt_host.h"

extern char** environ;

namespace {

using kvbench::FirstPaint;
using kvbench::NowNs;
using kvbench::Phase;
using kvbench::Report;

// Tarvel's child lies next to this executable (so that a copied pair measures the code it was built from).
#ifdef KV_TARVEL_CHILD
constexpr const char* kTarvelChild = KV_TARVEL_CHILD;
#else
constexpr const char* kTarvelChild = "";  // built without Tarvel
#endif

// Kelvarin's main window as its form gives it; the window it opens is wider on a screen that holds its
// whole toolbar.
constexpr int kFormWidth = 767, kFormHeight = 575;

int MinimalQtChild(int argc, char** argv, int width, int height) {
    Phase("process start");
    QApplication app(argc, argv);
    Phase("QApplication");
    QWidget window;
    window.resize(width, height);
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    Phase("window shown");
    while (!watch.painted) app.processEvents(QEventLoop::WaitForMoreEvents);
    Phase("first paint");
    Report(window);
    return 0;
}

int LabelQtChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(kFormWidth, kFormHeight);
    QLabel label(QStringLiteral("Equivalent span of the section, m:"), &window);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    label.move(8, 8);
    // The label paints after the window, in the same round of the loop.
    FirstPaint watch;
    label.installEventFilter(&watch);
    window.show();
    while (!watch.painted) app.processEvents(QEventLoop::WaitForMoreEvents);
    Report(window);
    return 0;
}

int KelvarinChild(int argc, char** argv) {
    Phase("process start");
    kvqt::ProgramStart start(argc, argv);
    if (!start.Problem().empty()) return 1;
    Phase("QApplication and fonts");
    start.InitializeApplication();
    Phase("application on the Qt host");
    crossing::StartKelvarin();
    Phase("settings and captions");
    // Every window is built before the main window is shown: its show handler finds them all.
    const std::int64_t windowsStart = kvbench::NowNs();
    crossing::TFormMain& main = crossing::CreateKelvarinWindows();
    const double windowsMs = double(kvbench::NowNs() - windowsStart) / 1e6;
    Phase("every window created");
    // What Application.Run does first; then the loop until the main window has been painted.
    main.Show();
    Phase("main window shown");
    QWidget* widget = qthost::WidgetOf(main.Handle());
    if (widget == nullptr) return 1;
    FirstPaint watch;
    widget->installEventFilter(&watch);
    while (!watch.painted) ui::Application().HandleMessage();
    Phase("first paint");
    Report(*widget, windowsMs);
    return 0;
}

// One start of a child: the nanoseconds from before the start to its first paint, the size of the window
// it painted, and what the child used up to its end (it ends right after the paint): CPU time and its
// peak resident memory and its page faults.
struct ChildRun {
    std::int64_t ns = -1;
    int width = 0, height = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    double faults = 0;
    double ownWorkMs = 0;  // the child's own figure: what a program does before its paint and a bare window not
};

// Starts the child of the kind (a minimal window of the size given); ns is -1 on failure.
ChildRun RunChild(const char* kind, int width, int height) {
    ChildRun run;
    // Tarvel's start runs in an executable of its own, built as build/bin/tarvel is built: the library
    // reads that executable's data block, which is then of Tarvel's size.
    const bool tarvel = std::string(kind) == "tarvel";
    if (tarvel && *kTarvelChild == '\0') return run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    std::string self = (tarvel ? exe.parent_path() / kTarvelChild : exe).string();
    std::string widthText = std::to_string(width), heightText = std::to_string(height);
    char* argv[] = {self.data(), const_cast<char*>("--child"), const_cast<char*>(kind), widthText.data(),
                    heightText.data(), nullptr};
    const std::int64_t start = NowNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[64];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            run.peakMiB = double(usage.ru_maxrss) / 1024.0;
            run.faults = double(usage.ru_minflt + usage.ru_majflt);
        }
    }
    close(fds[0]);
    long long paintNs = 0;
    if (std::sscanf(out.c_str(), "%lld %d %d %lf", &paintNs, &run.width, &run.height, &run.ownWorkMs) == 4)
        run.ns = paintNs - start;
    return run;
}

using kvbench::Median;

struct Series {
    Series(const char* name, const char* kind, int sizeOf = -1) : name(name), kind(kind), sizeOf(sizeOf) {}
    const char* name;
    const char* kind;
    // A minimal window opens at the size of the window this series painted in the same round; -1: at the
    // form's size.
    int sizeOf;
    std::vector<double> ms, cpuMs, peakMiB, faults, ownWorkMs;
    int width = 0, height = 0;  // of the last window painted
};

void PrintSeries(const Series& s) {
    auto range = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    const auto [lo, hi] = range(s.ms);
    const auto [clo, chi] = range(s.cpuMs);
    std::printf("%-30s %4d x %-4d start to first paint %7.1f ms (%.1f to %.1f), CPU %7.1f ms (%.1f to %.1f), "
                "peak %.1f MiB, %.0f page faults\n",
                s.name, s.width, s.height, Median(s.ms), lo, hi, Median(s.cpuMs), clo, chi, Median(s.peakMiB),
                Median(s.faults));
}

// The ratio of the medians, and the range of the rounds' ratios (each round's runs side by side); with the
// cost of a first touch of a page (microseconds), what a's page faults beyond b's cost and the ratio
// without them.
void PrintRatio(const Series& a, const Series& b, double touchUs) {
    std::vector<double> rounds;
    for (std::size_t i = 0; i < a.ms.size() && i < b.ms.size(); ++i) rounds.push_back(a.ms[i] / b.ms[i]);
    std::vector<double> cpu;
    for (std::size_t i = 0; i < a.cpuMs.size() && i < b.cpuMs.size(); ++i)
        if (b.cpuMs[i] > 0) cpu.push_back(a.cpuMs[i] / b.cpuMs[i]);
    std::printf("ratio %s / %s = %.2f (rounds %.2f to %.2f); CPU %.2f; peak memory %.2f\n", a.name, b.name,
                Median(a.ms) / Median(b.ms), *std::min_element(rounds.begin(), rounds.end()),
                *std::max_element(rounds.begin(), rounds.end()), Median(cpu),
                Median(a.peakMiB) / Median(b.peakMiB));
    const double extra = Median(a.faults) - Median(b.faults), extraMs = extra * touchUs / 1000;
    std::printf("    %.0f page faults more, about %.1f ms at %.2f us a page; without them %.2f\n", extra, extraMs,
                touchUs, (Median(a.ms) - extraMs) / Median(b.ms));
    // The floor of the program's own start against a bare window: what it must do before its first paint
    // that the bare window does not.
    const double own = Median(a.ownWorkMs);
    if (own > 0 && Median(b.ownWorkMs) == 0)
        std::printf("    its own work before the first paint (every window built%s) %.1f ms; without it %.2f\n",
                    std::string(a.kind) == "tarvel" ? ", the tracing library started" : "", own,
                    (Median(a.ms) - own) / Median(b.ms));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == kvbench::kPageTouchSwitch) return kvbench::FreshProcessPageTouch();
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        int childArgc = 1;
        const std::string kind = argv[2];
        if (kind == "qt")
            return MinimalQtChild(childArgc, argv, argc > 4 ? std::atoi(argv[3]) : kFormWidth,
                                  argc > 4 ? std::atoi(argv[4]) : kFormHeight);
        if (kind == "qt-label") return LabelQtChild(childArgc, argv);
        return KelvarinChild(childArgc, argv);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // The children's settings and catalogue in a folder of their own.
    std::string base = std::filesystem::temp_directory_path().string() + "/kelvarin-bench-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    // Qt's runtime folder and fontconfig's cache there too: without one Qt makes /tmp/runtime-<user>,
    // which stays after the run.
    const std::string runtime = base + "/runtime", cache = base + "/cache";
    if (mkdir(runtime.c_str(), 0700) != 0 || mkdir(cache.c_str(), 0700) != 0) return 1;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const pid_t xvfb = kvbench::StartXvfbWhenNoDisplay("bench_kelvarin_startup");

    // The starts alternate, round after round: a change of the machine's load reaches each. Each program
    // is measured against a minimal window of the size of the window it opened in the same round (Kelvarin's
    // grows to hold its toolbar, Tarvel's is smaller than Kelvarin's form), the label window and the first
    // minimal window at the size of Kelvarin's form.
    enum { kMinimal, kLabel, kKelvarin, kKelvarinSized, kTarvel, kTarvelSized };
    std::vector<Series> series = {{"minimal Qt window", "qt"},
                                  {"Qt window with a label", "qt-label"},
                                  {"Kelvarin", "kelvarin"},
                                  {"minimal Qt window, Kelvarin's", "qt", kKelvarin},
                                  {"Tarvel", "tarvel"},
                                  {"minimal Qt window, Tarvel's", "qt", kTarvel}};
    if (*kTarvelChild == '\0') series.erase(series.begin() + kTarvel, series.end());
    int failed = 0;
    for (int round = 0; round < rounds && failed == 0; ++round) {
        for (Series& s : series) {
            const bool sized = s.sizeOf >= 0;
            const ChildRun run = RunChild(s.kind, sized ? series[s.sizeOf].width : kFormWidth,
                                          sized ? series[s.sizeOf].height : kFormHeight);
            if (run.ns < 0) {
                std::fprintf(stderr, "bench_kelvarin_startup: %s did not paint its window\n", s.name);
                failed = 1;
                break;
            }
            s.ms.push_back(double(run.ns) / 1e6);
            s.cpuMs.push_back(run.cpuMs);
            s.peakMiB.push_back(run.peakMiB);
            s.faults.push_back(run.faults);
            s.ownWorkMs.push_back(run.ownWorkMs);
            s.width = run.width;
            s.height = run.height;
        }
    }
    std::vector<double> touches;
    for (int i = 0; i < rounds && failed == 0; ++i) {
        const std::vector<double> touch = kvbench::RunSelfForTimes(kvbench::kPageTouchSwitch, 1);
        if (touch.empty()) failed = 1;
        else touches.push_back(touch.front());
    }
    if (failed == 0) {
        const double touchUs = Median(touches);
        for (const Series& s : series) PrintSeries(s);
        // Each program against the bare window of its own size (the figure that counts), then against
        // the bare window and the window with a label at the form's size (the floor of a start that shows
        // text), and Tarvel against Kelvarin.
        PrintRatio(series[kLabel], series[kMinimal], touchUs);
        for (std::size_t i = kKelvarin; i < series.size(); i += 2) PrintRatio(series[i], series[i + 1], touchUs);
        for (std::size_t i = kKelvarin; i < series.size(); i += 2) PrintRatio(series[i], series[kMinimal], touchUs);
        for (std::size_t i = kKelvarin; i < series.size(); i += 2) PrintRatio(series[i], series[kLabel], touchUs);
        if (series.size() > kTarvel) PrintRatio(series[kTarvel], series[kKelvarin], touchUs);
    }

    kvbench::StopXvfb(xvfb);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return failed;
}

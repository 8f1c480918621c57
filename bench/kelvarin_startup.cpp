// The programs' start: from starting the process to the first paint of the main window on an X display,
// for Kelvarin and for Tarvel, against a minimal Qt program that opens one window, measured the same way
// in the same run. A second minimal program shows one label in the programs' dialog font (Liberation
// Sans, 11 pixels, hinted, not antialiased) in the same window: what any Qt program that shows text
// pays before its first paint and the bare window does not (fontconfig's configuration and font list,
// Qt's font database, one face opened and its glyphs rendered), the floor of a start that shows text. Each start is a child: this executable again, which either starts Kelvarin as
// its main routine does (the Qt host, the settings and captions, every window, the main window shown) or
// opens one QWidget, or bench_tarvel_child (bench/children/tarvel_child.cpp), which starts Tarvel as its
// main routine does (the tracing library's units first, then the Qt host, the report services and the
// windows). The child reports the monotonic time of the first paint of its window and the parent takes
// the time from before it started the child; the child's CPU time and peak memory come from its end, right
// after the paint. The three starts alternate round after round (so that a change of the machine's load
// reaches each), and the medians, the ratios of the medians and the range of the rounds' ratios are
// printed at the end. Without DISPLAY the benchmark starts a private Xvfb.
//   bench_kelvarin_startup [ROUNDS]   (default 9)
#include <spawn.h>
#include <sys/resource.h>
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

int MinimalQtChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(767, 575);
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    while (!watch.painted) app.processEvents(QEventLoop::WaitForMoreEvents);
    Report();
    return 0;
}

int LabelQtChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(767, 575);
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
    Report();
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
    crossing::TFormMain& main = crossing::CreateKelvarinWindows();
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
    Report();
    return 0;
}

// One start of a child: the nanoseconds from before the start to its first paint, and what the child
// used up to its end (it ends right after the paint): CPU time and its peak resident memory.
struct ChildRun {
    std::int64_t ns = -1;
    double cpuMs = 0;
    double peakMiB = 0;
};

// Starts the child of the kind; ns is -1 on failure.
ChildRun RunChild(const char* kind) {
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
    char* argv[] = {self.data(), const_cast<char*>("--child"), const_cast<char*>(kind), nullptr};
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
        }
    }
    close(fds[0]);
    if (!out.empty()) run.ns = std::stoll(out) - start;
    return run;
}

using kvbench::Median;

struct Series {
    const char* name;
    const char* kind;
    std::vector<double> ms, cpuMs, peakMiB;
};

void PrintSeries(const Series& s) {
    auto range = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    const auto [lo, hi] = range(s.ms);
    const auto [clo, chi] = range(s.cpuMs);
    std::printf("%-22s start to first paint %7.1f ms (%.1f to %.1f), CPU %7.1f ms (%.1f to %.1f), peak %.1f MiB\n",
                s.name, Median(s.ms), lo, hi, Median(s.cpuMs), clo, chi, Median(s.peakMiB));
}

// The ratio of the medians, and the range of the rounds' ratios (each round's runs side by side).
void PrintRatio(const Series& a, const Series& b) {
    std::vector<double> rounds;
    for (std::size_t i = 0; i < a.ms.size() && i < b.ms.size(); ++i) rounds.push_back(a.ms[i] / b.ms[i]);
    std::vector<double> cpu;
    for (std::size_t i = 0; i < a.cpuMs.size() && i < b.cpuMs.size(); ++i)
        if (b.cpuMs[i] > 0) cpu.push_back(a.cpuMs[i] / b.cpuMs[i]);
    std::printf("ratio %s / %s = %.2f (rounds %.2f to %.2f); CPU %.2f; peak memory %.2f\n", a.name, b.name,
                Median(a.ms) / Median(b.ms), *std::min_element(rounds.begin(), rounds.end()),
                *std::max_element(rounds.begin(), rounds.end()), Median(cpu),
                Median(a.peakMiB) / Median(b.peakMiB));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        int childArgc = 1;
        const std::string kind = argv[2];
        if (kind == "qt") return MinimalQtChild(childArgc, argv);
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
    const pid_t xvfb = kvbench::StartXvfbWhenNoDisplay("bench_kelvarin_startup");

    // The three starts alternate, round after round: a change of the machine's load reaches each.
    std::vector<Series> series = {{"minimal Qt window", "qt", {}, {}, {}},
                                  {"Qt window with a label", "qt-label", {}, {}, {}},
                                  {"Kelvarin", "kelvarin", {}, {}, {}},
                                  {"Tarvel", "tarvel", {}, {}, {}}};
    if (*kTarvelChild == '\0') series.pop_back();
    int failed = 0;
    for (int round = 0; round < rounds && failed == 0; ++round) {
        for (Series& s : series) {
            const ChildRun run = RunChild(s.kind);
            if (run.ns < 0) {
                std::fprintf(stderr, "bench_kelvarin_startup: %s did not paint its window\n", s.name);
                failed = 1;
                break;
            }
            s.ms.push_back(double(run.ns) / 1e6);
            s.cpuMs.push_back(run.cpuMs);
            s.peakMiB.push_back(run.peakMiB);
        }
    }
    if (failed == 0) {
        for (const Series& s : series) PrintSeries(s);
        // Each against the bare window, the programs also against the window with a label (the floor of
        // a start that shows text), and Tarvel against Kelvarin.
        for (std::size_t i = 1; i < series.size(); ++i) PrintRatio(series[i], series[0]);
        for (std::size_t i = 2; i < series.size(); ++i) PrintRatio(series[i], series[1]);
        if (series.size() == 4) PrintRatio(series[3], series[2]);
    }

    kvbench::StopXvfb(xvfb);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return failed;
}

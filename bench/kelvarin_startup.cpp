// The programs' start: from starting the process to the first paint of the main window on an X display,
// for Kelvarin and for Tarvel, against a minimal Qt program that opens one window, measured the same way
// in the same run. Each iteration starts a child: this executable again, which either starts Kelvarin as
// its main routine does (the Qt host, the settings and captions, every window, the main window shown) or
// opens one QWidget, or bench_tarvel_child (bench/children/tarvel_child.cpp), which starts Tarvel as its
// main routine does (the tracing library's units first, then the Qt host, the report services and the
// windows). The child reports the monotonic time of the first paint of its window and the parent takes
// the time from before it started the child. Without DISPLAY the benchmark starts a private Xvfb.
// The ratios of the medians are printed at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/bench_ratios.h"
#include "bench/first_paint.h"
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

// Starts the child of the kind and answers the nanoseconds from before the start to
// the child's first paint (-1 on failure).
std::int64_t RunChild(const char* kind) {
    // Tarvel's start runs in an executable of its own, built as build/bin/tarvel is built: the library
    // reads that executable's data block, which is then of Tarvel's size.
    const bool tarvel = std::string(kind) == "tarvel";
    if (tarvel && *kTarvelChild == '\0') return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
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
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    if (out.empty()) return -1;
    return std::stoll(out) - start;
}

void Measure(benchmark::State& state, const char* kind) {
    for (auto _ : state) {
        const std::int64_t ns = RunChild(kind);
        if (ns < 0) {
            state.SkipWithError("the child did not paint its window");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
    }
}

void BM_MinimalQtWindow(benchmark::State& state) { Measure(state, "qt"); }
void BM_KelvarinStart(benchmark::State& state) { Measure(state, "kelvarin"); }
BENCHMARK(BM_MinimalQtWindow)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KelvarinStart)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
void BM_TarvelStart(benchmark::State& state) { Measure(state, "tarvel"); }
BENCHMARK(BM_TarvelStart)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

// A private Xvfb on a free display when there is no DISPLAY; its pid, or 0.
pid_t StartXvfb() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return 0;
    int fds[2];
    if (pipe(fds) != 0) return 0;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(args), environ) != 0) {
        std::fprintf(stderr, "bench_kelvarin_startup: no DISPLAY and no Xvfb to start\n");
        std::exit(1);
    }
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 20'000 && display.find('\n') == std::string::npos; waited += 100) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            display.append(buf, std::size_t(n));
        }
    }
    close(fds[0]);
    if (display.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        std::fprintf(stderr, "bench_kelvarin_startup: Xvfb did not start\n");
        std::exit(1);
    }
    display = ":" + display.substr(0, display.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        int childArgc = 1;
        return std::string(argv[2]) == "qt" ? MinimalQtChild(childArgc, argv) : KelvarinChild(childArgc, argv);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The children's settings and catalogue in a folder of their own.
    std::string base = std::filesystem::temp_directory_path().string() + "/kelvarin-bench-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    const pid_t xvfb = StartXvfb();

    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string qt = "BM_MinimalQtWindow/iterations:1/repeats:9/manual_time_median";
    const std::string kelvarin = "BM_KelvarinStart/iterations:1/repeats:9/manual_time_median";
    const std::string tarvel = "BM_TarvelStart/iterations:1/repeats:9/manual_time_median";
    reporter.PrintRatios({{kelvarin, qt}, {tarvel, qt}, {tarvel, kelvarin}});
    benchmark::Shutdown();

    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return 0;
}

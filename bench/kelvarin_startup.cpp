// Kelvarin's start: from starting the process to the first paint of its main window on an X display,
// against a minimal Qt program that opens one window, measured the same way in the same run. Each
// iteration starts this executable again as a child that either starts Kelvarin as its main routine
// does (the Qt host, the settings and captions, every window, the main window shown) or opens one
// QWidget; the child reports the monotonic time of the first paint of its window and the parent takes
// the time from before it started the child. Without DISPLAY the benchmark starts a private Xvfb.
// The ratio of the medians is printed at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/bench_ratios.h"
#include "crossing/app/main_form.h"
#include "crossing/app/program.h"
#include "platform/qt/program_start.h"
#include "platform/qt/qt_host.h"

extern char** environ;

namespace {

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void Report() {
    std::printf("%lld\n", static_cast<long long>(NowNs()));
    std::fflush(stdout);
    std::_Exit(0);  // what follows the first paint is not measured
}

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

// With KV_BENCH_PHASES set, the child prints how long each step of the start took.
void Phase(const char* name) {
    static std::int64_t last = NowNs();
    if (std::getenv("KV_BENCH_PHASES") == nullptr) return;
    const std::int64_t now = NowNs();
    std::fprintf(stderr, "%-28s %7.1f ms\n", name, double(now - last) / 1e6);
    last = now;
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

// Starts this executable as a child of the kind and answers the nanoseconds from before the start to
// the child's first paint (-1 on failure).
std::int64_t RunChild(const char* kind) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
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
    reporter.PrintRatios({{"BM_KelvarinStart/iterations:1/repeats:9/manual_time_median",
                           "BM_MinimalQtWindow/iterations:1/repeats:9/manual_time_median"}});
    benchmark::Shutdown();

    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return 0;
}

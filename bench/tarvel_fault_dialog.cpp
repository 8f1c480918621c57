// What a user waits for when Tarvel faults: from the click on Calculate, in Tarvel's test build with the
// forced null write (build/bin/tarvel-test, TARVEL_TEST_FAULT=null-write), to the bug-report library's
// "Error occurred" dialog visible on the screen, in a fresh process each time (its first report), against
// the time a minimal Qt program (one window with a label) takes from its start to its window visible on
// the screen. Both are seen from outside the programs, on an X display (a private Xvfb without DISPLAY):
// the window's map and its first pixels of more than one colour. The two alternate, round after round, so
// that a change of the machine's load reaches both; the medians, their ratio and the range of the
// rounds' ratios are printed at the end. Beside them, in each round, the floor of the first report's
// debug data (bench/dwarf_floor.h) in a fresh process of this program, and the click less that floor over
// the minimal program's time.
// The click is timed in two layouts: the test build where it was built, with the build's plain copies of
// the machine's debug files beside it (the build's debug-files folder), and the same program installed
// without them (its folder linked into a temporary folder with no debug-files beside it), which reads the
// machine's debug files as Debian's debug packages store them, compressed.
//   bench_tarvel_fault_dialog [ROUNDS [TARVEL_TEST]]   (default 9 rounds of the test build built beside it)
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/dwarf_floor.h"
#include "bench/fresh_process.h"
#include "bench/x_window_watch.h"

namespace {

using kvbench::MonotonicNs;

constexpr const char* kMinimalTitle = "kv-bench-minimal";
constexpr int kLimitMs = 60'000;
// Where Tarvel's Calculate button lies in its window (under the menu bar of 19 pixels).
constexpr int kCalcX = 318, kCalcY = 19 + 138;

#ifdef KV_TARVEL_TEST
constexpr const char* kTarvelTest = KV_TARVEL_TEST;
#else
constexpr const char* kTarvelTest = "";
#endif

int MinimalQtChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("A minimal Qt program's window");
    window.setWindowTitle(kMinimalTitle);
    window.resize(420, 260);
    window.show();
    return app.exec();
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> a, e;
    for (const auto& s : args) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Milliseconds from the start of the minimal Qt program to its window visible; -1 on failure.
double MinimalWindow(kvbench::TopLevelWatch& watch) {
    watch.Drain();
    const std::int64_t start = MonotonicNs();
    const pid_t pid = Spawn({std::filesystem::read_symlink("/proc/self/exe").string(), "--child", "qt"}, {});
    const Window w = pid > 0 ? watch.WaitMapped(kMinimalTitle, kLimitMs) : 0;
    const bool visible = w != 0 && watch.WaitVisible(w, kLimitMs);
    const std::int64_t end = MonotonicNs();
    Stop(pid);
    return visible ? double(end - start) / 1e6 : -1;
}

// Milliseconds from the click on Calculate to the "Error occurred" dialog visible; -1 on failure.
double ClickToDialog(kvbench::TopLevelWatch& watch, const std::string& program, const std::vector<std::string>& env) {
    watch.Drain();
    std::vector<std::string> extra = env;
    extra.push_back("TARVEL_TEST_FAULT=null-write");
    const pid_t pid = Spawn({program}, extra);
    double ms = -1;
    const Window main = pid > 0 ? watch.WaitMapped("Tarvel - ", kLimitMs) : 0;
    int x = 0, y = 0, width = 0, height = 0;
    if (main != 0 && watch.WaitVisible(main, kLimitMs) && watch.Geometry(main, x, y, width, height)) {
        // The window is drawn and takes input: what the user sees before the click.
        usleep(200'000);
        const std::int64_t start = MonotonicNs();
        if (watch.Click(x + kCalcX, y + kCalcY)) {
            const Window dialog = watch.WaitMapped("Error occurred", kLimitMs);
            if (dialog != 0 && watch.WaitVisible(dialog, kLimitMs)) ms = double(MonotonicNs() - start) / 1e6;
        }
    }
    Stop(pid);
    return ms;
}

using kvbench::Median;

// The test build's program folder linked (or copied) into base/installed/bin: the program runs from there
// as an installed program does, with no plain debug copies beside it. Empty on failure.
std::string InstallWithoutPlainCopies(const std::string& program, const std::string& base) {
    const std::filesystem::path from = std::filesystem::path(program).parent_path();
    const std::filesystem::path to = std::filesystem::path(base) / "installed" / "bin";
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links,
                          ec);
    if (ec) {
        std::filesystem::remove_all(to, ec);
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
    }
    if (ec) return {};
    return (to / std::filesystem::path(program).filename()).string();
}

void PrintRange(const char* what, const std::vector<double>& values) {
    std::printf("%s: median %.1f ms (%.1f to %.1f)\n", what, Median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kvbench::kDwarfFloorSwitch) == 0) return kvbench::FreshProcessDwarfFloor();
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        return MinimalQtChild(childArgc, argv);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string program = argc > 2 ? argv[2] : kTarvelTest;
    if (program.empty()) {
        std::fprintf(stderr, "bench_tarvel_fault_dialog: built without Tarvel's test build\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The programs' settings, data and report folders in a folder of their own.
    std::string base = std::filesystem::temp_directory_path().string() + "/tarvel-fault-bench-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    for (const char* sub : {"config", "data", "tmp", "cache"}) std::filesystem::create_directories(base + "/" + sub);
    // Qt's runtime folder (private to the user) for both programs: without one Qt makes
    // /tmp/runtime-<user>, which stays after the run.
    const std::string runtime = base + "/runtime";
    if (mkdir(runtime.c_str(), 0700) != 0) return 1;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + base + "/config", "XDG_DATA_HOME=" + base + "/data",
                                          "TMPDIR=" + base + "/tmp", "HOME=" + base};
    const std::string installed = InstallWithoutPlainCopies(program, base);
    if (installed.empty()) {
        std::fprintf(stderr, "bench_tarvel_fault_dialog: cannot install the program in %s\n", base.c_str());
        return 1;
    }
    const pid_t xvfb = kvbench::StartXvfbWhenNoDisplay("bench_tarvel_fault_dialog");
    int failed = 0;
    {
        kvbench::TopLevelWatch watch;
        if (!watch.Ok()) {
            std::fprintf(stderr, "bench_tarvel_fault_dialog: no X display\n");
            failed = 1;
        }
        std::vector<double> minimal, dialog, installedDialog, ratios, installedRatios, floors;
        for (int round = 0; round < rounds && failed == 0; ++round) {
            const double m = MinimalWindow(watch);
            const double d = ClickToDialog(watch, program, env);
            const double i = ClickToDialog(watch, installed, env);
            const std::vector<double> f = kvbench::RunSelfForTimes(kvbench::kDwarfFloorSwitch, 1);
            if (m <= 0 || d <= 0 || i <= 0 || f.empty()) {
                std::fprintf(stderr,
                             "bench_tarvel_fault_dialog: round %d failed (window %.1f, dialog %.1f, installed %.1f%s)\n",
                             round + 1, m, d, i, f.empty() ? ", no floor" : "");
                failed = 1;
                break;
            }
            std::printf("round %d: minimal Qt window %.1f ms, click to the dialog %.1f ms (installed %.1f ms), "
                        "debug data floor %.1f ms\n",
                        round + 1, m, d, i, f.front());
            floors.push_back(f.front());
            std::fflush(stdout);
            minimal.push_back(m);
            dialog.push_back(d);
            installedDialog.push_back(i);
            ratios.push_back(d / m);
            installedRatios.push_back(i / m);
        }
        if (failed == 0) {
            PrintRange("minimal Qt program, start to its window visible", minimal);
            PrintRange("Tarvel with the build's plain debug copies, click on Calculate to the visible dialog", dialog);
            PrintRange("Tarvel installed, with the machine's compressed debug files alone, the same", installedDialog);
            std::printf("ratio click to dialog / minimal Qt window (medians) = %.2f (rounds %.2f to %.2f)\n",
                        Median(dialog) / Median(minimal), *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
            std::printf("ratio installed click to dialog / minimal Qt window (medians) = %.2f (rounds %.2f to %.2f)\n",
                        Median(installedDialog) / Median(minimal),
                        *std::min_element(installedRatios.begin(), installedRatios.end()),
                        *std::max_element(installedRatios.begin(), installedRatios.end()));
            std::printf("floor: naming an address of the C library, the C++ run time and the unwinder from their "
                        "debug sources or export lists in a fresh process %.1f ms (%.1f to %.1f)\n",
                        Median(floors), *std::min_element(floors.begin(), floors.end()),
                        *std::max_element(floors.begin(), floors.end()));
            std::printf("ratio (click to dialog - floor) / minimal Qt window (medians) = %.2f\n",
                        (Median(dialog) - Median(floors)) / Median(minimal));
        }
    }
    kvbench::StopXvfb(xvfb);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return failed;
}

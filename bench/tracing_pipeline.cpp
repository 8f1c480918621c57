// The cost of the exception-tracing library, as ratios from one run:
// - a handled throw and catch with the library started (raise hooks and the
//   handled decision on every throw) against the same without it; target at
//   most 3;
// - the full report of an unhandled exception (the stacks of all 11 threads
//   named from the debug information, the report text) in a process with 10
//   parked threads; target within 200 ms; and its ratio to gdb's
//   "thread apply all bt" of the same process;
// - the first report of a fresh process (cold: nothing of the debug data
//   read yet) against the reports after it in the same process, in fresh
//   processes of this program (--fresh-process-reports runs one and prints
//   the times of its reports); target at most 1.5. Beside it the floor of a
//   first report that names the frames of the system's libraries from their
//   DWARF: libdw loaded and the DWARF sources of the C library, the C++ run
//   time and the unwinder opened (their debug files searched) and one address
//   of each looked up, in a fresh process of this program
//   (--fresh-process-dwarf-floor), with no report; and the first report less
//   that floor over a following report.
// This program carries a library data block (written after linking).
#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/fresh_process.h"
#include "bench/bench_ratios.h"
#include "bench/dwarf_floor.h"
#include "platform/base/exceptions.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/options/module_options.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/startup/library.h"

extern char** environ;

namespace {

__attribute__((noinline)) void Thrower(int n) {
    if (n >= 0) throw std::runtime_error("bench");
}

__attribute__((noinline)) int ThrowAndCatch(int n) {
    try {
        Thrower(n);
    } catch (const std::runtime_error&) {
        return 1;
    }
    return 0;
}

void ThrowCatchPlain(benchmark::State& state) {
    int caught = 0;
    for (auto _ : state) caught += ThrowAndCatch(1);
    benchmark::DoNotOptimize(caught);
}
BENCHMARK(ThrowCatchPlain);

void ThrowCatchTraced(benchmark::State& state) {
    if (!tracing::LibraryInit()) {
        state.SkipWithError("the library did not start (no data block?)");
        return;
    }
    int caught = 0;
    for (auto _ : state) caught += ThrowAndCatch(1);
    benchmark::DoNotOptimize(caught);
    tracing::LibraryDone();
}
BENCHMARK(ThrowCatchTraced);

// Ten threads waiting until the benchmark ends.
struct ParkedThreads {
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    std::vector<std::thread> threads;
    ParkedThreads() {
        for (int i = 0; i < 10; ++i)
            threads.emplace_back([this, i] {
                pthread_setname_np(pthread_self(), ("parked-" + std::to_string(i)).c_str());
                std::unique_lock<std::mutex> l(lock);
                wake.wait(l, [this] { return release; });
            });
    }
    ~ParkedThreads() {
        {
            std::lock_guard<std::mutex> l(lock);
            release = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }
};

__attribute__((noinline)) void ReportOnce() {
    try {
        Thrower(1);
    } catch (const std::exception& e) {
        benchmark::DoNotOptimize(tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr));
    }
}

void FullReportTenThreads(benchmark::State& state) {
    if (!tracing::LibraryInit()) {
        state.SkipWithError("the library did not start (no data block?)");
        return;
    }
    tracing::TTelvanModuleOptions& options = tracing::CurrentTelvanLogOptions();
    options.SetDialogKind(tracing::dkNone);  // no console output: the report text is built
    options.SetKeepLogFile(false);
    options.SetCrashLoopAction(0);
    {
        ParkedThreads parked;
        ReportOnce();  // the first report is timed in fresh processes (CompareFirstReports)
        for (auto _ : state) ReportOnce();
    }
    tracing::LibraryDone();
}
BENCHMARK(FullReportTenThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void GdbBacktraceTenThreads(benchmark::State& state) {
    if (std::system("gdb --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("gdb missing");
        return;
    }
    ParkedThreads parked;
    const std::string command =
        "gdb -nx -batch -p " + std::to_string(getpid()) + " -ex 'thread apply all bt' > /dev/null 2>&1";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(GdbBacktraceTenThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int kFreshProcesses = 15;
constexpr int kReportsPerProcess = 6;
constexpr const char* kChildSwitch = "--fresh-process-reports";

// In a fresh process: the library started, ten parked threads, then the reports one after the other; their
// times (milliseconds) on one line.
int FreshProcessReports() {
    if (!tracing::LibraryInit()) return 1;
    tracing::TTelvanModuleOptions& options = tracing::CurrentTelvanLogOptions();
    options.SetDialogKind(tracing::dkNone);
    options.SetKeepLogFile(false);
    options.SetCrashLoopAction(0);
    {
        ParkedThreads parked;
        for (int i = 0; i < kReportsPerProcess; ++i) {
            const auto start = std::chrono::steady_clock::now();
            ReportOnce();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s%.3f", i ? " " : "", ms);
        }
        std::printf("\n");
    }
    tracing::LibraryDone();
    return 0;
}

using kvbench::Median;

// Runs this program again as a fresh process that makes its reports; their times, or none on failure.
std::vector<double> RunFreshProcess() { return kvbench::RunSelfForTimes(kChildSwitch, kReportsPerProcess); }

// The first report of each fresh process against the reports after it, printed as ratios.
bool CompareFirstReports() {
    std::vector<double> firsts, following, ratios;
    for (int i = 0; i < kFreshProcesses; ++i) {
        const std::vector<double> times = RunFreshProcess();
        if (times.empty()) return false;
        firsts.push_back(times.front());
        following.insert(following.end(), times.begin() + 1, times.end());
        ratios.push_back(times.front() / Median(std::vector<double>(times.begin() + 1, times.end())));
    }
    const double first = Median(firsts), warm = Median(following);
    std::printf("fresh processes: %d; first report %.1f ms (%.1f to %.1f), a following report %.1f ms (%.1f to %.1f)\n",
                kFreshProcesses, first, *std::min_element(firsts.begin(), firsts.end()),
                *std::max_element(firsts.begin(), firsts.end()), warm,
                *std::min_element(following.begin(), following.end()),
                *std::max_element(following.begin(), following.end()));
    // Within each process (its first report over the median of the reports after it): a process that ran
    // slow throughout counts like one that ran fast.
    std::printf("ratio first report / following reports of its process (median of %d, %.2f to %.2f) = %.2f\n",
                kFreshProcesses, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), Median(ratios));
    std::vector<double> floors;
    for (int i = 0; i < kFreshProcesses; ++i) {
        const std::vector<double> floor = kvbench::RunSelfForTimes(kvbench::kDwarfFloorSwitch, 1);
        if (floor.empty()) return false;
        floors.push_back(floor.front());
    }
    const double floor = Median(floors);
    std::printf("floor: libdw opening the DWARF of the C library, the C++ run time and the unwinder and naming an "
                "address of each in a fresh process %.1f ms (%.1f to %.1f)\n",
                floor, *std::min_element(floors.begin(), floors.end()), *std::max_element(floors.begin(), floors.end()));
    std::printf("ratio (first report - floor) / following report = %.2f\n", (first - floor) / warm);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0) return FreshProcessReports();
    if (argc > 1 && std::strcmp(argv[1], kvbench::kDwarfFloorSwitch) == 0) return kvbench::FreshProcessDwarfFloor();
    benchmark::Initialize(&argc, argv);
    if (!CompareFirstReports()) {
        std::fprintf(stderr, "a fresh process did not make its reports\n");
        return 1;
    }
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"ThrowCatchTraced", "ThrowCatchPlain"},
                          {"FullReportTenThreads/real_time", "GdbBacktraceTenThreads/iterations:3/real_time"}});
    benchmark::Shutdown();
    return 0;
}

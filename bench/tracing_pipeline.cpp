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
//   first report that names the frames of the system's libraries: the debug
//   sources of the C library, the C++ run time and the unwinder opened (a
//   debug file read through libdw) and one address
//   of each looked up, the export list made of a library without a source, in
//   a fresh process of this program (--fresh-process-dwarf-floor), with no
//   report; and the first report less
//   that floor over a following report. Beside them the page faults of the
//   first report and of a following one with what a first touch of a page
//   costs this machine (a fresh process touching fresh pages,
//   --fresh-process-page-touch), and the first report against elfutils'
//   eu-stack naming the threads of a fresh process of this program with ten
//   parked threads (--parked-process) from the same debug files, each
//   eu-stack run timed as a whole process.
// This program carries a library data block (written after linking).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
constexpr const char* kParkedSwitch = "--parked-process";

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// In a fresh process: the library started, ten parked threads, then the reports one after the other; their
// times (milliseconds) on one line, the page faults of the process during each on the next.
int FreshProcessReports() {
    if (!tracing::LibraryInit()) return 1;
    tracing::TTelvanModuleOptions& options = tracing::CurrentTelvanLogOptions();
    options.SetDialogKind(tracing::dkNone);
    options.SetKeepLogFile(false);
    options.SetCrashLoopAction(0);
    {
        ParkedThreads parked;
        std::vector<long> faults;
        for (int i = 0; i < kReportsPerProcess; ++i) {
            const long before = MinorFaults();
            const auto start = std::chrono::steady_clock::now();
            ReportOnce();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            faults.push_back(MinorFaults() - before);
            std::printf("%s%.3f", i ? " " : "", ms);
        }
        std::printf("\n");
        for (std::size_t i = 0; i < faults.size(); ++i) std::printf("%s%ld", i ? " " : "", faults[i]);
        std::printf("\n");
    }
    tracing::LibraryDone();
    return 0;
}

// In a fresh process: ten parked threads; "ready" once they wait, then the process waits until its input
// ends. Any process may trace it, so that a peer started beside it can attach.
int ParkedProcess() {
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    ParkedThreads parked;
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

using kvbench::Median;

struct FreshReports {
    std::vector<double> times;
    std::vector<double> faults;
};

// Runs this program again as a fresh process that makes its reports; their times and page faults, or none
// on failure.
FreshReports RunFreshProcess() {
    std::string out;
    if (!kvbench::RunSelfForOutput(kChildSwitch, out)) return {};
    const std::size_t end = out.find('\n');
    if (end == std::string::npos) return {};
    FreshReports reports{kvbench::NumbersIn(out.substr(0, end)), kvbench::NumbersIn(out.substr(end + 1))};
    if (reports.times.size() != kReportsPerProcess || reports.faults.size() != kReportsPerProcess ||
        *std::min_element(reports.times.begin(), reports.times.end()) <= 0)
        return {};
    return reports;
}

// A process started beside this one with an input pipe and an output pipe.
struct Spawned {
    pid_t pid = 0;
    int input = -1;
    int output = -1;
};

bool SpawnParkedProcess(Spawned& child) {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe", sw = kParkedSwitch;
    char* argv[] = {self.data(), sw.data(), nullptr};
    const bool started = posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    child.input = in[1];
    child.output = out[0];
    if (!started) child.pid = 0;
    return started;
}

void EndParkedProcess(Spawned& child) {
    if (child.input >= 0) close(child.input);
    if (child.output >= 0) close(child.output);
    int status = 0;
    if (child.pid > 0) waitpid(child.pid, &status, 0);
    child = Spawned{};
}

// eu-stack naming every thread of a fresh parked process of this program (inlined functions and source
// lines, as a report names them, from the debug files the tracing library searches), each run timed as a
// whole process; none when eu-stack is missing or failed.
std::vector<double> TimeEuStack(int runs) {
    if (std::system("eu-stack --version > /dev/null 2>&1") != 0) return {};
    Spawned child;
    if (!SpawnParkedProcess(child)) return {};
    std::string line;
    for (char c; line.find('\n') == std::string::npos && read(child.output, &c, 1) == 1;) line += c;
    std::vector<double> times;
    if (line == "ready\n") {
        const std::string pid = std::to_string(child.pid), path = "--debuginfo-path=" + tracing::DebugFileSearchPath();
        for (int i = 0; i < runs; ++i) {
            std::string program = "eu-stack", p = "-p", target = pid, inlines = "-i", source = "-s", where = path;
            char* argv[] = {program.data(), p.data(), target.data(), inlines.data(), source.data(), where.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            pid_t peer = 0;
            const auto start = std::chrono::steady_clock::now();
            const bool started = posix_spawnp(&peer, program.c_str(), &actions, nullptr, argv, environ) == 0;
            int status = 0;
            const bool ended = started && waitpid(peer, &status, 0) == peer;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            posix_spawn_file_actions_destroy(&actions);
            // Exit code 1 is frames shown with some left unnamed; 2 is nothing shown.
            if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
                times.clear();
                break;
            }
            times.push_back(ms);
        }
    }
    EndParkedProcess(child);
    return times;
}

// The first report of each fresh process against the reports after it, printed as ratios.
bool CompareFirstReports() {
    std::vector<double> firsts, following, ratios, firstFaults, followingFaults;
    for (int i = 0; i < kFreshProcesses; ++i) {
        const FreshReports reports = RunFreshProcess();
        const std::vector<double>& times = reports.times;
        if (times.empty()) return false;
        firsts.push_back(times.front());
        following.insert(following.end(), times.begin() + 1, times.end());
        ratios.push_back(times.front() / Median(std::vector<double>(times.begin() + 1, times.end())));
        firstFaults.push_back(reports.faults.front());
        followingFaults.insert(followingFaults.end(), reports.faults.begin() + 1, reports.faults.end());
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
    std::printf("floor: naming an address of the C library, the C++ run time and the unwinder from their debug "
                "sources or export lists in a fresh process %.1f ms (%.1f to %.1f)\n",
                floor, *std::min_element(floors.begin(), floors.end()), *std::max_element(floors.begin(), floors.end()));
    std::printf("ratio (first report - floor) / following report = %.2f\n", (first - floor) / warm);

    // Memory a process touches for the first time costs a page fault each; what one costs depends on the
    // machine (a virtual machine's can be ten times a desktop's).
    std::printf("page faults: first report %.0f, a following report %.0f\n", Median(firstFaults),
                Median(followingFaults));
    std::vector<double> touches;
    for (int i = 0; i < kFreshProcesses; ++i) {
        const std::vector<double> touch = kvbench::RunSelfForTimes(kvbench::kPageTouchSwitch, 1);
        if (!touch.empty()) touches.push_back(touch.front());
    }
    if (!touches.empty()) {
        const double touch = Median(touches), extraMs = (Median(firstFaults) - Median(followingFaults)) * touch / 1000;
        std::printf("a first touch of a page %.2f us (a fresh process, median of %zu): the first report's extra "
                    "faults about %.1f ms\n",
                    touch, touches.size(), extraMs);
        std::printf("ratio (first report - its extra faults) / following report = %.2f\n", (first - extraMs) / warm);
    }

    const std::vector<double> peer = TimeEuStack(kFreshProcesses);
    if (peer.empty()) {
        std::printf("eu-stack: not run (missing, or it could not attach)\n");
    } else {
        const double stack = Median(peer);
        std::printf("eu-stack -i -s naming a fresh process's 11 threads, whole process: %.1f ms (%.1f to %.1f)\n",
                    stack, *std::min_element(peer.begin(), peer.end()), *std::max_element(peer.begin(), peer.end()));
        std::printf("ratio first report / eu-stack = %.2f\n", first / stack);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0) return FreshProcessReports();
    if (argc > 1 && std::strcmp(argv[1], kvbench::kDwarfFloorSwitch) == 0) return kvbench::FreshProcessDwarfFloor();
    if (argc > 1 && std::strcmp(argv[1], kvbench::kPageTouchSwitch) == 0) return kvbench::FreshProcessPageTouch();
    if (argc > 1 && std::strcmp(argv[1], kParkedSwitch) == 0) return ParkedProcess();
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

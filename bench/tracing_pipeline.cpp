// The cost of the exception-tracing library, as ratios from one run:
// - a handled throw and catch with the library started (raise hooks and the
//   handled decision on every throw) against the same without it; target at
//   most 3;
// - the full report of an unhandled exception (the stacks of all 11 threads
//   named from the debug information, the report text) in a process with 10
//   parked threads; target within 200 ms; and its ratio to gdb's
//   "thread apply all bt" of the same process.
// This program carries a library data block (written after linking).
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/base/exceptions.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/startup/library.h"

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
        ReportOnce();  // the debug data of every module is loaded once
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"ThrowCatchTraced", "ThrowCatchPlain"},
                          {"FullReportTenThreads/real_time", "GdbBacktraceTenThreads/iterations:3/real_time"}});
    benchmark::Shutdown();
    return 0;
}

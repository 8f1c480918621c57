// An allocation and release of 64 bytes through the leak tracker (the global
// operator new and delete of a program that opted in, tracking on) beside
// glibc's malloc and free of the same size, in one run (the ratios at the
// end): one block allocated and released in turn, and batches of 100. Built with frame pointers, as a program that
// wants whole allocation stacks is.
// Two references show where the tracker's time goes: glibc's malloc and free
// of the block the tracker asks for (64 bytes plus its header and footer), and
// the list lock's two uncontended take-and-release pairs (one locked
// compare-and-exchange each) that every tracked allocation and release makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/bench_ratios.h"
#include "tracing/leaks/leak_tracker.h"

namespace {

// A few frames above the allocation, as in a program.
__attribute__((noinline)) void* NewInCallee(std::size_t n) { return ::operator new(n); }
__attribute__((noinline)) void* MallocInCallee(std::size_t n) { return std::malloc(n); }

void TrackedNewDelete(benchmark::State& state) {
    for (auto _ : state) {
        void* p = NewInCallee(64);
        benchmark::DoNotOptimize(p);
        ::operator delete(p);
    }
}
BENCHMARK(TrackedNewDelete);

void MallocFree(benchmark::State& state) {
    for (auto _ : state) {
        void* p = MallocInCallee(64);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(MallocFree);

constexpr std::size_t kTrackedBlockSize = 64 + tracing::kBlockOverHead + tracing::kBlockOverFoot;

void MallocFreeTrackedSize(benchmark::State& state) {
    for (auto _ : state) {
        void* p = MallocInCallee(kTrackedBlockSize);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(MallocFreeTrackedSize);

std::atomic<std::uint8_t> gBenchLock{0};

__attribute__((noinline)) void LockPair() {
    for (int i = 0; i < 2; ++i) {
        std::uint8_t expected = 0;
        while (!gBenchLock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) expected = 0;
        gBenchLock.store(0, std::memory_order_release);
    }
}

void ListLockTwice(benchmark::State& state) {
    for (auto _ : state) LockPair();
}
BENCHMARK(ListLockTwice);

// 100 blocks live at once, then released: the allocator's per-thread cache
// no longer hands the same block back each time, as in a program's work.
constexpr int kBatch = 100;

void TrackedNewDeleteBatch(benchmark::State& state) {
    void* blocks[kBatch];
    for (auto _ : state) {
        for (auto& b : blocks) b = NewInCallee(64);
        benchmark::DoNotOptimize(blocks);
        for (auto* b : blocks) ::operator delete(b);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(TrackedNewDeleteBatch);

void MallocFreeBatch(benchmark::State& state) {
    void* blocks[kBatch];
    for (auto _ : state) {
        for (auto& b : blocks) b = MallocInCallee(64);
        benchmark::DoNotOptimize(blocks);
        for (auto* b : blocks) std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(MallocFreeBatch);

void MallocFreeBatchTrackedSize(benchmark::State& state) {
    void* blocks[kBatch];
    for (auto _ : state) {
        for (auto& b : blocks) b = MallocInCallee(kTrackedBlockSize);
        benchmark::DoNotOptimize(blocks);
        for (auto* b : blocks) std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(MallocFreeBatchTrackedSize);

}  // namespace

int main(int argc, char** argv) {
    // No data block here: the options are given directly (tracking only).
    tracing::InstallLeakTracker(1);
    if (!tracing::IsLeakTrackingActive()) return 1;
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"TrackedNewDelete", "MallocFree"},
                          {"TrackedNewDeleteBatch", "MallocFreeBatch"},
                          {"MallocFreeTrackedSize", "MallocFree"},
                          {"ListLockTwice", "MallocFree"},
                          {"MallocFreeBatchTrackedSize", "MallocFreeBatch"}});
    benchmark::Shutdown();
    return 0;
}

// Probe of the leak tracker: leaks, overruns and double releases chosen on the
// command line. Built twice: with the tracker (its options come from the
// data block the tests give each copy) and plain, for valgrind.
//   leak_probe SCENARIO [tracker|library]
// "tracker" prints what the tracker hands over ("leak TYPE SIZE COUNT ADDRESS..."),
// "library" runs the library's unit too, whose routines report through the
// exception processing.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#ifdef LEAK_PROBE_TRACKED
#include "tracing/leaks/leak_tracker.h"
#include "tracing/startup/library.h"
#include "tracing/startup/unit_registry.h"
#endif

namespace {

// Keeps the compiler from proving a block unused.
void* volatile gSink;

struct Widget {
    virtual ~Widget() = default;
    int values[4] = {};
};

struct Owner {
    Owner() {
        first = new char[40];
        second = new char[56];
    }
    virtual ~Owner() {
        delete[] first;
        delete[] second;
    }
    char* first;
    char* second;
};

__attribute__((noinline)) char* SiteA() { return new char[24]; }
__attribute__((noinline)) Widget* SiteB() { return new Widget; }
__attribute__((noinline)) Owner* SiteC() { return new Owner; }
__attribute__((noinline)) char* SiteOfSize(std::size_t n) { return new char[n]; }

void Sites() {
    for (int i = 0; i < 2; ++i) gSink = SiteA();
    gSink = SiteB();
    delete SiteB();           // released: no leak
    delete[] SiteOfSize(100);  // released: no leak
    gSink = nullptr;          // nothing leaked stays reachable
}

void Nothing() {
    for (int i = 0; i < 50; ++i) {
        auto* w = SiteB();
        std::string text(200, 'x');
        gSink = w;
        delete w;
    }
}

void Many() {
    for (std::size_t i = 1; i <= 2000; ++i) gSink = SiteOfSize(i);
    gSink = nullptr;
}

void Fold() {
    gSink = SiteC();
    gSink = nullptr;
}

// Four threads allocate at once; each releases the blocks another one made,
// and keeps ten 32-byte blocks of its own (one site): 40 leaks in one group.
void Threads() {
    constexpr int kThreads = 4, kBlocks = 2000;
    std::vector<std::vector<char*>> made(kThreads);
    auto work = [&](int t) {
        for (int i = 0; i < kBlocks; ++i) made[t].push_back(SiteOfSize(32));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (auto& t : threads) t.join();
    threads.clear();
    auto release = [&](int t) {
        auto& blocks = made[(t + 1) % kThreads];
        for (std::size_t i = 10; i < blocks.size(); ++i) delete[] blocks[i];
        blocks.clear();  // the first ten stay allocated, unreachable
    };
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(release, t);
    for (auto& t : threads) t.join();
}

__attribute__((noinline)) void Overrun() {
    char* block = SiteOfSize(10);
    // One byte past the end (volatile: the store is dead to the compiler).
    static_cast<volatile char*>(static_cast<void*>(block))[10] = 'x';
    delete[] block;
}

__attribute__((noinline)) void DoubleRelease() {
    char* block = SiteOfSize(10);
    delete[] block;
    gSink = block;
    delete[] static_cast<char*>(gSink);
}

#ifdef LEAK_PROBE_TRACKED
void PrintBegin() { std::printf("begin\n"); }
void PrintLeak(const tracing::TLeakInfo& leak) {
    std::printf("leak %s %zu %u", leak.typeName.c_str(), leak.size, leak.count);
    for (std::uintptr_t a : leak.stack)
        if (a != 0) std::printf(" %#zx", static_cast<std::size_t>(a));
    std::printf("\n");
}
void PrintEnd() {
    std::printf("end\n");
    std::fflush(stdout);
}
void PrintOverrun(const void*, const void*) { std::printf("overrun\n"); }
void PrintDouble(const void*, const void*) { std::printf("double\n"); }
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    const std::string mode = argc > 2 ? argv[2] : "tracker";
#ifdef LEAK_PROBE_TRACKED
    std::printf("tracking %s options %d\n", tracing::IsLeakTrackingActive() ? "on" : "off", tracing::LeakOptions());
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Sites), &info);
    std::printf("base %p\n", info.dli_fbase);
    // The program's units: the tracker's first; with "library" the library's
    // after it (its start-up hands the tracker the report routines).
    if (mode == "library")
        tracing::RegisterLibraryUnit();
    else
        tracing::RegisterLeakTrackerUnit();
    if (!tracing::ProgramUnits().Initialize()) return 3;
    if (mode != "library") {
        tracing::TLeakHandlers h;
        h.leaksBegin = &PrintBegin;
        h.oneLeak = &PrintLeak;
        h.leaksEnd = &PrintEnd;
        h.overrun = &PrintOverrun;
        h.doubleRelease = &PrintDouble;
        tracing::SetLeakHandlers(h);
    }
#else
    (void)mode;
#endif
    std::fflush(stdout);
    if (scenario == "sites") Sites();
    else if (scenario == "nothing") Nothing();
    else if (scenario == "many") Many();
    else if (scenario == "fold") Fold();
    else if (scenario == "threads") Threads();
    else if (scenario == "overrun") Overrun();
    else if (scenario == "double") DoubleRelease();
    else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    std::printf("done\n");
    std::fflush(stdout);
#ifdef LEAK_PROBE_TRACKED
    // The library's shut-down, then the tracker's report.
    tracing::ProgramUnits().Finalize();
#endif
    return 0;
}

// The bug report of a large fixture (10 threads of 50 frames, 200 modules,
// 100 processes) built whole, and a 10 MB report log zipped at level 9 beside
// the zip program at -9 on the same file (the "zip_ratio" counter of the
// second benchmark is our time over zip's time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "reporting/report/report_builder.h"
#include "reporting/zip/zip_writer.h"
#include "tracing/options/module_options.h"

namespace {

// Every value is fixed or computed from the loop counters, so each run formats the same input: 500
// stack entries, 200 modules and 100 processes.
reporting::TReportInput LargeInput() {
    reporting::TReportInput in;
    in.ProgramVersion = "2.1.0.7";
    in.StartTime = 45322.5;
    in.ExceptionTime = 45322.75;
    in.ExceptionAddress = 0x000055555555A0C4ull;
    in.BugId = "3F1A0000-B2C4D5E6";
    in.System.ExceptionMessage = "Access violation";
    for (int t = 0; t < 10; ++t) {
        for (int f = 0; f < 50; ++f) {
            reporting::TReportStackEntry e;
            // Threads lie 4096 bytes apart and frames 16, so 50 frames (800 bytes) never reach the
            // next thread's range. Thread 1, frame 2 gets 0x555555551020.
            e.Address = 0x0000555555550000ull + static_cast<std::uint64_t>(t * 4096 + f * 16);
            e.ModuleFileName = "/opt/tarvel/lib/libmodule" + std::to_string(f % 20) + ".so";
            e.UnitName = "unit_" + std::to_string(f) + ".cpp";
            // Every third frame, from 0 on, has no class name, so the input mixes entries with and
            // without one.
            e.ClassName = f % 3 ? "TClass" + std::to_string(f) : "";
            e.ProcName = "Procedure" + std::to_string(f);
            e.Line = 100 + f;
            e.LineOffset = f % 7;
            e.ThreadId = 1000 + t;
            // True for exactly one of the 500 entries, the first frame of the first thread.
            e.IsExceptionEntry = t == 0 && f == 0;
            e.ThreadPriority = "0";
            in.Stack.push_back(e);
        }
    }
    for (int m = 0; m < 200; ++m) {
        reporting::TReportModule module;
        // Handles are 0x100000 (1,048,576) bytes apart and the largest size is 100,199, so module
        // ranges do not overlap.
        module.Handle = 0x00007F0000000000ull + static_cast<std::uint64_t>(m) * 0x100000;
        module.FileName = "/usr/lib/x86_64-linux-gnu/libmodule" + std::to_string(m) + ".so.1";
        module.Description = "Module " + std::to_string(m);
        module.Version = "1.2." + std::to_string(m);
        module.Size = 100000 + static_cast<std::uint64_t>(m);
        module.Modified = 45000.5 + m;
        in.Modules.push_back(module);
    }
    for (int p = 0; p < 100; ++p) {
        reporting::TReportProcess process;
        process.Id = 1000 + static_cast<std::uint32_t>(p);
        process.FileName = "/usr/bin/process" + std::to_string(p);
        process.Memory = 1u << 20;
        process.Priority = tracing::kPriorityNormal;
        process.Threads = 4;
        in.Processes.push_back(process);
    }
    // The addresses above are invented, so each read is refused instead of touching this process's
    // memory.
    in.ReadMemory = [](std::uint64_t, void*, std::size_t) { return false; };
    return in;
}

void BM_FullReport(benchmark::State& state) {
    tracing::TTelvanModuleOptions options;
    // The input is built once, outside the timing; the loop times building the texts and
    // destroying them.
    const reporting::TReportInput input = LargeInput();
    for (auto _ : state) {
        reporting::TReportTexts texts = reporting::BuildBugReport(options, input);
        benchmark::DoNotOptimize(texts.ReportText.data());
    }
}
BENCHMARK(BM_FullReport)->Unit(benchmark::kMillisecond);

std::string Folder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp");
}

// A 10 MB log: report texts with varying numbers.
std::string WriteLog() {
    const std::string path = Folder() + "/bench_report_log.vnf";
    tracing::TTelvanModuleOptions options;
    reporting::TReportInput input = LargeInput();
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    // The size is checked before each report, so the file ends at or just past 10,485,760 bytes,
    // with its last report whole.
    for (int i = 0; written < (10u << 20); ++i) {
        // Gives each report its own id ("0", "7919", "15838"); the rest of the input stays the
        // same.
        input.BugId = std::to_string(i * 7919);
        const std::string text = reporting::BuildBugReport(options, input).ReportText;
        out << text << "\r\n\r\n\r\n\r\n";
        // The 8 is the four line breaks of two bytes written after each text.
        written += text.size() + 8;
    }
    // The stream is flushed and closed as the function returns, before BM_ZipLog reads the file.
    return path;
}

void BM_ZipLog(benchmark::State& state) {
    const std::string log = WriteLog();
    const std::string ours = Folder() + "/bench_ours.zip";
    const std::string theirs = Folder() + "/bench_zip.zip";
    double oursSeconds = 0, zipSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the writer before the middle time is taken, so its
            // destructor counts in our time.
            reporting::TZipWriter zip(ours, "");
            zip.AddFile(log, "log.vnf");
        }
        auto middle = std::chrono::steady_clock::now();
        // The zip program updates an archive that already exists, so the last round's file must go
        // first. In the first round there may be none, and the result is ignored.
        std::remove(theirs.c_str());
        const std::string command = "zip -q -9 -j " + theirs + " " + log;
        if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
        auto end = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        zipSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // A ratio of summed wall times: 4 s against 5 s gives 0.8, and below 1 means ours was faster.
    // Zip's share includes starting the shell and the process. The benchmark's own time per
    // iteration covers both archives.
    state.counters["zip_ratio"] = oursSeconds / zipSeconds;
}
// A fixed count keeps the library from choosing its own number of these long rounds.
BENCHMARK(BM_ZipLog)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

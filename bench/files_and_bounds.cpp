// Saving and reading with bounds, each beside a floor run in the same process and printed as ratios:
// - a project of about 20 MB saved as the program saves it (its text made, written in buffers, synced,
//   renamed over the old file), and its lines alone written through the same writer, against the cp
//   program copying the same bytes, timed as a whole process, alone and followed by sync of the copy
//   (the same bytes made as safe as a save makes them); and cp followed by sync against cp alone, what
//   making 20 MB safe on this machine's disk costs beside copying them, which a save that syncs pays and
//   cp does not. The save is timed as the user waits for it, from a project in memory to the renamed
//   file, first save included; the peers' process starts count against them (about a millisecond each,
//   against tens for the copy and the sync). The system's freeing
//   of the replaced file's blocks, which cp pays in its truncation of the old copy, comes after a save
//   returns, on a thread of its own (a few milliseconds for 20 MB, overlapping the next run here);
// - Tarvel's span list of 1 GiB (4000 spans, then a hole) read as the window reads it, against a list of
//   the 4000 spans alone;
// - the rich edit's RTF with 60,000 tab stops against one with 30,000 (linear: about 2).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "core/crossing.h"
#include "platform/base/files.h"
#include "platform/base/text_file.h"
#include "platform/win/dialogs/common_controls.h"
#include "span/span_list.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        fs::path p = fs::path(tmp ? tmp : "/tmp") / ("kv_bench_files_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return folder;
}

// Each of the saving and copying runs takes at least this long: a sync waits for the disk, which other
// programs share, so a handful of runs would give ratios that swing with whatever else was writing.
constexpr double kFileMinSeconds = 3;

// About 20 MB of project text: crossings with ten structures each.
std::unique_ptr<core::TProject> LargeProject() {
    auto project = std::make_unique<core::TProject>();
    project->Name = "Bench line";
    for (int c = 0; c < 40000; ++c) {
        auto crossing = std::make_unique<core::TIntersect>();
        crossing->Name = "Crossing " + std::to_string(c);
        crossing->WireMark = "AC 70/11";
        crossing->MaxStress = 12.5 + c % 7;
        crossing->MeanStress = 8.25;
        crossing->CrossingSpan = 180.125 + c % 13;
        crossing->EquivalentSpan = 175.5;
        crossing->GroundLeft = 101.75, crossing->GroundRight = 99.5;
        crossing->AttachLeft = 12.3, crossing->AttachRight = 14.7;
        for (int t = 0; t < 10; ++t) {
            auto tower = std::make_unique<core::TTower>();
            tower->Name = "Road " + std::to_string(c) + "." + std::to_string(t);
            tower->Elevation = 100.123 + t;
            tower->RequiredClearance = 7.5;
            tower->AmbientTemp = 15;
            tower->Distance = 20.5 * (t + 1);
            tower->RequiredBreakdownClearance = t % 2 ? 1.5 : 0;
            crossing->Towers.Add(std::move(tower));
        }
        project->Crossings.Add(std::move(crossing));
    }
    return project;
}

void SaveProject(core::TProject& project, const std::string& path) {
    plat::TextFileWriter file(path);
    project.WriteToText(file);
    file.Commit();
}

void BM_SaveProject(benchmark::State& state) {
    auto project = LargeProject();
    const std::string path = Folder() + "/project.kvr";
    for (auto _ : state) SaveProject(*project, path);
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kFileMinSeconds);

// The saving alone: the project's lines, already made, written through the same writer.
void BM_SaveProjectLines(benchmark::State& state) {
    auto project = LargeProject();
    const std::string path = Folder() + "/lines.kvr";
    SaveProject(*project, path);
    std::vector<std::string> lines;
    {
        plat::TextFileReader file(path);
        while (!file.Eof()) lines.push_back(file.ReadLine());
    }
    for (auto _ : state) {
        plat::TextFileWriter file(path);
        for (const std::string& line : lines) file.WriteLine(line);
        file.Commit();
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_SaveProjectLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kFileMinSeconds);

// Runs a program to its end; false when it did not start or did not succeed.
bool RunProgram(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same bytes copied by cp, a whole process from its start to its end.
void BM_CpSameBytes(benchmark::State& state) {
    auto project = LargeProject();
    const std::string source = Folder() + "/source.kvr";
    const std::string target = Folder() + "/copy.kvr";
    SaveProject(*project, source);
    for (auto _ : state)
        if (!RunProgram({"cp", source.c_str(), target.c_str()})) state.SkipWithError("cp failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(target));
}
BENCHMARK(BM_CpSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kFileMinSeconds);

// The same bytes made safe on disk as a save makes them: cp, then sync of the copy (both processes timed).
// A save syncs its file before it replaces the old one; cp alone leaves the bytes in the page cache.
void BM_CpAndSyncSameBytes(benchmark::State& state) {
    auto project = LargeProject();
    const std::string source = Folder() + "/source.kvr";
    const std::string target = Folder() + "/copy.kvr";
    SaveProject(*project, source);
    for (auto _ : state)
        if (!RunProgram({"cp", source.c_str(), target.c_str()}) || !RunProgram({"sync", target.c_str()}))
            state.SkipWithError("cp or sync failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(target));
}
BENCHMARK(BM_CpAndSyncSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kFileMinSeconds);

std::string SpanListFile(bool withHole) {
    const std::string path = Folder() + (withHole ? "/spans_1GiB.txt" : "/spans_4000.txt");
    std::string bytes;
    for (int i = 1; i <= 4000; ++i) bytes += std::to_string(100 + i % 300) + "." + std::to_string(i % 100) + "\r\n";
    plat::WriteFileText(path, bytes);
    if (withHole) fs::resize_file(path, std::uintmax_t{1} << 30);
    return path;
}

void BM_OpenSpanList4000Lines(benchmark::State& state) {
    const std::string path = SpanListFile(false);
    for (auto _ : state) benchmark::DoNotOptimize(span::ReadSpanList(path).lines.size());
}
BENCHMARK(BM_OpenSpanList4000Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenSpanList1GiB(benchmark::State& state) {
    const std::string path = SpanListFile(true);
    for (auto _ : state) benchmark::DoNotOptimize(span::ReadSpanList(path).lines.size());
}
BENCHMARK(BM_OpenSpanList1GiB)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::string RtfWithTabStops(int count) {
    std::string rtf = "{\\rtf1\\ansi\\pard";
    for (int i = 0; i < count; ++i) rtf += "\\tx" + std::to_string(100 + i);
    return rtf + " Stack\\tab Memory\\par}";
}

void BM_RtfTabStops(benchmark::State& state) {
    const std::string rtf = RtfWithTabStops(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ui::win::ParseRtf(rtf).tabStops.size());
}
BENCHMARK(BM_RtfTabStops)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_SaveProject/min_time:3.000/real_time", "BM_CpSameBytes/min_time:3.000/real_time"},
                          {"BM_SaveProject/min_time:3.000/real_time", "BM_CpAndSyncSameBytes/min_time:3.000/real_time"},
                          {"BM_SaveProjectLines/min_time:3.000/real_time", "BM_CpSameBytes/min_time:3.000/real_time"},
                          {"BM_SaveProjectLines/min_time:3.000/real_time", "BM_CpAndSyncSameBytes/min_time:3.000/real_time"},
                          {"BM_CpAndSyncSameBytes/min_time:3.000/real_time", "BM_CpSameBytes/min_time:3.000/real_time"},
                          {"BM_OpenSpanList1GiB/real_time", "BM_OpenSpanList4000Lines/real_time"},
                          {"BM_RtfTabStops/60000/real_time", "BM_RtfTabStops/30000/real_time"}});
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}

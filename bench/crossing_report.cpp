// The calculation report of a project of 50 crossings with 20 structures each,
// written from the shipped template, beside the calculation of the same
// structures alone. The ratio printed at the end is the report's time over
// the calculation's, from the same run.
//
// Before the runs, the first report of a fresh process (which meets the
// template, the tables and the workbook library for the first time, and
// takes every page of its memory from the system) is set against the reports
// that follow it: the bench starts itself again in kFreshProcesses fresh
// processes, each of which writes kReportsPerProcess reports one after the
// other and prints the time of each. One report is a single sample of a
// few tens of milliseconds, which the machine's other work can lengthen by
// as much again, so like is set against like: the median of the first
// reports against the median of the reports that follow them, all of them
// single samples from the same processes.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_process.h"
#include "bench/bench_ratios.h"
#include "core/crossing.h"
#include "core/crossing_calc.h"
#include "core/localization.h"
#include "core/shared_captions.h"
#include "crossing/reports/reports.h"
#include "platform/base/services.h"

namespace {

namespace fs = std::filesystem;

class BenchServices : public core::ICrossingServices {
public:
    BenchServices() {
        core::TWireRecord w;
        w.Group = 1;
        w.Name = "AC 70/11";
        w.Diameter = 11.4;
        w.Area = 79.3;
        w.Weight = 0.276;
        w.Modulus = 8250;
        w.Expansion = 19.2e-6;
        catalogue.Add(w);
    }
    int CrossingIndex() const override { return 0; }
    core::TWireRecord& CurrentWire() override { return slot; }
    int HorizontalScale() const override { return 2000; }
    int VerticalScale() const override { return 200; }
    const core::TWiresList& WiresCatalogue() const override { return catalogue; }
    core::TWireRecord slot;
    core::TWiresList catalogue;
};

// Every box answered Yes, nothing opened: the benchmark runs unattended.
class YesDialogs : public plat::DialogService {
public:
    plat::MsgResult MessageBox(const plat::MessageBoxRequest&) override { return plat::MsgResult::Yes; }
};
class NoShell : public plat::ShellService {
public:
    bool Open(const std::string&) override { return true; }
};

void MakeProject(core::TProject& project) {
    project.Klimat.IceThickness = 10;
    project.Klimat.WindMax = 25;
    project.Klimat.WindIce = 12.5;
    project.Klimat.TempMin = -40;
    project.Klimat.TempMax = 40;
    project.Klimat.TempIce = -5;
    project.Klimat.TempIceWind = -5;
    project.Klimat.TempAverage = 0;
    for (int i = 0; i < 50; ++i) {
        auto c = std::make_unique<core::TIntersect>();
        c->Name = std::to_string(i + 1);
        c->WireMark = "AC 70/11";
        c->MaxStress = 13.5;
        c->MeanStress = 9;
        c->Mode = i % 2 ? core::TCrossingMode::cmNormalAndBreakdown : core::TCrossingMode::cmNormal;
        c->SpanNumber = 2;
        c->InsulatorLength = 1.2;
        c->GroundLeft = 100;
        c->GroundRight = 103;
        c->AttachLeft = 15;
        c->AttachRight = 14;
        c->CrossingSpan = 250;
        c->EquivalentSpan = 230;
        for (int j = 0; j < 20; ++j) {
            auto t = std::make_unique<core::TTower>();
            t->Name = "Object " + std::to_string(j + 1);
            t->Elevation = 90;
            t->RequiredClearance = 5;
            t->RequiredBreakdownClearance = j % 3 ? 4 : 0;
            t->AmbientTemp = j % 4 == 0 ? 40 : 15;
            t->Distance = 20 + 10 * j;
            c->Towers.Add(std::move(t));
        }
        project.Crossings.Add(std::move(c));
    }
}

struct Setup {
    Setup() {
        core::RegisterSharedCaptions();
        crossing::RegisterReportCaptions();
        plat::SetDialogService(std::make_unique<YesDialogs>());
        plat::SetShellService(std::make_unique<NoShell>());
        folder = fs::temp_directory_path() / ("kv_bench_report_" + std::to_string(::getpid()));
        fs::create_directories(folder / "Forms");
        fs::copy_file(fs::path(KV_SOURCE_DIR) / "crossing/templates/FormCross_en.xls", folder / "Forms/FormCross_en.xls",
                      fs::copy_options::overwrite_existing);
        MakeProject(project);
    }
    ~Setup() { fs::remove_all(folder); }
    fs::path folder;
    core::TProject project;
    BenchServices services;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_CalculationAlone(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        for (int i = 1; i <= s.project.Crossings.Count(); ++i)
            for (int j = 1; j <= s.project.Crossings.GetItem(i - 1).Towers.Count(); ++j)
                benchmark::DoNotOptimize(core::CalculateStructure(s.project, s.services, i, j));
    }
}
BENCHMARK(BM_CalculationAlone)->Unit(benchmark::kMillisecond);

void BM_CalculationReport(benchmark::State& state) {
    Setup& s = Shared();
    crossing::ReportContext context{s.project, s.services, s.folder.string() + "/"};
    context.settings = crossing::ReportSettings{0, 0};
    const std::string out = (s.folder / "report.xls").string();
    for (auto _ : state) {
        if (!crossing::WriteCalculationReport(context, out)) state.SkipWithError("the report was not written");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_CalculationReport)->Unit(benchmark::kMillisecond);

}  // namespace

// One report of this process to `name` in the bench folder, in milliseconds.
double ReportMs(const char* name) {
    Setup& s = Shared();
    crossing::ReportContext context{s.project, s.services, s.folder.string() + "/"};
    context.settings = crossing::ReportSettings{0, 0};
    const auto start = std::chrono::steady_clock::now();
    if (!crossing::WriteCalculationReport(context, (s.folder / name).string())) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kFreshProcesses = 15;
constexpr int kReportsPerProcess = 6;
constexpr const char* kChildSwitch = "--fresh-process-reports";

// In a fresh process: the reports one after the other, their times on one line.
int FreshProcessReports() {
    for (int i = 0; i < kReportsPerProcess; ++i) std::printf("%s%.3f", i ? " " : "", ReportMs("fresh.xls"));
    std::printf("\n");
    return 0;
}

using kvbench::Median;

// Runs this program again in a fresh process that writes its reports; false when it failed.
bool RunFreshProcess(std::vector<double>& firsts, std::vector<double>& following, std::vector<double>& ratios) {
    const std::vector<double> times = kvbench::RunSelfForTimes(kChildSwitch, kReportsPerProcess);
    if (times.empty()) return false;
    firsts.push_back(times.front());
    following.insert(following.end(), times.begin() + 1, times.end());
    ratios.push_back(times.front() / Median(std::vector<double>(times.begin() + 1, times.end())));
    return true;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0) return FreshProcessReports();
    benchmark::Initialize(&argc, argv);
    std::vector<double> firsts, following, ratios;
    for (int i = 0; i < kFreshProcesses; ++i)
        if (!RunFreshProcess(firsts, following, ratios)) {
            std::fprintf(stderr, "a fresh process did not write its reports\n");
            return 1;
        }
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_CalculationReport", "BM_CalculationAlone"}});
    const double first = Median(firsts), warm = Median(following);
    std::printf("fresh processes: %d; first report %.1f ms (%.1f to %.1f), a following report %.1f ms (%.1f to %.1f)\n",
                kFreshProcesses, first, *std::min_element(firsts.begin(), firsts.end()),
                *std::max_element(firsts.begin(), firsts.end()), warm,
                *std::min_element(following.begin(), following.end()),
                *std::max_element(following.begin(), following.end()));
    std::printf("ratio first report / following report (medians) = %.2f\n", first / warm);
    // The same within each process (its first report over the median of the reports after it): a process that
    // ran slow throughout counts like one that ran fast.
    std::printf("ratio first report / following reports of its process (median of %d, %.2f to %.2f) = %.2f\n",
                kFreshProcesses, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), Median(ratios));
    benchmark::Shutdown();
    return 0;
}

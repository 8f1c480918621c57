// The fatal paths, one situation a row, through the fatal probe (a console
// program whose reports go to stdout) run as a child process twice: once
// without starting the library (the reference) and once with it. Each row
// checks that the report appears as the rules decide and at most once, that
// the program ends with the status it has without the library, and that the
// report's first line names the place the probe's source marks for the row,
// as addr2line names the report's address.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "tracing/test_support/report_lines.h"

namespace {

using tracing::test::Lines;
using tracing::test::RaisingBlock;
using tracing::test::ReportLine;

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::uint64_t HexAfter(const std::string& out, const std::string& label) {
    const auto at = out.find("probe: " + label + " ");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + label.size() + 8), nullptr, 16);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A demangled name reduced to its last part: no parameters (the last
// balanced parentheses), no scope ("(anonymous namespace)::" included).
std::string ShortName(std::string function) {
    if (!function.empty() && function.back() == ')') {
        int depth = 0;
        for (std::size_t i = function.size(); i-- > 0;) {
            if (function[i] == ')') ++depth;
            if (function[i] == '(' && --depth == 0) {
                function = function.substr(0, i);
                break;
            }
        }
    }
    const auto scope = function.rfind("::");
    return scope == std::string::npos ? function : function.substr(scope + 2);
}

// The procedure of a report line reduced the same way (unit.class.procedure).
std::string ShortProcedure(const std::string& procedure) {
    const auto dot = procedure.rfind('.');
    return ShortName(dot == std::string::npos ? procedure : procedure.substr(dot + 1));
}

struct Place {
    std::string function, file;
    int line = 0;
};

// addr2line -f -C -i: the innermost function and line of a file address.
Place Addr2line(const std::string& file, std::uint64_t address) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(address));
    const auto lines = Lines(kvtest::RunProcess({"addr2line", "-f", "-C", "-i", "-e", file, hex}).out);
    Place place;
    if (lines.size() < 2) return place;
    place.function = ShortName(lines[0]);
    const auto colon = lines[1].rfind(':');
    place.file = BaseName(lines[1].substr(0, colon));
    place.line = colon == std::string::npos ? 0 : std::atoi(lines[1].c_str() + colon + 1);
    return place;
}

// The line of the source that carries "row: NAME" at its end.
int MarkedLine(const std::string& source, const std::string& row) {
    std::ifstream in(source);
    std::string text;
    const std::string marker = "// row: " + row;
    for (int n = 1; std::getline(in, text); ++n)
        if (text.size() >= marker.size() && text.compare(text.size() - marker.size(), marker.size(), marker) == 0)
            return n;
    return 0;
}

struct Row {
    const char* name;
    bool reported;
    int status;               // the exit status without the library
    const char* function;     // the first line's function (short name); "" for a run-time helper
    const char* message;      // a text the report carries
    int signal = 0;           // the signal whose saved context the report carries; 0 for none
};

class FatalPaths : public ::testing::TestWithParam<Row> {};

TEST_P(FatalPaths, ReportedOnceFromTheirOwnPlaceAndEndAsWithoutTheLibrary) {
    KV_REQUIRE_PROGRAM("addr2line");
    const Row& row = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer owns SIGSEGV, SIGBUS and SIGFPE, and UBSan stops the null store before it faults.
    if (row.signal == SIGSEGV || row.signal == SIGFPE) GTEST_SKIP() << "the sanitizers take this signal first";
#endif
    const auto bare = kvtest::RunProcess({TRACING_FATAL_PROBE, row.name, "bare"});
    const auto run = kvtest::RunProcess({TRACING_FATAL_PROBE, row.name});
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(bare.exitCode, row.status) << bare.err;
    EXPECT_EQ(run.exitCode, bare.exitCode);
    if (row.status == 0) {
        EXPECT_NE(run.out.find("probe: returned"), std::string::npos);
    }
    EXPECT_EQ(CountOf(run.out, "TelvanLog report"), row.reported ? 1 : 0);
    if (!row.reported) return;
    // The report's record carries the registers and the siginfo of a fatal signal.
    const auto contextAt = run.out.find("probe: context ");
    ASSERT_NE(contextAt, std::string::npos);
    const std::string context = run.out.substr(contextAt, run.out.find('\n', contextAt) - contextAt);
    std::uint64_t rip = 0, rsp = 0;
    int signal = 0;
    if (row.signal == 0) {
        EXPECT_EQ(context, "probe: context none");
    } else {
        ASSERT_EQ(std::sscanf(context.c_str(), "probe: context rip %lx rsp %lx signal %d", &rip, &rsp, &signal), 3)
            << context;
        EXPECT_EQ(signal, row.signal);
        EXPECT_NE(rsp, 0u);
    }
    EXPECT_NE(run.out.find(row.message), std::string::npos);
    const auto block = RaisingBlock(run.out);
    ASSERT_FALSE(block.empty());
    const ReportLine& first = block[0];
    const bool inLibrary = std::string(row.name) == "shared_library";
    const std::string module = inLibrary ? TRACING_FATAL_PROBE_LIB : TRACING_FATAL_PROBE;
    const std::uint64_t base = HexAfter(run.out, inLibrary ? "library base" : "base");
    ASSERT_NE(base, 0u);
    EXPECT_EQ(first.module, BaseName(module));
    // The report names its first line as addr2line names the same address ...
    const Place named = Addr2line(module, first.address - base);
    // A fault's first line is the instruction the signal interrupted.
    const std::string name = row.name;
    if (name == "null_write" || name == "division_by_zero") {
        EXPECT_EQ(first.address, rip);
    }
    EXPECT_EQ(ShortProcedure(first.procedure), named.function);
    EXPECT_EQ(BaseName(first.unit), named.file);
    EXPECT_EQ(first.line, named.line);
    // ... and that is the faulting or calling place of the row.
    const int marked = MarkedLine(inLibrary ? TRACING_FATAL_PROBE_LIB_SOURCE : TRACING_FATAL_PROBE_SOURCE, row.name);
    ASSERT_NE(marked, 0);
    const std::string source = BaseName(inLibrary ? TRACING_FATAL_PROBE_LIB_SOURCE : TRACING_FATAL_PROBE_SOURCE);
    if (row.function[0] == '\0') {
        // The call into the run time lies in an inline helper of the C++
        // library's headers (std::thread's destructor calls std::terminate
        // through one); the helper's caller is the marked place.
        EXPECT_NE(named.file, source);
        ASSERT_GE(block.size(), 2u);
        EXPECT_EQ(BaseName(block[1].unit), source);
        EXPECT_EQ(block[1].line, marked);
    } else {
        EXPECT_EQ(named.function, row.function);
        EXPECT_EQ(named.file, source);
        EXPECT_EQ(named.line, marked);
    }
    // Its callers follow, up to main; the handlers' own frames never appear.
    bool reachedMain = false;
    for (const ReportLine& line : block) {
        EXPECT_EQ(line.procedure.find("FaultHandler"), std::string::npos);
        EXPECT_EQ(line.procedure.find("LastChance"), std::string::npos);
        EXPECT_EQ(line.procedure.find("TerminateHandler"), std::string::npos);
        if (ShortProcedure(line.procedure) == "main") reachedMain = true;
    }
    if (std::string(row.name) != "thread_body") {
        EXPECT_TRUE(reachedMain);
    }
}

constexpr int kAbort = 128 + SIGABRT;
constexpr int kSegv = 128 + SIGSEGV;
constexpr int kFpe = 128 + SIGFPE;

INSTANTIATE_TEST_SUITE_P(
    Rows, FatalPaths,
    ::testing::Values(
        Row{"caught_by_value", false, 0, "", ""}, Row{"caught_by_base", false, 0, "", ""},
        Row{"caught_by_ellipsis", false, 0, "", ""}, Row{"rethrown", false, 0, "", ""},
        Row{"nested", false, 0, "", ""},
        Row{"noexcept_escape", true, kAbort, "NoexceptThrower", "escapes a noexcept function"},
        Row{"destructor_unwinding", true, kAbort, "~Bomb", "thrown by a destructor during unwinding"},
        Row{"thread_body", true, kAbort, "ThreadBody", "escapes a thread's body"},
        Row{"shared_library", true, kAbort, "FatalProbeLibraryThrow", "thrown inside the library"},
        Row{"null_write", true, kSegv, "NullWrite", "Write of address", SIGSEGV},
        Row{"division_by_zero", true, kFpe, "DivideByZero", "Division by zero", SIGFPE},
        Row{"abort", true, kAbort, "Aborter", "Abnormal program termination", SIGABRT},
        Row{"assert", true, kAbort, "Asserter", "Abnormal program termination", SIGABRT},
        Row{"raise_segv", true, kSegv, "Raiser", "signal 11", SIGSEGV},
        Row{"kill_segv", true, kSegv, "WaitForKill", "sent by process", SIGSEGV},
        Row{"terminate", true, kAbort, "Terminator", "terminate called without an active exception"},
        // The exception being handled is the one reported, from its raise.
        Row{"terminate_in_catch", true, kAbort, "Thrower", "Message: probe exception"},
        Row{"joinable_thread", true, kAbort, "", "terminate called without an active exception"},
        Row{"pure_virtual", true, kAbort, "Use", "terminate called without an active exception"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Each thread block of a report: its kind (raising, calling or running) and its rows' modules and
// procedures, in order.
struct ThreadRows {
    std::string header;
    std::vector<std::string> modules;
    std::vector<std::string> procedures;
};
std::vector<ThreadRows> ThreadBlocks(const std::string& out) {
    std::vector<ThreadRows> blocks;
    static const std::regex row(R"(^  [0-9A-F]{16} (\S*) \S* (.*) (\d+|\?)( \[exception\])?$)");
    for (const std::string& l : Lines(out)) {
        std::smatch m;
        if (l.rfind("Thread ", 0) == 0) {
            const bool raising = l.find("[raising]") != std::string::npos;
            const bool calling = l.find("[calling thread]") != std::string::npos;
            blocks.push_back({raising ? "raising" : calling ? "calling" : "running", {}, {}});
        } else if (!blocks.empty() && std::regex_match(l, m, row)) {
            blocks.back().modules.push_back(m[1].str());
            blocks.back().procedures.push_back(m[2].str());
        }
    }
    return blocks;
}

// A fault in one thread while others wait in the C library (a condition variable, a join, a pause): the
// report lists the same rows for every thread with the machine's debug files as without them (where the
// C library's own functions are named from its exports only), and each running thread's rows end in the
// C library, where the thread started.
TEST(FatalPathsThreads, EveryThreadKeepsItsRowsWithAndWithoutDebugFiles) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer owns SIGSEGV, and UBSan stops the probe's null stores before they fault.
    GTEST_SKIP() << "the sanitizers take the fault first";
#endif
    const auto withDebug = kvtest::RunProcess({TRACING_FATAL_PROBE, "thread_fault"});
    const auto without = kvtest::RunProcess({TRACING_FATAL_PROBE, "thread_fault", "nodebug"});
    SCOPED_TRACE(withDebug.out + "\n----\n" + without.out);
    EXPECT_EQ(withDebug.exitCode, kSegv);
    EXPECT_EQ(without.exitCode, kSegv);
    const auto a = ThreadBlocks(withDebug.out), b = ThreadBlocks(without.out);
    // The raising thread, the main thread and the three waiting ones, each of the four started threads
    // with the saved stack of the thread that created it.
    EXPECT_EQ(a.size(), 9u);
    ASSERT_EQ(a.size(), b.size());
    int running = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].header);
        EXPECT_EQ(a[i].header, b[i].header);
        EXPECT_EQ(a[i].modules, b[i].modules);
        ASSERT_FALSE(b[i].modules.empty());
        if (a[i].header == "calling") continue;
        ++running;
        EXPECT_EQ(b[i].modules.back(), "libc.so.6");
        // Without debug files a function the C library does not export is "??", the others by their
        // export.
        for (std::size_t r = 0; r < b[i].modules.size(); ++r)
            if (b[i].modules[r] == "libc.so.6") EXPECT_FALSE(b[i].procedures[r].empty()) << r;
    }
    EXPECT_EQ(running, 5);
}

}  // namespace

namespace {

// A report made where libdw cannot be loaded (here a library of its name that lacks its functions comes
// first on the library path) says so below its call stack, and still lists the C library's lines, named
// from its exports; also when no module has debug files, so that nothing asked for libdw before the report.
// Where libdw loads, no such line.
TEST(FatalPathsThreads, AReportSaysWhenLibdwCouldNotBeLoaded) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer owns SIGSEGV, and UBSan stops the probe's null stores before they fault.
    GTEST_SKIP() << "the sanitizers take the fault first";
#endif
    kvtest::TempDir dir;
    ASSERT_EQ(kvtest::RunProcess({"cp", KV_GOT_PROBE_PATH, dir.File(KV_LIBDW_SONAME)}).exitCode, 0);
    const std::string line = "Debug data: libdw could not be loaded (";
    for (const bool debugFiles : {true, false}) {
        SCOPED_TRACE(debugFiles ? "with debug files" : "without debug files");
        std::vector<std::string> command = {TRACING_FATAL_PROBE, "thread_fault"};
        if (!debugFiles) command.push_back("nodebug");
        const auto loaded = kvtest::RunProcess(command);
        EXPECT_EQ(loaded.out.find(line), std::string::npos) << loaded.out;
        kvtest::ProcessResult missing;
        {
            kvtest::ScopedEnv env({{"LD_LIBRARY_PATH", dir.Path().c_str()}});
            missing = kvtest::RunProcess(command);
        }
        EXPECT_EQ(missing.exitCode, kSegv);
        const auto at = missing.out.find(line);
        ASSERT_NE(at, std::string::npos) << missing.out;
        EXPECT_NE(missing.out.find(KV_LIBDW_SONAME, at), std::string::npos) << missing.out;
        // The line follows the call stack's rows.
        EXPECT_GT(at, missing.out.rfind("libc.so.6")) << missing.out;
        const auto a = ThreadBlocks(loaded.out), b = ThreadBlocks(missing.out);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].modules, b[i].modules) << i;
    }
}

}  // namespace

namespace {

// A fault inside a library's constructor, which dlopen runs holding the dynamic loader's lock: the report
// is made (in the faulting thread, which can take the lock again) and the program ends as it does without
// the library. A hang would be killed by the bound and fail the test.
TEST(FatalPathsThreads, AFaultWhileTheLoaderHoldsItsLockIsReportedWithoutHanging) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer owns SIGSEGV, and UBSan stops the probe's null stores before they fault.
    GTEST_SKIP() << "the sanitizers take the fault first";
#endif
    KV_REQUIRE_PROGRAM("timeout");
    const auto bare = kvtest::RunProcess({"timeout", "-s", "KILL", "60", TRACING_FATAL_PROBE, "constructor_fault", "bare"});
    const auto run = kvtest::RunProcess({"timeout", "-s", "KILL", "60", TRACING_FATAL_PROBE, "constructor_fault"});
    EXPECT_EQ(bare.exitCode, kSegv);
    EXPECT_EQ(run.exitCode, bare.exitCode) << run.out;
    EXPECT_EQ(CountOf(run.out, "TelvanLog report"), 1) << run.out;
    const auto block = RaisingBlock(run.out);
    ASSERT_FALSE(block.empty()) << run.out;
    EXPECT_EQ(ShortProcedure(block[0].procedure), "FaultWhileLoaded") << run.out;
}

}  // namespace

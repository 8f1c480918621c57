// The exception processing, through the pipeline probe (a console program
// whose reports go to stdout) run as a child process: the report's lines
// against addr2line, the filter table, the bug identifier against Python's
// CRC-16/XMODEM, the events in the raising thread, the stacks of eleven
// threads, internal errors under strace, restart and crash loop by the exit
// status, and the hang watchdog with a heartbeat served by the probe's main
// thread. Plus the pure parts in process: filters, output kinds, unit order.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/test_support/report_lines.h"
#include "tracing/test_support/thread_end.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/hooking/hooks.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/exports.h"
#include "tracing/pipeline/output_hook.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/pipeline/services.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/startup/tarvel_config.h"
#include "tracing/startup/unit_registry.h"
#include "tracing/threads/thread_hooks.h"

namespace {

using tracing::test::Lines;
using tracing::test::RaisingBlock;
using tracing::test::ReportLine;

using namespace std::chrono_literals;

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

kvtest::ProcessResult Probe(const std::string& scenario, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    auto result = kvtest::RunProcess({TRACING_PIPELINE_PROBE, scenario});
    for (const auto& [name, value] : env) unsetenv(name.c_str());
    return result;
}

// A copy of the probe in a folder of the test's own: its internal-error file
// lies beside the program, so tests that run at the same time and read or
// remove that file must not share one program.
std::string OwnProbe(const kvtest::TempDir& dir) {
    const std::string copy = dir.File("pipeline_probe");
    std::filesystem::copy_file(TRACING_PIPELINE_PROBE, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One call-stack line of the report: address, module, unit, procedure, line.
std::uint64_t ProbeBase(const std::string& out) {
    const auto at = out.find("probe: base ");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 12), nullptr, 16);
}

// A demangled name reduced to its last part: no parameters, clone suffixes or scope.
std::string ShortName(std::string function) {
    const auto clone = function.find(" [clone");
    if (clone != std::string::npos) function = function.substr(0, clone);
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
    int angle = 0;
    for (std::size_t i = function.size(); i-- > 1;) {
        if (function[i] == '>') ++angle;
        if (function[i] == '<') --angle;
        if (angle == 0 && function[i] == ':' && function[i - 1] == ':') return function.substr(i + 1);
    }
    return function;
}

// addr2line -f -C -i: the functions (innermost first, short names) and lines
// of a file address.
std::vector<std::pair<std::string, int>> Addr2line(const std::string& file, std::uint64_t address) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(address));
    const auto result = kvtest::RunProcess({"addr2line", "-f", "-C", "-i", "-e", file, hex});
    const auto lines = Lines(result.out);
    std::vector<std::pair<std::string, int>> chain;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const auto colon = lines[i + 1].rfind(':');
        chain.emplace_back(ShortName(lines[i]), colon == std::string::npos ? 0 : std::atoi(lines[i + 1].c_str() + colon + 1));
    }
    return chain;
}

std::string LastPart(const std::string& procedure) {
    const auto dot = procedure.rfind('.');
    return dot == std::string::npos ? procedure : procedure.substr(dot + 1);
}

// The message kept of an earlier exception never stands in for the one being reported; a custom text does.
TEST(Pipeline, AReportCarriesItsOwnExceptionsMessage) {
    using namespace tracing;
    TReportContext context;
    context.ExceptionClass = "EMemoryLeak";
    context.ExceptionMessage = "Memory Leak: Total size=72 - Count=3";
    SetLastExceptionMessage("Memory Overrun leak");
    AssignCustomErrorText("");
    TReportServices services;
    EXPECT_NE(services.BuildBugReport(context).find("Message: Memory Leak: Total size=72 - Count=3\r\n"),
              std::string::npos);
    AssignCustomErrorText("Please call the office");
    EXPECT_NE(services.BuildBugReport(context).find("Message: Please call the office\r\n"), std::string::npos);
    AssignCustomErrorText("");
    SetLastExceptionMessage("");
}

TEST(Pipeline, UnhandledExceptionIsReportedWithTheLinesAddr2lineGives) {
    KV_REQUIRE_PROGRAM("addr2line");
    const auto result = Probe("unhandled");
    // Reported at the raise; then std::terminate ends the program as it does without the library.
    EXPECT_EQ(result.exitCode, 128 + SIGABRT) << result.err;
    EXPECT_NE(result.err.find("terminate called after throwing an instance of 'plat::EConvertError'"),
              std::string::npos);
    EXPECT_EQ(CountOf(result.out, "TelvanLog report"), 1) << result.out;
    EXPECT_NE(result.out.find("An error has occurred during program execution.\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("Exception: EConvertError\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("Message: 'abc' is not a valid integer value\r\n"), std::string::npos);
    const std::uint64_t base = ProbeBase(result.out);
    ASSERT_NE(base, 0u) << result.out;
    // The probe's own functions (the run time's templates and lambdas are
    // named differently by the two, by their scope and clones).
    std::vector<std::string> order;
    for (const ReportLine& line : RaisingBlock(result.out)) {
        // Code the data block does not name (the C run time's start) keeps its line, without a line number.
        if (line.module != "tracing_pipeline_probe" || line.procedure.find_first_of("<(") != std::string::npos ||
            line.line == 0)
            continue;
        const auto chain = Addr2line(TRACING_PIPELINE_PROBE, line.address - base);
        ASSERT_FALSE(chain.empty());
        SCOPED_TRACE(line.procedure);
        EXPECT_EQ(LastPart(line.procedure), chain[0].first);
        EXPECT_EQ(line.line, chain[0].second);
        order.push_back(chain[0].first);
    }
    // The exception line, then its callers in order.
    ASSERT_GE(order.size(), 3u) << result.out;
    EXPECT_EQ(order[0], "ConvertLevel3");
    EXPECT_EQ(order[1], "ConvertLevel2");
    EXPECT_EQ(order[2], "ConvertLevel1");
}

TEST(Pipeline, FiltersDropPassOnOrRestart) {
    const auto dropped = Probe("filter_drop");
    EXPECT_NE(dropped.out.find("probe: result false"), std::string::npos) << dropped.out;
    EXPECT_EQ(CountOf(dropped.out, "TelvanLog report"), 0);
    const auto standard = Probe("filter_standard");
    EXPECT_NE(standard.out.find("probe: result true"), std::string::npos) << standard.out;
    EXPECT_EQ(CountOf(standard.out, "TelvanLog report"), 0);

    // After-action 2: a second instance starts with the same arguments in the
    // start-up folder, and the first ends with 1.
    kvtest::TempDir dir;
    const std::string marker = dir.Path() + "/marker";
    const auto first = Probe("filter_restart", {{"KV_PROBE_MARKER", marker}});
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(CountOf(first.out, "TelvanLog report"), 1);
    EXPECT_EQ(first.out.find("not ended"), std::string::npos);
    // The ended instance left no private folder behind.
    const std::string firstMarker = ReadFile(marker);
    const std::size_t temp = firstMarker.find("temp ");
    ASSERT_NE(temp, std::string::npos) << firstMarker;
    const std::string tempFolder = firstMarker.substr(temp + 5, firstMarker.find('\n', temp) - temp - 5);
    EXPECT_FALSE(tempFolder.empty());
    EXPECT_FALSE(std::filesystem::exists(tempFolder)) << tempFolder;
    std::string second;
    for (int i = 0; i < 100 && second.find("pid ") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        second = ReadFile(marker + ".second");
    }
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_NE(second.find(std::string("cwd ") + cwd + "\n"), std::string::npos) << second;
}

TEST(Pipeline, BugIdentifierIsTheChecksumOfTheLinesAndCountsDuplicates) {
    kvtest::TempDir dir;
    const auto result = Probe("bug_id_twice", {{"KV_PROBE_LOG_DIR", dir.Path()}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> ids;
    std::string text = "tracing_pipeline_probetracing_pipeline_probeEConvertError";
    int entriesOfFirst = 0;
    for (const std::string& line : Lines(result.out)) {
        if (line.rfind("Bug ID: ", 0) == 0) ids.push_back(line.substr(8));
        // level|thread|unit|class|procedure|line of the first report's stack.
        if (line.rfind("probe: entry ", 0) == 0 && ids.empty()) {
            std::vector<std::string> f;
            std::stringstream fields(line.substr(13));
            std::string part;
            while (std::getline(fields, part, '|')) f.push_back(part);
            f.resize(6);
            if (f[0] == "4") text += f[2] + f[3] + f[4] + f[5];
            ++entriesOfFirst;
        }
    }
    ASSERT_EQ(ids.size(), 2u) << result.out;
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_GT(entriesOfFirst, 3);
    const auto oracle = kvtest::RunProcess(
        {"/usr/bin/python3", "-c", "import binascii,sys; print('%04X' % binascii.crc_hqx(sys.argv[1].encode(), 0))",
         text});
    EXPECT_EQ(oracle.out, ids[0] + "\n") << text;
    // The log holds the report once, counted twice.
    const std::string log = ReadFile(dir.Path() + "/tracing_pipeline_probe.vnf");
    EXPECT_EQ(CountOf(log, "===== TelvanLog report "), 1) << log;
    EXPECT_NE(log.find("===== TelvanLog report " + ids[0] + " Count: 2\n"), std::string::npos) << log;
}

// The stand-in log holds the reports' texts: private to the user whatever the umask, both when a report
// is added and when a duplicate's count rewrites it, and also when an earlier run left it readable.
TEST(Pipeline, TheStandInLogIsPrivateWhateverTheUmask) {
    for (const bool readableBefore : {false, true}) {
        SCOPED_TRACE(readableBefore ? "an older readable log" : "a new log");
        kvtest::TempDir dir;
        const std::string log = dir.Path() + "/tracing_pipeline_probe.vnf";
        if (readableBefore) {
            std::ofstream(log) << "";
            ASSERT_EQ(chmod(log.c_str(), 0644), 0);
        }
        const mode_t saved = umask(0);
        const auto result = Probe("bug_id_twice", {{"KV_PROBE_LOG_DIR", dir.Path()}});
        umask(saved);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat st{};
        ASSERT_EQ(stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(CountOf(ReadFile(log), "===== TelvanLog report "), 1);
    }
}

TEST(Pipeline, EventsRunInTheRaisingThreadAndAClearedContinueFlagEndsProcessing) {
    const auto stopped = Probe("notify_stops");
    auto value = [&](const std::string& key) {
        const auto at = stopped.out.find("probe: " + key + " ");
        return at == std::string::npos ? std::string() : stopped.out.substr(at + key.size() + 8, stopped.out.find('\n', at) - at - key.size() - 8);
    };
    EXPECT_EQ(value("handler thread"), value("raising thread")) << stopped.out;
    EXPECT_NE(value("builder thread"), value("raising thread")) << stopped.out;
    EXPECT_NE(value("builder thread"), "0");
    // No dialog, console report, log or termination; the result is true.
    EXPECT_EQ(CountOf(stopped.out, "An error has occurred"), 0) << stopped.out;
    EXPECT_NE(stopped.out.find("probe: result true"), std::string::npos);
    EXPECT_EQ(stopped.exitCode, 0);

    // A handler that raises stops neither the others nor the processing.
    const auto raises = Probe("handler_raises");
    const auto component = raises.out.find("probe: component handler");
    const auto global = raises.out.find("probe: global handler");
    EXPECT_LT(component, global) << raises.out;
    EXPECT_NE(raises.out.find("probe: nested call ran"), std::string::npos);
    EXPECT_EQ(CountOf(raises.out, "TelvanLog report"), 1);
}

// The processing presets the dialogs' outcome, hands it to each dialog with the report text through the
// report context, and keeps what each returns: the second dialog starts from the first one's choices and
// text, the record points at the text in force, and the cleared send choice keeps the report from going out.
TEST(Pipeline, EachDialogStartsFromWhatTheOneBeforeReturned) {
    const auto run = Probe("two_dialogs");
    EXPECT_NE(run.out.find("probe: dialog 2 send 1 shown 0 beep 1 marks 0 record 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("probe: dialog 3 send 0 shown 1 beep 0 marks 1 record 1\n"), std::string::npos) << run.out;
    EXPECT_EQ(CountOf(run.out, "probe: dialog "), 2) << run.out;
    EXPECT_NE(run.out.find("probe: log marks 2 record 1\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("probe: sent"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("probe: result false"), std::string::npos) << run.out;
}

// The report is built with its lookups remembered (the assembler listing names a line for each of its
// instructions, mostly in one piece of the debug data), and the processes are read once: the report and the
// dialog's page get the same list, with this process in it.
TEST(Pipeline, TheReportAndTheDialogShareOneReadOfTheProcesses) {
    const auto run = Probe("process_list");
    EXPECT_NE(run.out.find("probe: report cache 1 processes with-self\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("probe: dialog processes with-self same 1\n"), std::string::npos) << run.out;
}

// What a dialog changed of the options comes back in its result, and the stage applies it to the working
// options: the next dialog, the steps question, the log and the delivery see it; the module's own options
// keep theirs.
TEST(Pipeline, TheDialogStagesApplyWhatEachDialogChanged) {
    const auto run = Probe("dialog_changes");
    const std::vector<std::string> expected = {
        "probe: dialog 3 sender '' steps '' flags 0000 screenshot 1\n",
        "probe: dialog 3 sender 'user@example.org' steps 'typed in the short dialog' flags 0123 screenshot 0\n",
        "probe: question sender 'user@example.org' steps 'typed in the short dialog' flags 0123 screenshot 0\n",
        "probe: log sender 'user@example.org' steps '1. open a file' flags 0123 screenshot 0 request 1\n",
        "probe: module sender ''\n",
    };
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const auto found = run.out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << run.out;
        if (found != std::string::npos) at = found + line.size();
    }
}

TEST(Pipeline, StacksOfAllThreadsAppearWithNameAndState) {
    const auto result = Probe("threads10");
    EXPECT_EQ(result.exitCode, 128 + SIGABRT);
    for (int i = 0; i < 10; ++i) {
        const std::regex block("Thread \\d+ \\(probe-worker-" + std::to_string(i) + ", sleeping\\):\r\n  [0-9A-F]{16} ");
        EXPECT_TRUE(std::regex_search(result.out, block)) << i << result.out;
    }
    // Each worker's block is followed by its creator's stack at the creation.
    EXPECT_EQ(CountOf(result.out, "[calling thread]"), 10);
    EXPECT_EQ(CountOf(result.out, "[raising]"), 1);
    // Only the raising thread has an exception line; where a stopped thread stood is an ordinary line.
    EXPECT_EQ(CountOf(result.out, "[exception]"), 1) << result.out;
}

// A library procedure known by its symbol only, entered by a direct call and waiting in a call of its
// own, is listed as a line-numbered one is: its active line, then its entry line (the target of the call),
// with nothing of its frame between them.
TEST(Pipeline, AProcedureKnownBySymbolOnlyIsListedAsItsActiveAndItsEntryLine) {
    const auto result = Probe("thread_joins");
    EXPECT_EQ(result.exitCode, 128 + SIGABRT) << result.out;
    const auto block = tracing::test::ThreadBlock(result.out, "(probe-joiner, ");
    ASSERT_FALSE(block.empty()) << result.out;
    int joins = 0, joinAt = -1;
    for (std::size_t i = 0; i < block.size(); ++i)
        if (block[i].procedure == "std::thread.join") {
            ++joins;
            joinAt = static_cast<int>(i);
        }
    ASSERT_GE(joinAt, 0) << result.out;
    if (block[static_cast<std::size_t>(joinAt)].line != 0) GTEST_SKIP() << "the C++ run time has line information here";
    EXPECT_EQ(joins, 2) << result.out;
    // The entry line right after the active line, and below it the probe's own caller.
    ASSERT_GE(joinAt, 1) << result.out;
    EXPECT_EQ(block[static_cast<std::size_t>(joinAt) - 1].procedure, "std::thread.join") << result.out;
    EXPECT_GT(block[static_cast<std::size_t>(joinAt) - 1].address, block[static_cast<std::size_t>(joinAt)].address)
        << result.out;
    ASSERT_LT(joinAt + 1, static_cast<int>(block.size())) << result.out;
    EXPECT_EQ(block[static_cast<std::size_t>(joinAt) + 1].module, "tracing_pipeline_probe") << result.out;
}

TEST(Pipeline, InternalErrorsLeaveAFileOnlyUnderATracer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the probe cannot run beneath strace";
#endif
    KV_REQUIRE_PROGRAM("strace");
    const kvtest::TempDir dir;
    const std::string probe = OwnProbe(dir);
    const std::string file = probe + ".log";
    const auto quiet = kvtest::RunProcess({probe, "internal_error"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "no file without a tracer";
    EXPECT_EQ(quiet.err, "");
    const auto traced = kvtest::RunProcess({"strace", "-f", "-o", "/dev/null", probe, "internal_error"});
    EXPECT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_NE(traced.err.find("[ERROR] - Section: 702 - Address: "), std::string::npos) << traced.err;
    const auto lines = Lines(ReadFile(file));
    const char* labels[] = {"Version   : ", "Date      : ", "OS        : ", "RAD       : ", "Dump      : ",
                            "Section   : ", "LastExcept: ", "Address   : ", "Exception : ", "Message   : ",
                            "Call Stack: "};
    ASSERT_GE(lines.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(lines[i].rfind(labels[i], 0), 0u) << lines[i];
    EXPECT_EQ(lines[5], "Section   : 702");
    EXPECT_EQ(lines[6], "LastExcept: EConvertError");
    EXPECT_EQ(lines[9], "Message   : report builder failed");
    std::remove(file.c_str());
}

TEST(Pipeline, AnInternalErrorAsksWhetherToMailItsFileAndNamesTheFileWhenTheMailFails) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the probe cannot run beneath strace";
#endif
    KV_REQUIRE_PROGRAM("strace");
    const kvtest::TempDir dir;
    const std::string probe = OwnProbe(dir);
    const std::string file = probe + ".log";
    const std::string question =
        "probe: box Probably internal bug|Error: 'report builder failed'\\r\\n\\r\\nThis is an internal TelvanLog "
        "bug.\\r\\nDo you want to send the bug information to TelvanLog author?|242014\n";
    const std::string mail = "probe: mail telvanlog-support@localhost|TelvanLog 6.1.0.5 critical bug.|" + file + "\n";
    const std::string information = "probe: box Information|The mail program could not be reached.\\r\\nPlease send "
                                    "the file \"" + file + "\" to telvanlog-support@localhost yourself.|242030\n";
    struct Case {
        const char* name;
        const char* answer;
        const char* mailResult;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"No", "7", "ok", question},
        {"Yes, mailed", "6", "ok", question + mail},
        {"Yes, the mail failed", "6", "fail", question + mail + information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file.c_str());
        kvtest::ScopedEnv env{{"KV_PROBE_ANSWER", c.answer}, {"KV_PROBE_MAIL", c.mailResult}};
        const auto quiet = kvtest::RunProcess({probe, "internal_error_question"});
        EXPECT_EQ(quiet.out.find("probe: box"), std::string::npos) << "asked without a tracer";
        const auto traced =
            kvtest::RunProcess({"strace", "-f", "-o", "/dev/null", probe, "internal_error_question"});
        EXPECT_EQ(traced.exitCode, 0) << traced.err;
        std::string said;
        for (const std::string& line : Lines(traced.out))
            if (line.rfind("probe: box", 0) == 0 || line.rfind("probe: mail", 0) == 0) said += line + "\n";
        EXPECT_EQ(said, c.expected);
        EXPECT_EQ(access(file.c_str(), F_OK), 0);
    }
    std::remove(file.c_str());
}

TEST(Pipeline, WarningsGoToTheDebugOutputInTheirFormat) {
    const auto silent = Probe("warning");
    EXPECT_EQ(silent.err, "");
    const auto shown = Probe("warning", {{"KV_TRACING_DEBUG_OUTPUT", "1"}});
    EXPECT_EQ(shown.err,
              "[WARNING] - Code: eeLogError - Address: 0000000000000000 - Message: \"The log \"x\" is locked\"\n");
}

TEST(Pipeline, ClipboardTakesOnlyNonEmptyText) {
    const auto result = Probe("clipboard");
    EXPECT_NE(result.out.find("probe: clipboard report text\nprobe: copies 1\n"), std::string::npos) << result.out;
}

TEST(Pipeline, WithoutADataBlockOrAfterShutDownNothingIsReported) {
    const auto plain = kvtest::RunProcess({TRACING_PIPELINE_PROBE_PLAIN, "unhandled"});
    EXPECT_NE(plain.out.find("probe: library inactive"), std::string::npos);
    EXPECT_EQ(CountOf(plain.out, "TelvanLog report"), 0);
    EXPECT_EQ(plain.exitCode, 128 + SIGABRT);
    EXPECT_NE(plain.err.find("terminate called after throwing an instance of 'plat::EConvertError'"), std::string::npos);
    const auto done = Probe("inactive_after_done");
    EXPECT_NE(done.out.find("probe: active no"), std::string::npos);
    EXPECT_EQ(CountOf(done.out, "TelvanLog report"), 0);
    EXPECT_EQ(done.exitCode, 128 + SIGABRT);
}

TEST(Pipeline, CrashLoopEndsTheProgramAtTheCount) {
    const auto result = Probe("crash_loop");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(CountOf(result.out, "TelvanLog report"), 3);
    EXPECT_EQ(result.out.find("probe: round 3"), std::string::npos);
}

TEST(Pipeline, UnitInitialisationFailureIsReportedOnce) {
    const auto result = Probe("unit_init_throws");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(CountOf(result.out, "TelvanLog report"), 1) << result.out;
    EXPECT_NE(result.out.find("Exception: EConvertError"), std::string::npos);
    EXPECT_NE(result.out.find("probe: units failed"), std::string::npos);
    EXPECT_EQ(result.out.find("after init"), std::string::npos);
}

TEST(Pipeline, LeakReportCallbacksReportAllLeaksAsOneException) {
    const auto result = Probe("leak_report");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Nothing added, nothing reported; then one report of the known leak only.
    const auto empty = result.out.find("probe: empty shown");
    ASSERT_NE(empty, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("TelvanLog report"), result.out.find("TelvanLog report", empty));
    EXPECT_EQ(CountOf(result.out, "TelvanLog report"), 1) << result.out;
    EXPECT_NE(result.out.find("Exception: EMemoryLeak\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("Message: Memory Leak: Total size=48 - Count=2\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" operator() "), std::string::npos) << "the allocating lambda is named";
    EXPECT_NE(result.out.find("probe: active no"), std::string::npos);
}

TEST(HangWatchdog, AHangIsReportedOnceWithTheSpinningFunction) {
    if (Sanitized()) GTEST_SKIP() << "timing under the sanitizers";
    KV_REQUIRE_PROGRAM("addr2line");
    kvtest::TempDir dir;
    const auto hang = Probe("hang", {{"KV_PROBE_LOG_DIR", dir.Path()}});
    EXPECT_EQ(hang.exitCode, 0) << hang.err;
    EXPECT_NE(hang.out.find("probe: done"), std::string::npos) << "the program goes on";
    const std::string log = ReadFile(dir.Path() + "/tracing_pipeline_probe.vnf");
    EXPECT_EQ(CountOf(log, "TelvanLog report\r\n"), 1) << log;
    EXPECT_NE(log.find("Exception: EFrozenApplication\r\n"), std::string::npos);
    EXPECT_NE(log.find("Message: The application seems to be frozen.\r\n"), std::string::npos);
    // The spinning function is on the main thread's stack, named as addr2line names it.
    const std::uint64_t base = ProbeBase(hang.out);
    bool spinning = false;
    for (const ReportLine& line : RaisingBlock(log)) {
        if (line.module != "tracing_pipeline_probe" || LastPart(line.procedure) != "SpinFor") continue;
        bool named = false;
        for (const auto& [function, number] : Addr2line(TRACING_PIPELINE_PROBE, line.address - base))
            named = named || function == "SpinFor";
        EXPECT_TRUE(named) << line.address;
        spinning = true;
    }
    EXPECT_TRUE(spinning) << log;
}

TEST(HangWatchdog, AShortStallIsNotReported) {
    if (Sanitized()) GTEST_SKIP() << "timing under the sanitizers";
    kvtest::TempDir quiet;
    const auto stall = Probe("stall", {{"KV_PROBE_LOG_DIR", quiet.Path()}});
    EXPECT_NE(stall.out.find("probe: done"), std::string::npos);
    EXPECT_EQ(ReadFile(quiet.Path() + "/tracing_pipeline_probe.vnf"), "");
}

TEST(HangWatchdog, TheGuiThreadWaitingInItsOwnReportIsNotAHang) {
    if (Sanitized()) GTEST_SKIP() << "timing under the sanitizers";
    kvtest::TempDir dir;
    const auto result = Probe("slow_processing", {{"KV_PROBE_LOG_DIR", dir.Path()}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("probe: done"), std::string::npos) << result.out;
    // The exception's report only: no EFrozenApplication for the wait in its processing.
    const std::string log = ReadFile(dir.Path() + "/tracing_pipeline_probe.vnf");
    EXPECT_EQ(CountOf(log, "TelvanLog report\r\n"), 1) << log;
    EXPECT_NE(log.find("Exception: EConvertError\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("EFrozenApplication"), std::string::npos) << log;
}

TEST(HangWatchdog, TheHangSwitchStartsAndStopsTheThread) {
    const auto result = Probe("watchdog_switch");
    EXPECT_NE(result.out.find("probe: threads 1 2 1"), std::string::npos) << result.out;
}

// --- in process ---

TEST(PipelineFilters, FirstActiveMatchingFilterByScopeAndAncestry) {
    tracing::TTelvanModuleOptions options;
    auto add = [&](bool active, const char* name, std::uint8_t scope) {
        tracing::TTelvanExceptionFilter f;
        f.Active = active;
        f.ExceptionClassName = name;
        f.ExceptionScope = scope;
        options.ExceptionFilters().Add(f);
    };
    add(false, "EAccessViolation", 0);  // 0: inactive
    add(true, "EConvertError", 1);      // 1: handled only
    add(true, "EExternal", 2);          // 2: unhandled only, an ancestor
    add(true, "Exception", 0);          // 3: the common ancestor
    struct Case {
        const std::type_info* type;
        bool handled;
        int expected;
    } cases[] = {
        {&typeid(plat::EAccessViolation), false, 2},
        {&typeid(plat::EAccessViolation), true, 3},
        {&typeid(plat::EConvertError), true, 1},
        {&typeid(plat::EConvertError), false, 3},
        // Names compare in upper case: std::exception is an "Exception".
        {&typeid(std::runtime_error), false, 3},
        {&typeid(int), false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracing::FindExceptionFilter(options, c.type, c.handled), c.expected) << c.type->name() << c.handled;
}

TEST(PipelineFilters, ConsoleProgramsReportOnTheConsoleAndWebProgramsWithTheirPage) {
    struct WebServices : tracing::TReportServices {
        bool IsWebProgram() override { return true; }
    };
    struct Case {
        const char* name;
        bool web, gui;
        int automatic, dialogOrConsole, page, other;
    };
    const std::vector<Case> cases = {
        {"console", false, false, 1, 1, 2, 0},
        {"GUI", false, true, 0, 0, 2, 0},
        // A CGI program is a console program: the automatic choice is the page, "dialog or console" the console.
        {"CGI", true, false, 2, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.web) tracing::SetReportServices(std::make_unique<WebServices>());
        tracing::TGuiServices gui;
        if (c.gui) gui.PumpOnce = [] { return true; };
        tracing::SetGuiServices(gui);
        EXPECT_EQ(tracing::ChooseOutputKind(0), c.automatic);
        EXPECT_EQ(tracing::ChooseOutputKind(1), c.dialogOrConsole);
        EXPECT_EQ(tracing::ChooseOutputKind(2), c.page);
        EXPECT_EQ(tracing::ChooseOutputKind(7), c.other);
        tracing::SetGuiServices({});
        tracing::SetReportServices(nullptr);
    }
}

TEST(OutputHook, EveryWriteToStandardOutputReachesTheObserverOnItsOwn) {
    tracing::HookingStart();
    ASSERT_TRUE(tracing::InstallStandardOutputHook());
    std::vector<std::string> seen;
    tracing::SetStandardOutputObserver([&](std::string_view bytes) { seen.emplace_back(bytes); });
    std::fflush(stdout);
    ASSERT_EQ(write(STDOUT_FILENO, "<p>direct</p>", 13), 13);
    // stdio's own writes pass the hook too (the detour sits in the C library itself).
    std::fputs("<p>through stdio</p>", stdout);
    std::fflush(stdout);
    ASSERT_EQ(write(STDERR_FILENO, "", 0), 0);  // another handle: not seen
    tracing::SetStandardOutputObserver({});
    std::fputs("\n", stdout);
    std::fflush(stdout);
    tracing::RemoveDetour(tracing::CLibraryWrite());
    tracing::HookingStop();
    EXPECT_EQ(seen, (std::vector<std::string>{"<p>direct</p>", "<p>through stdio</p>"}));
}

TEST(UnitRegistry, NamedUnitsFinaliseLastInTheirOrder) {
    tracing::TUnitRegistry registry;
    std::vector<std::string> done;
    for (const char* name : {"Leaks", "16", "Lib", "19", "17", "App"})
        registry.Add({name, [] {}, [&done, name] { done.push_back(name); }});
    // "18" is not present and is left out.
    registry.ReorderFinalization({"16", "19", "18", "17"});
    ASSERT_TRUE(registry.Initialize());
    EXPECT_FALSE(tracing::InsideUnitStartup());
    registry.Finalize();
    EXPECT_TRUE(tracing::InsideUnitShutdown());
    EXPECT_EQ(done, (std::vector<std::string>{"App", "Lib", "Leaks", "17", "19", "16"}));
    tracing::ResetUnitFlags();
}

TEST(TarvelConfiguration, DefaultsWithHangDetectionOn) {
    const auto tarvel = tracing::NamedConfiguration(tracing::kTarvelConfigurationName);
    ASSERT_NE(tarvel, nullptr);
    tracing::TTelvanModuleOptions defaults;
    defaults.SetDefaults();
    EXPECT_TRUE(tarvel->FreezeDetection());
    EXPECT_FALSE(defaults.FreezeDetection());
    EXPECT_EQ(tarvel->FreezeSeconds(), 60);
    // Everything else is the defaults': equal streams once the switch agrees.
    defaults.SetFreezeDetection(true);
    tracing::ByteWriter a, b;
    tarvel->SaveToStream(a);
    defaults.SaveToStream(b);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(tracing::NamedConfiguration("other"), nullptr);
}

}  // namespace

// --- a second module with its own copy of the library ---

namespace {

TEST(CrossModule, TheHostReportsTheModulesExceptionAndFiresItsExports) {
    const auto result = Probe("second_module");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(CountOf(result.out, "TelvanLog report"), 1) << result.out;
    // The exception line names the module's function from its own data block.
    EXPECT_NE(result.out.find("libtracing_second_module.so"), std::string::npos) << result.out;
    const std::regex line(R"(  [0-9A-F]{16} libtracing_second_module\.so \S+ SecondModuleRaise \d+ \[exception\])");
    EXPECT_TRUE(std::regex_search(result.out, line)) << result.out;
    // The module's own handlers ran first (through its export), then the host's.
    const auto module = result.out.find("probe: second module handler, with the exception");
    const auto host = result.out.find("probe: host handler");
    ASSERT_NE(module, std::string::npos) << result.out;
    ASSERT_NE(host, std::string::npos);
    EXPECT_LT(module, host);
    // The list event came back through the export.
    EXPECT_NE(result.out.find("Custom Information:\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("Module=second\r\n"), std::string::npos);
}

TEST(CrossModule, TheProgramExportsTheEntryPointsByName) {
    KV_REQUIRE_PROGRAM("nm");
    const auto nm = kvtest::RunProcess({"nm", "-D", "--defined-only", TRACING_PIPELINE_PROBE});
    for (const char* name : {"TelvanLog_ExceptionNotifyEvent", "TelvanLog_HandledExceptionNotifyEvent",
                             "TelvanLog_ExceptionActionNotifyEvent", "TelvanLog_ExceptionErrorNotifyEvent",
                             "TelvanLog_CustomDataRequestEventEx", "TelvanLog_AttachedFilesRequestEvent",
                             "TelvanLog_CustomWebFieldsRequestEvent", "TelvanLog_CustomButtonClickEvent",
                             "TelvanLog_ExceptionManager", "TelvanLog_LastVelderException",
                             "TelvanLog_CallExitThread", "TelvanLog_CallCreateThread", "TelvanLog_CallResumeThread",
                             "TelvanLog_PasswordRequestEventEx", "TelvanLog_PasswordRequestEvent"})
        EXPECT_NE(nm.out.find(std::string(" T ") + name + "\n"), std::string::npos) << name << nm.out;
}

TEST(CrossModule, ThreadsAnnouncedByAnotherModuleEnterTheRegistryWithStackBytesOfTheirOwn) {
    tracing::CreateThreadRegistry();
    auto registry = tracing::ThreadRegistry();
    ASSERT_TRUE(registry);
    // A live thread of "the other module", and what that module lends for the calls.
    std::atomic<pid_t> tid{0};
    std::atomic<bool> release{false};
    std::thread other([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uint64_t handle = static_cast<std::uint64_t>(other.native_handle());
    std::vector<std::uint8_t> lent = {1, 2, 3, 4, 5, 6, 7, 8};
    tracing::TTelvanThreadEntryData d{};
    d.ThreadId = static_cast<std::uint64_t>(tid.load());
    d.ThreadHandle = handle;
    d.CallerThreadId = static_cast<std::uint64_t>(syscall(SYS_gettid));
    d.Priority = -5;
    d.StartParameter = 0x1234;
    d.CallerStackSize = lent.size();
    d.CallerStack = reinterpret_cast<std::uint64_t>(lent.data());

    TelvanLog_CallCreateThread(&d);
    const int index = registry->IndexOfThreadId(tid);
    ASSERT_GE(index, 0);
    const tracing::TTelvanThreadEntry* e = registry->GetEntry(index);
    EXPECT_EQ(e->ThreadHandle, other.native_handle());
    EXPECT_EQ(e->Priority, -5);
    EXPECT_EQ(e->StartParameter, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(e->ForeignStack, 0);
    ASSERT_EQ(e->CallerStackSize, 8u);
    lent.assign(8, 0);  // the other module reuses its bytes: the registry's stay
    EXPECT_EQ(e->CallerStack[7], 8);

    // A resume: the entry of that handle takes the new data, marked as handed over.
    std::vector<std::uint8_t> again = {9, 9};
    d.StartParameter = 0x5678;
    d.CallerStackSize = again.size();
    d.CallerStack = reinterpret_cast<std::uint64_t>(again.data());
    const int count = registry->Count();
    TelvanLog_CallResumeThread(handle, &d);
    e = registry->GetEntry(registry->IndexOfThreadId(tid));
    EXPECT_EQ(e->StartParameter, reinterpret_cast<void*>(0x5678));
    EXPECT_EQ(e->ForeignStack, 1);
    ASSERT_EQ(e->CallerStackSize, 2u);
    EXPECT_EQ(e->CallerStack[1], 9);
    // Ignored for a handle nobody registered, and while this thread's own exception is processed.
    d.StartParameter = 0x9abc;
    TelvanLog_CallResumeThread(handle + 1, &d);
    tracing::CurrentThreadRecord().processingHere = 1;
    TelvanLog_CallResumeThread(handle, &d);
    tracing::CurrentThreadRecord().processingHere = 0;
    EXPECT_EQ(registry->Count(), count);
    EXPECT_EQ(registry->GetEntry(registry->IndexOfThreadId(tid))->StartParameter, reinterpret_cast<void*>(0x5678));

    // Once the thread has ended, the next announced creation purges its entry first.
    release = true;
    other.join();
    ASSERT_TRUE(tracing::test::WaitThreadGone(tid));
    d.ThreadId = 0;  // not started yet: such an entry stays
    TelvanLog_CallCreateThread(&d);
    EXPECT_EQ(registry->IndexOfThreadId(tid), -1);
    ASSERT_GT(registry->Count(), 0);
    EXPECT_EQ(registry->GetEntry(registry->Count() - 1)->StartParameter, reinterpret_cast<void*>(0x9abc));
    tracing::FreeThreadRegistry();
}

TEST(CrossModule, OnlyModulesWithACompatibleBlockReceiveEvents) {
    void* withBlock = dlopen(DEBUGINFO_PROBE_BLOCK, RTLD_NOW);
    void* without = dlopen(DEBUGINFO_PROBE_PLAIN, RTLD_NOW);
    ASSERT_NE(withBlock, nullptr);
    ASSERT_NE(without, nullptr);
    const void* a = dlsym(withBlock, "probe_c_entry");
    const void* b = dlsym(without, "probe_c_entry");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(tracing::EventModuleOfAddress(a), nullptr);
    EXPECT_EQ(tracing::EventModuleOfAddress(b), nullptr);
    // This program's own code is never sent to itself.
    EXPECT_EQ(tracing::EventModuleOfAddress(reinterpret_cast<const void*>(&CountOf)), nullptr);
    dlclose(withBlock);
    dlclose(without);
}

}  // namespace

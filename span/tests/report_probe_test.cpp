// Tarvel's bug reports for a real exception, in the report probe (a child process with the tracing library
// started from a data block of Tarvel's configuration and Tarvel's report and GUI services on the test
// harness, whose screen is a known two-colour picture): the short dialog's details link brings up the
// detailed dialog; the report mailed to a loopback relay (tools/peers/smtp_peer.py, aiosmtpd) carries the
// screenshot when "Attach a Screenshot" stayed ticked and none when it was cleared; the steps asked after the
// detailed dialog go into the report; a GUI thread that takes no call gives no picture and no dialog, and
// the report still goes. Python's email and zipfile modules and Pillow read the mail back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reporting/log/log_file.h"
#include "tools/testsupport/testsupport.h"

extern char** environ;

namespace {

// The loopback mail relay: its spool folder receives every message; it ends when its input closes.
class MailRelay {
public:
    // mode: the peer's mode (tools/peers/smtp_peer.py; "relay" takes every message).
    explicit MailRelay(const std::string& spool, const std::string& mode = "relay") : spool_(spool) {
        std::filesystem::create_directories(spool);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> argv = {KV_ORACLE_PYTHON, kvtest::SourceFile("tools/peers/smtp_peer.py"), "--spool",
                                         spool, "--mode", mode};
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        // "READY <port>" once it listens (at most 10 s).
        std::string line;
        char c = 0;
        while (pid_ > 0 && line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0 || read(out_, &c, 1) != 1) break;
            line += c;
        }
        if (line.rfind("READY ", 0) == 0) port_ = std::stoi(line.substr(6));
    }
    ~MailRelay() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(100000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (out_ >= 0) close(out_);
    }
    int Port() const { return port_; }
    std::vector<std::string> Messages() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(spool_))
            if (e.path().extension() == ".eml") files.push_back(e.path().string());
        return files;
    }

private:
    std::string spool_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int port_ = 0;
};

// What a reader of the mail finds: the attachments, the archive's files and their texts, and for the
// screenshot its format, size, the colours at two points and the number of pure red pixels (the frame).
std::string ReadMail(const std::string& file) {
    const auto r = kvtest::RunProcess(
        {KV_ORACLE_PYTHON, "-c",
         "import email, io, sys, zipfile\n"
         "from PIL import Image\n"
         "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
         "for part in m.walk():\n"
         "    if part.is_multipart(): continue\n"
         "    data = part.get_payload(decode=True) or b''\n"
         "    print('PART', part.get_filename() or '')\n"
         "    if data[:2] != b'PK': continue\n"
         "    z = zipfile.ZipFile(io.BytesIO(data))\n"
         "    for n in z.namelist():\n"
         "        print('FILE', n)\n"
         "        content = z.read(n)\n"
         "        if n.endswith('.png'):\n"
         "            im = Image.open(io.BytesIO(content))\n"
         "            im.load()\n"
         "            rgb = im.convert('RGB')\n"
         "            red = sum(1 for p in rgb.getdata() if p == (255, 0, 0))\n"
         "            print('PNG', im.format, im.size[0], im.size[1], rgb.getpixel((10, 700)),\n"
         "                  rgb.getpixel((1000, 700)), 'red', red)\n"
         "        else:\n"
         "            print(content.decode('utf-8', 'replace'))\n",
         file});
    return r.out + r.err;
}

class TarvelReports : public ::testing::Test {
protected:
    // One relay for the suite (starting one takes a while); each run reads the message it added.
    static void SetUpTestSuite() {
        if (!kvtest::PythonModuleAvailable("aiosmtpd")) return;
        spoolDir = new kvtest::TempDir;
        relay = new MailRelay(spoolDir->File("spool"));
    }
    static void TearDownTestSuite() {
        delete relay;
        delete spoolDir;
        relay = nullptr;
        spoolDir = nullptr;
    }
    void SetUp() override {
        KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
        KV_REQUIRE_PYTHON_MODULE("PIL");
        ASSERT_GT(relay->Port(), 0);
        for (const char* sub : {"config", "data", "tmp"}) std::filesystem::create_directories(dir.File(sub));
    }
    // Runs the probe's scenario; its output and the reading of the mails it sent (as many as expected) to
    // the suite's relay, or to another peer.
    std::pair<std::string, std::string> Run(const std::string& scenario, std::size_t mails = 1,
                                            const MailRelay* peer = nullptr, int exitCode = 0) {
        const auto before = relay->Messages();
        const std::string smtp = "127.0.0.1:" + std::to_string((peer ? peer : relay)->Port());
        const std::string config = dir.File("config"), data = dir.File("data"), tmp = dir.File("tmp"),
                          log = dir.File("log");
        kvtest::ScopedEnv env{{"TARVEL_TEST_SMTP", smtp.c_str()}, {"TARVEL_TEST_SMTP_SILENCE_MS", "100"},
                              {"TARVEL_TEST_SMTP_TIMEOUT_MS", "1500"},
                              {"XDG_CONFIG_HOME", config.c_str()}, {"XDG_DATA_HOME", data.c_str()},
                              {"TMPDIR", tmp.c_str()}, {"HOME", dir.Path().c_str()},
                              {"KV_PROBE_LOG_DIR", log.c_str()}};
        std::vector<std::string> command = launcher;
        command.insert(command.end(), {SPAN_REPORT_PROBE, scenario});
        const auto result = kvtest::RunProcess(command);
        EXPECT_EQ(result.exitCode, exitCode) << result.out << result.err;
        std::vector<std::string> added;
        for (const std::string& m : relay->Messages())
            if (std::find(before.begin(), before.end(), m) == before.end()) added.push_back(m);
        EXPECT_EQ(added.size(), mails) << result.out << result.err;
        // In the order the relay numbered them.
        std::sort(added.begin(), added.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        std::string read;
        for (const std::string& m : added) read += "MAIL\n" + ReadMail(m);
        return {result.out, read};
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    static inline kvtest::TempDir* spoolDir = nullptr;
    static inline MailRelay* relay = nullptr;
    kvtest::TempDir dir;
    // What runs the probe (its command comes after it): nothing, or a debugger.
    std::vector<std::string> launcher;
};

TEST_F(TarvelReports, TheDetailsLinkShowsTheDetailedDialogAndTheTickedScreenshotGoesWithTheReport) {
    struct Case {
        const char* scenario;
        bool attached;
    };
    for (const Case c : {Case{"details-shot", true}, Case{"details-noshot", false}}) {
        SCOPED_TRACE(c.scenario);
        const auto [out, mail] = Run(c.scenario);
        // The short dialog with its link first, then the detailed one (not a dialog that failed), whose
        // screenshot box the options' preset ticks.
        EXPECT_TRUE(Has(out, "probe: dialog Error occurred with details link")) << out;
        EXPECT_TRUE(Has(out, "probe: detailed dialog screenshot box ticked")) << out;
        EXPECT_TRUE(Has(out, "probe: processed")) << out;
        EXPECT_TRUE(Has(mail, "is not a valid span length")) << mail;
        EXPECT_TRUE(Has(mail, "ReadSpanLength")) << mail;
        EXPECT_EQ(Has(mail, "FILE Screenshot.png"), c.attached) << mail;
        if (c.attached) {
            // The program's window widened to its monitor: the whole 1024 x 768 screen, the two colours as
            // the screen shows them, and the focused edit framed in red: two rings round its 120 x 22 box,
            // (2 * 120 + 2 * 22 - 4) + (2 * 118 + 2 * 20 - 4) = 552 pixels, less any the pointer covers.
            const std::string picture = "PNG PNG 1024 768 (32, 96, 160) (192, 64, 16) red ";
            const auto at = mail.find(picture);
            ASSERT_NE(at, std::string::npos) << mail;
            const int red = std::atoi(mail.c_str() + at + picture.size());
            EXPECT_GT(red, 500);
            EXPECT_LE(red, 552);
        }
    }
}

TEST_F(TarvelReports, TheStepsAskedAfterTheDetailedDialogGoIntoTheMailedReport) {
    const auto [out, mail] = Run("steps");
    EXPECT_TRUE(Has(out, "probe: detailed dialog")) << out;
    EXPECT_TRUE(Has(out, "probe: steps dialog Request")) << out;
    EXPECT_TRUE(Has(mail, "Request")) << mail;
    EXPECT_TRUE(Has(mail, "typed 12 then Calculate")) << mail;
}

TEST_F(TarvelReports, AGuiThreadThatTakesNoCallGivesNoPictureAndTheReportStillGoes) {
    const auto [out, mail] = Run("hung");
    // The processing gave up on the GUI thread instead of waiting for it: the report went while that
    // thread was still blocked, with no dialog and no picture.
    EXPECT_TRUE(Has(out, "probe: report done while the GUI thread was blocked")) << out;
    EXPECT_FALSE(Has(out, "dialog")) << out;
    EXPECT_TRUE(Has(mail, "is not a valid span length")) << mail;
    EXPECT_TRUE(Has(mail, "FILE ")) << mail;
    EXPECT_FALSE(Has(mail, "Screenshot.png")) << mail;
}

TEST_F(TarvelReports, EachMailedReportIsItsOwnAlsoWhenTheLogWasTurnedOffBetweenThem) {
    const auto [out, mail] = Run("twice", 2);
    const auto second = mail.find("MAIL\n", 1);
    ASSERT_NE(second, std::string::npos) << mail;
    const std::string first = mail.substr(0, second), next = mail.substr(second);
    EXPECT_TRUE(Has(first, "'first 100 m' is not a valid span length")) << first;
    EXPECT_TRUE(Has(next, "'second 200 m' is not a valid span length")) << next;
    EXPECT_FALSE(Has(next, "first 100 m")) << next;
}

// The report of the probe's scenario "report": the text between its two lines.
std::string ReportOf(const std::string& out) {
    const std::string begin = "probe: report\n", end = "probe: end of report";
    const auto from = out.find(begin), to = out.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return "";
    return out.substr(from + begin.size(), to - from - begin.size());
}

std::uint64_t Hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

// The raising call that a report's assembler section marks, read back from the probe's file by objdump:
// the exception address (field 2.2) is the marked line and the first row of the call stack, an instruction
// starts there and it calls the named function. Fails the test otherwise.
void ExpectMarkedCallOf(const std::string& report, const std::string& callee, const std::string& caller) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(\n +2\.2 Address *: ([0-9A-F]{16})\r)"))) << report;
    const std::uint64_t exceptionAddress = Hex(m[1]);
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(\n([0-9A-F]{16})  ([^\r]*)<-- EXCEPTION\r)"))) << report;
    const std::uint64_t marked = Hex(m[1]);
    const std::string markedText = m[2];
    EXPECT_EQ(markedText.rfind("call", 0), 0u) << markedText;
    EXPECT_EQ(marked, exceptionAddress) << report;
    const auto stack = report.find("Call Stack Information:");
    ASSERT_NE(stack, std::string::npos) << report;
    const std::string rows = report.substr(stack);
    ASSERT_TRUE(std::regex_search(rows, m, std::regex(R"(\n\|([0-9A-F]{16})\|)"))) << rows;
    EXPECT_EQ(Hex(m[1]), exceptionAddress) << rows;
    // The probe's load address from the module table.
    const auto modules = report.find("Modules Information:");
    ASSERT_NE(modules, std::string::npos) << report;
    const std::string moduleTable = report.substr(modules);
    ASSERT_TRUE(std::regex_search(moduleTable, m, std::regex(R"(\n\|([0-9A-F]{16})\|span_report_probe *\|)"))) << moduleTable;
    const std::uint64_t base = Hex(m[1]);
    ASSERT_GT(marked, base);
    // Code of the raising procedure, with lines on both sides of the mark.
    const auto section = report.find("Assembler Information:");
    ASSERT_NE(section, std::string::npos);
    const std::string listing = report.substr(section, report.find("Registers:", section) - section);
    EXPECT_NE(listing.find(caller), std::string::npos) << listing;
    std::size_t lines = 0;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, std::regex("^[0-9A-F]{16}  "))) ++lines;
    EXPECT_GE(lines, 3u) << listing;

    char start[64], stop[64];
    std::snprintf(start, sizeof start, "--start-address=0x%llx", static_cast<unsigned long long>(marked - base));
    std::snprintf(stop, sizeof stop, "--stop-address=0x%llx", static_cast<unsigned long long>(marked - base + 32));
    const auto dump = kvtest::RunProcess({"objdump", "-d", "--no-show-raw-insn", start, stop, SPAN_REPORT_PROBE});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    std::vector<std::pair<std::uint64_t, std::string>> instructions;
    std::istringstream out(dump.out);
    for (std::string line; std::getline(out, line);) {
        std::smatch i;
        if (std::regex_search(line, i, std::regex(R"(^ *([0-9a-f]+):\s+(.*)$)")))
            instructions.emplace_back(std::stoull(i[1].str(), nullptr, 16), i[2].str());
    }
    ASSERT_GE(instructions.size(), 2u) << dump.out;
    EXPECT_EQ(instructions[0].first, marked - base) << dump.out;
    EXPECT_NE(instructions[0].second.find("call"), std::string::npos) << dump.out;
    EXPECT_NE(instructions[0].second.find("<" + callee + "@plt>"), std::string::npos) << dump.out;
}

// A throw's report, built by Tarvel's report services, lists the code where it was raised: the marked
// line is the program's call of the C++ run time's throw.
TEST_F(TarvelReports, AThrowsAssemblerSectionMarksTheCallThatRaised) {
    KV_REQUIRE_PROGRAM("objdump");
    const auto [out, mail] = Run("report");
    const std::string report = ReportOf(out);
    ASSERT_FALSE(report.empty()) << out;
    ExpectMarkedCallOf(report, "__cxa_throw", "ReadSpanLength");
}

// abort's report lists the program's call of abort, not the C library's code the signal came from (the
// saved registers' instruction pointer); the report reaches the relay before the process ends by the signal.
TEST_F(TarvelReports, AbortsAssemblerSectionMarksTheProgramsCall) {
    KV_REQUIRE_PROGRAM("objdump");
    const auto [out, mail] = Run("abort", 1, nullptr, 128 + SIGABRT);
    EXPECT_TRUE(Has(out, "probe: aborting")) << out;
    ExpectMarkedCallOf(mail, "abort", "GiveUp");
}

// The instruction line a report's assembler section marks, as the text shows it.
std::string MarkedLineOf(const std::string& report) {
    std::smatch m;
    if (!std::regex_search(report, m, std::regex(R"(\n([^\r\n]*<-- EXCEPTION)\r)"))) return "";
    return m[1];
}

// A marked line within the 100 columns a reader of the report and of the dialog's Assembler page sees.
void ExpectMarkWithin100Columns(const std::string& report) {
    const std::string line = MarkedLineOf(report);
    ASSERT_FALSE(line.empty()) << report;
    EXPECT_LE(line.size(), 100u) << line;  // the listing's text is ASCII
}

// An exception that escapes one of the program's actions reaches the library through the program's guard,
// which hands it over without the exception object (the library knows the last raise). The report states
// the raising call all the same, where the throw is followed by the procedure's clean-up and where it is
// the procedure's last instruction (the next byte is another procedure's first).
TEST_F(TarvelReports, TheProgramsHandOverStatesTheRaisingCall) {
    KV_REQUIRE_PROGRAM("objdump");
    const struct {
        const char* scenario;
        const char* caller;
    } cases[] = {{"action-throw", "ReadSpanLength"}, {"action-throw-at-end", "RejectSpan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto [out, mail] = Run(c.scenario);
        EXPECT_TRUE(Has(out, "probe: action returned")) << out;
        const std::string report = ReportOf(out);
        ASSERT_FALSE(report.empty()) << out;
        ExpectMarkedCallOf(report, "__cxa_throw", c.caller);
        ExpectMarkWithin100Columns(report);
    }
}

// The hand-over reports the exception the guard's catch caught, with that exception's own raise: not one a
// destructor threw and caught while the action's exception passed it, nor one another thread raised in the
// meantime (the report's exception thread is the guard's). An exception raised again on its way (`throw;`,
// or kept in its catch and raised again after it) is reported where it was first thrown, with the frames of
// that throw; one that another thread threw and kept is reported at this thread's call that raised it here.
TEST_F(TarvelReports, TheHandOverReportsTheExceptionTheGuardCaughtAtItsOwnRaise) {
    KV_REQUIRE_PROGRAM("objdump");
    const struct {
        const char* scenario;
        const char* callee;
        const char* caller;
        const char* callersCaller;  // the procedure of the exception thread's second row
    } cases[] = {
        {"action-destructor-catch", "__cxa_throw", "ReadSpanLength", "ReadSpansWithCleanup"},
        {"action-other-thread", "__cxa_throw", "ReadSpanLength", "ReadSpansWhileOthersRaise"},
        {"action-rethrow", "__cxa_throw", "ReadSpanLength", "LoadSpansAndRethrow"},
        {"action-rethrow-stored", "__cxa_throw", "ReadSpanLength", "LoadSpansAndRethrowLater"},
        {"action-rethrow-from-thread", "_ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE",
         "RethrowFromThread", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto [out, mail] = Run(c.scenario);
        EXPECT_TRUE(Has(out, "probe: action returned")) << out;
        const std::string report = ReportOf(out);
        ASSERT_FALSE(report.empty()) << out;
        EXPECT_TRUE(Has(report, "EConvertError")) << report;
        EXPECT_TRUE(Has(report, "'12,5 m' is not a valid span length")) << report;
        EXPECT_FALSE(Has(report, "span index 7")) << report;
        EXPECT_FALSE(Has(report, "the worker's own exception")) << report;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(probe: guard thread (\d+)\n)"))) << out;
        const auto block = report.find("|*Exception Thread: ID=" + m[1].str() + ";");
        ASSERT_NE(block, std::string::npos) << report;
        ExpectMarkedCallOf(report, c.callee, c.caller);
        if (c.callersCaller != nullptr) {
            // The rows after the first are the callers at that raise.
            std::string rows = report.substr(block);
            const std::regex row(R"(\n\|[0-9A-F]{16}\|[^|]*\|[^|]*\|[^|]*\|([^|]*)\|)");
            std::vector<std::string> procedures;
            for (std::sregex_iterator i(rows.begin(), rows.end(), row), end; i != end && procedures.size() < 2; ++i) {
                std::string name = (*i)[1];
                procedures.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
            }
            ASSERT_EQ(procedures.size(), 2u) << rows;
            EXPECT_EQ(procedures[0], c.caller) << rows;
            EXPECT_EQ(procedures[1], c.callersCaller) << rows;
        }
    }
}

std::string HexText(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

// gdb's command that lists the frames where the program stopped, one line each: "gdb frame", the address in
// hex, whether it is a physical frame ("True"; not one gdb adds for an inlined call or for a procedure that
// another one tail-called, which have no frame of their own on the stack) and the function's name.
const char* const kGdbFrames =
    "python exec(\"f = gdb.newest_frame()\\nwhile f is not None:\\n"
    "    print('gdb frame %x %s %s' % (f.pc(), f.type() == gdb.NORMAL_FRAME, f.name()))\\n"
    "    f = f.older()\")";

// The physical frames gdb listed at the fault, innermost first, up to main's: their addresses (the faulting
// one, then the callers' return addresses).
std::vector<std::uint64_t> GdbFramesAtTheFault(const std::string& gdbOut) {
    std::vector<std::uint64_t> frames;
    std::istringstream in(gdbOut);
    const std::regex frame(R"(^gdb frame ([0-9a-f]+) (True|False) (.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, frame) || m[2] != "True") continue;
        frames.push_back(std::stoull(m[1].str(), nullptr, 16));
        if (m[3] == "main") break;
    }
    return frames;
}

// A call through a function pointer that holds no code: null, or the address of data. The program runs
// under gdb, which stops it at the fault, says its frames and lets the program's own handler have the
// signal; in that same process the action's guard catches the fault as it catches any access violation,
// and the report has the faulting address in 2.2 (gdb's frame 0) and as the first row of a marked exception
// thread, the fetch in its message, and a row for each of gdb's callers' frames up to main, in gdb's order
// (a row is its call, which ends where gdb's frame address is).
TEST_F(TarvelReports, ACallWithoutCodeIsCaughtAndReportedWithGdbsFrames) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers take the fault first";
#endif
    KV_REQUIRE_PROGRAM("gdb");
    launcher = {"gdb", "-nx", "-batch", "-ex", "handle all nostop noprint pass", "-ex",
                "handle SIGSEGV stop print pass", "-ex", "run", "-ex", kGdbFrames, "-ex",
                "python print('gdb sp %x' % int(gdb.parse_and_eval('$sp')))", "-ex",
                "handle SIGSEGV nostop noprint pass", "-ex", "continue", "--args"};
    for (const char* fault : {"null-call", "data-call"}) {
        SCOPED_TRACE(fault);
        kvtest::ScopedEnv env{{"TARVEL_TEST_FAULT", fault}};
        const auto [out, mail] = Run("action-forced");
        EXPECT_TRUE(Has(out, "probe: action returned")) << out;
        const std::string report = ReportOf(out);
        ASSERT_FALSE(report.empty()) << out;
        const std::vector<std::uint64_t> frames = GdbFramesAtTheFault(out);
        ASSERT_GE(frames.size(), 4u) << out;
        if (std::string(fault) == "null-call") {
            EXPECT_EQ(frames[0], 0u) << out;
        }
        const std::string address = HexText(frames[0]);
        EXPECT_TRUE(Has(report, "2.2 Address       : " + address + "\r")) << report;
        EXPECT_TRUE(Has(report, "Execution of address " + address)) << report;
        const auto block = report.find("|*Exception Thread:");
        ASSERT_NE(block, std::string::npos) << report;
        const auto end = report.find("Thread: ID=", block + 20);
        const std::string rows = report.substr(block, end == std::string::npos ? std::string::npos : end - block);
        std::vector<std::uint64_t> listed;
        const std::regex row(R"(\n\|([0-9A-F]{16})\|)");
        for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it)
            listed.push_back(std::stoull((*it)[1].str(), nullptr, 16));
        ASSERT_FALSE(listed.empty()) << rows;
        EXPECT_EQ(listed[0], frames[0]) << rows;
        std::size_t next = 1;
        for (std::size_t i = 1; i < listed.size(); ++i)
            if (next < frames.size() && listed[i] < frames[next] && frames[next] - listed[i] <= 15) ++next;
        EXPECT_EQ(next, frames.size()) << "gdb's frame " << next << " has no row\n" << out;
        if (std::string(fault) == "data-call") ExpectMarkWithin100Columns(report);
        // The CPU page's stack column starts at gdb's stack pointer with the word there: the caller's return
        // address, gdb's frame 1, though nothing can be read at the faulting address.
        std::smatch sp;
        ASSERT_TRUE(std::regex_search(out, sp, std::regex(R"(gdb sp ([0-9a-f]+))"))) << out;
        const std::string stackColumn = "\r\n" + HexText(Hex(sp[1].str())) + ": " + HexText(frames[1]);
        EXPECT_TRUE(Has(report, stackColumn)) << stackColumn << "\n" << report;
    }
}

// The program's custom information and the steps to reproduce, as the report library lays out its extra
// sections: right after the general section's seven sections and before the call stack, the custom
// information first, each numbered 8 with its items 8.1, 8.2, their colons in one column and the rule
// under the caption as wide as the longest line in characters (the letters ø and Å take two bytes each);
// the steps are the ones typed into the steps dialog.
// The log keeps the report so, and its XML form, read by Python's xml.etree, holds every line of both.
TEST_F(TarvelReports, TheExtraSectionsFollowTheGeneralSectionNumberedAndKeptInTheXmlForm) {
    const auto [out, mail] = Run("sections");
    EXPECT_TRUE(Has(out, "probe: steps dialog Request")) << out;
    const std::string report = ReportOf(out);
    ASSERT_FALSE(report.empty()) << out;
    const std::string sections = "Custom Information:\r\n" + std::string(20, '-') +
                                 "\r\n  8.1 Build: 42\r\n  8.2 Site : Nørre Å\r\n\r\nRequest:\r\n" +
                                 std::string(31, '-') + "\r\n  8.1 : typed 12 then Calculate\r\n\r\n";
    const auto at = report.find(sections);
    ASSERT_NE(at, std::string::npos) << report;
    // Behind the general section's last section (the fields of sections 1 to 7 all come before), and the
    // call-stack table right after.
    const std::string general = report.substr(0, at);
    EXPECT_EQ(general.rfind("TelvanLog ", 0), 0u) << report;
    EXPECT_NE(general.find("\r\n  2.2 "), std::string::npos) << general;
    EXPECT_EQ(general.substr(general.size() - 4), "\r\n\r\n") << general;
    const std::string after = report.substr(at + sections.size());
    EXPECT_TRUE(std::regex_search(after, std::regex("^[^\r\n]+:\r\n-+\r\n\\|"))) << after.substr(0, 400);
    EXPECT_EQ(after.find("  8.1 "), std::string::npos) << "a section numbered 8 after the general part";

    // The log's copy and its XML form.
    std::string logFile;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("log")))
        if (e.path().extension() == ".vnf") logFile = e.path().string();
    ASSERT_FALSE(logFile.empty()) << out;
    reporting::TLogFile log(logFile, true);
    ASSERT_EQ(log.ReportCount(), 1);
    EXPECT_NE(log.Reports[0].find(sections), std::string::npos) << log.Reports[0];
    const std::string xml = dir.File("log.xml");
    log.SaveToXmlFile(xml);
    const kvtest::ProcessResult parsed = kvtest::RunOracle("report_xml.py", {xml});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    // The elements of the general part in document order: each group's attributes, then its lines'.
    std::vector<std::string> elements;
    std::istringstream lines(parsed.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/General[0]/") == std::string::npos) continue;
        elements.push_back(line.substr(line.rfind('/') + 1));
    }
    auto index = [&](const std::string& suffix) {
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].size() >= suffix.size() &&
                elements[i].compare(elements[i].size() - suffix.size(), suffix.size(), suffix) == 0)
                return static_cast<std::ptrdiff_t>(i);
        return std::ptrdiff_t{-1};
    };
    const std::ptrdiff_t custom = index(R"( ID="8" Label="Custom Information")");
    ASSERT_GE(custom, 0) << parsed.out;
    ASSERT_LT(static_cast<std::size_t>(custom + 4), elements.size()) << parsed.out;
    EXPECT_EQ(elements[custom + 1], R"(Line[0] ID="8.1" Label="Build" Value="42")");
    EXPECT_EQ(elements[custom + 2], R"(Line[1] ID="8.2" Label="Site" Value="Nørre Å")");
    EXPECT_NE(elements[custom + 3].find(R"( ID="8" Label="Request")"), std::string::npos) << parsed.out;
    EXPECT_EQ(elements[custom + 4], R"(Line[0] ID="8.1" Label="" Value="typed 12 then Calculate")");
    // The group before is the general section's last.
    std::ptrdiff_t previous = custom - 1;
    while (previous >= 0 && elements[previous].rfind("Group[", 0) != 0) --previous;
    ASSERT_GE(previous, 0) << parsed.out;
    EXPECT_TRUE(std::regex_search(elements[previous], std::regex(R"( ID="[1-7]" Label=")"))) << elements[previous];
}

// A report's date as a moment (seconds since 1970, UTC), from its text and its zone.
std::int64_t MomentOf(const std::smatch& date) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::tm tm{};
    tm.tm_mday = std::stoi(date[2]);
    tm.tm_mon = static_cast<int>(months.find(date[3].str()) / 3);
    tm.tm_year = std::stoi(date[4]) - 1900;
    tm.tm_hour = std::stoi(date[5]);
    tm.tm_min = std::stoi(date[6]);
    tm.tm_sec = std::stoi(date[7]);
    const std::string zone = date[8];
    const int east = (zone[0] == '-' ? -1 : 1) * (std::stoi(zone.substr(1, 2)) * 60 + std::stoi(zone.substr(3, 2)));
    return static_cast<std::int64_t>(timegm(&tm)) - east * 60;
}

// Every date of a report carries the zone's own offset, with its minutes, and names the moment its clock
// shows: the program was built before it started, and started before the exception (within the minute
// of the run). The zones are POSIX texts (the offset west of UTC).
TEST_F(TarvelReports, ReportDatesCarryTheZonesOwnOffset) {
    const struct {
        const char* tz;
        const char* zone;
    } cases[] = {
        {"<+0545>-5:45", "+0545"}, {"<+0530>-5:30", "+0530"}, {"<+0515>-5:15", "+0515"},
        {"<-0330>3:30", "-0330"},  {"<-0930>9:30", "-0930"},  {"<+0300>-3", "+0300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        kvtest::ScopedEnv env{{"TZ", c.tz}};
        const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        const auto [out, mail] = Run("report");
        const std::string report = ReportOf(out);
        const std::regex date(
            R"(\n +\d+\.\d+ ([A-Za-z ]+?) *: (?:Sun|Mon|Tue|Wed|Thu|Fri|Sat), (\d{1,2}) ([A-Z][a-z]{2}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) ([+-]\d{4})\r)");
        std::map<std::string, std::int64_t> moments;
        for (auto it = std::sregex_iterator(report.begin(), report.end(), date); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[8].str(), c.zone) << (*it)[0].str();
            moments[(*it)[1].str()] = MomentOf(*it);
        }
        ASSERT_EQ(moments.count("Start Date"), 1u) << report;
        ASSERT_EQ(moments.count("Date"), 1u) << report;
        ASSERT_EQ(moments.count("Compilation Date"), 1u) << report;
        EXPECT_LE(moments["Compilation Date"], moments["Start Date"]);
        EXPECT_LE(moments["Start Date"], moments["Date"]);
        EXPECT_GE(moments["Start Date"], before - 1);
        EXPECT_LE(moments["Date"], static_cast<std::int64_t>(std::time(nullptr)) + 1);
    }
}

// A mail relay that accepts the connection and never answers: the send-progress window is up while the
// mail client waits, and the failure comes as the library's "Error." message box while it is shown; the
// window is gone when the report is done.
TEST_F(TarvelReports, AnUnansweredMailShowsTheProgressWindowAndThenTheFailure) {
    kvtest::TempDir peerDir;
    MailRelay silent(peerDir.File("spool"), "silent");
    ASSERT_GT(silent.Port(), 0);
    const auto [out, mail] = Run("unanswered", 0, &silent);
    EXPECT_TRUE(Has(out, "probe: box \"Error.\" [SMTP] Socket timeout. (progress window visible \"Send.\" status "
                         "\"Message 1/1: Connecting with server...\")"))
        << out;
    EXPECT_TRUE(Has(out, "probe: after the report: progress window gone")) << out;
}

}  // namespace

// The screen picture of the dialog services as the exception processing asks for it: taken only when the
// options attach screenshots, not asked of a GUI thread that the hang watchdog is reporting, written as PNG
// to the report files' screenshot name (a stale file there removed when there is no picture), and released.
// The picture's own content and the PNG encoding are the screenshot's and the encoder's tests. The detailed
// dialog's Processes page from the live process list. The exception dialog starting from the report context
// and answering with its own outcome.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/base/files.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/host.h"
#include "platform/win/test_support/harness.h"
#include "reporting/artefacts/report_files.h"
#include "reporting/dialogs/dialog_process.h"
#include "reporting/dialogs/dialog_services.h"
#include "reporting/report/live_input.h"
#include "reporting/screenshot/screenshot.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/modules/processes.h"
#include "tracing/options/byte_stream.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/record.h"

namespace {

using namespace ui::win;
namespace sf = tracing::send_flags;

class GreyHost : public ui::NullHost {
public:
    bool GrabScreen(const gdi::RECT& r, gdi::Surface& out) override {
        ++grabs;
        out = gdi::Surface(r.right - r.left, r.bottom - r.top);
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) out.Row(y)[x] = 0x808080;
        return true;
    }
    int grabs = 0;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class DialogServicesScreenshot : public ::testing::Test {
public:
    DialogServicesScreenshot() : harness(MakeHost()) {
        host->SetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 570}, true}});
        top = CreateWindowEx(0, "#32770", "main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 60, 300, 200, 0);
        harness.Drain();
        tracing::TGuiServices gui;
        gui.GuiThreadId = self;
        tracing::SetGuiServices(gui);
        options.SetSendFlags(sf::kScreenshot);
        context.Options = &options;
        context.Record = &record;
        record.ExceptionThreadId = static_cast<std::uint64_t>(self);
    }
    ~DialogServicesScreenshot() override {
        auto& s = tracing::ProcessingState();
        s.processing = false;
        s.raisingThreadId = 0;
        services.ReleaseScreenshot();
        tracing::SetGuiServices({});
    }
    std::unique_ptr<ui::Host> MakeHost() {
        auto h = std::make_unique<GreyHost>();
        host = h.get();
        return h;
    }
    std::string ShotPath() const { return reporting::TReportFiles(options).GetScreenshotFileName(); }
    // A dialog program that keeps the request it is sent and ends without an answer.
    void UseRequestKeepingDialogProgram() {
        const std::string program = dir.File("dialog");
        plat::WriteFileText(program, "#!/usr/bin/python3\n"
                                       "import os, struct\n"
                                       "def read(n):\n"
                                       "    data = b''\n"
                                       "    while len(data) < n:\n"
                                       "        more = os.read(3, n - len(data))\n"
                                       "        if not more: break\n"
                                       "        data += more\n"
                                       "    return data\n"
                                       "head = read(5)\n"
                                       "open('" + dir.File("request") +
                                           "', 'wb').write(read(struct.unpack('<I', head[1:])[0]))\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        services.SetDialogProgram(program);
    }
    std::optional<reporting::dialogs::TDialogRequest> KeptRequest() {
        const std::string body = ReadBytes(dir.File("request"));
        if (body.empty()) return std::nullopt;
        return reporting::dialogs::DecodeDialogRequest(std::vector<std::uint8_t>(body.begin(), body.end()));
    }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"TMPDIR", dir.Path().c_str()}};
    GreyHost* host = nullptr;
    ui::test::Harness harness;
    HWND top = 0;
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    tracing::TTelvanModuleOptions options;
    tracing::TTelvanExceptionRecord record;
    tracing::TReportContext context;
    reporting::dialogs::TDialogReportServices services;
};

TEST_F(DialogServicesScreenshot, TakenWhenTheOptionsAttachOneWrittenAsPngAndReleased) {
    // Without the send flag: no picture is taken.
    options.SetSendFlags(0);
    services.CaptureScreenshot(context);
    EXPECT_EQ(host->grabs, 0);
    EXPECT_EQ(reporting::CapturedScreenshot(), nullptr);

    options.SetSendFlags(sf::kScreenshot);
    services.CaptureScreenshot(context);
    ASSERT_NE(reporting::CapturedScreenshot(), nullptr);
    EXPECT_EQ(reporting::CapturedScreenshot()->Width, 800);  // the window widened to its monitor
    EXPECT_EQ(reporting::CapturedScreenshot()->Height, 600);
    const std::string path = ShotPath();
    ASSERT_FALSE(path.empty());
    services.SaveScreenshot(context);
    EXPECT_EQ(ReadBytes(path).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    services.ReleaseScreenshot();
    EXPECT_EQ(reporting::CapturedScreenshot(), nullptr);

    // No picture now: the file of the earlier report does not stay to be attached to this one.
    services.SaveScreenshot(context);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DialogServicesScreenshot, TheHangWatchdogsReportDoesNotAskTheGuiThread) {
    // The GUI thread is the exception's thread, and another thread (the watchdog) waits in the processing.
    auto& s = tracing::ProcessingState();
    s.processing = true;
    s.raisingThreadId = self + 1;
    services.CaptureScreenshot(context);
    EXPECT_EQ(host->grabs, 0);
    EXPECT_EQ(reporting::CapturedScreenshot(), nullptr);
    // The GUI thread raised and waits itself: the picture is taken there.
    s.raisingThreadId = self;
    services.CaptureScreenshot(context);
    EXPECT_EQ(host->grabs, 1);
    EXPECT_NE(reporting::CapturedScreenshot(), nullptr);
}

}  // namespace

// The detailed dialog's Processes page lists the processes as the report reads them, also when nothing made
// the library's process-wide list (the programs never do) and also for the hang watchdog's report.
TEST(DialogServicesPages, TheProcessesPageListsTheRunningProcesses) {
    tracing::FreeProcessesList();
    ASSERT_EQ(tracing::ProcessesList(), nullptr);
    tracing::TTelvanModuleOptions options;
    options.SetLogFlags(tracing::log_flags::kModulesAndProcesses);
    tracing::TTelvanExceptionRecord record;
    tracing::TReportContext context;
    context.Options = &options;
    context.Record = &record;
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "hang" : "exception");
        auto& s = tracing::ProcessingState();
        s.processing = hang;
        s.raisingThreadId = hang ? static_cast<pid_t>(syscall(SYS_gettid)) + 1 : 0;
        const auto pages = reporting::dialogs::LiveDetailedPages(context);
        s.processing = false;
        s.raisingThreadId = 0;
        bool ownRow = false, parentRow = false;
        for (const auto& row : pages.processes) {
            ASSERT_FALSE(row.cells.empty());
            if (row.cells[0] == self) {
                ownRow = true;
                // The program file of this test, as /proc names it.
                EXPECT_EQ(row.cells[1], std::filesystem::read_symlink("/proc/self/exe").filename().string());
            }
            parentRow = parentRow || row.cells[0] == parent;
        }
        EXPECT_TRUE(ownRow);
        EXPECT_TRUE(parentRow);
    }
    // Without the option the page stays empty.
    options.SetLogFlags(0);
    EXPECT_TRUE(reporting::dialogs::LiveDetailedPages(context).processes.empty());
}

// The processes the processing read for a report are the ones its text and the dialog's page list: neither
// reads the machine's processes again (each read opens every process's files), so the page shows what the
// report says. A hand-made process folder makes a list no real read could give.
TEST(DialogServicesPages, TheReportAndThePageListTheProcessesTheProcessingRead) {
    kvtest::TempDir proc;
    ASSERT_EQ(mkdir(proc.File("4242").c_str(), 0755), 0);
    std::string stat = "4242 (hand made) S 1";
    for (int field = 5; field <= 44; ++field) stat += field == 20 ? " 7" : " 0";
    plat::WriteFileText(proc.File("4242") + "/stat", stat + "\n");
    tracing::TTelvanProcessesList read;
    tracing::RefreshProcessesList(read, proc.Path());
    ASSERT_EQ(read.Count(), 1);

    tracing::TTelvanModuleOptions options;
    options.SetLogFlags(tracing::log_flags::kModulesAndProcesses);
    tracing::TTelvanExceptionRecord record;
    tracing::TReportContext context;
    context.Options = &options;
    context.Record = &record;
    context.Processes = &read;

    const auto pages = reporting::dialogs::LiveDetailedPages(context);
    ASSERT_EQ(pages.processes.size(), 1u);
    ASSERT_GE(pages.processes[0].cells.size(), 2u);
    EXPECT_EQ(pages.processes[0].cells[0], "4242");
    EXPECT_EQ(pages.processes[0].cells[1], "hand made");

    reporting::TReportInput input;
    reporting::FillLiveReportInput(context, 0, input);
    ASSERT_EQ(input.Processes.size(), 1u);
    EXPECT_EQ(input.Processes[0].Id, 4242u);
    EXPECT_EQ(input.Processes[0].FileName, "hand made");
    EXPECT_EQ(input.Processes[0].Threads, 7u);
}

// The hang watchdog's report has no screenshot (nobody can picture the hung GUI thread): the dialog program
// that shows its dialog gets options that attach none, so its detailed dialog offers no "Attach a Screenshot".
TEST_F(DialogServicesScreenshot, TheHangDialogOffersNoScreenshot) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    UseRequestKeepingDialogProgram();
    options.SetSendFlags(sf::kScreenshot);
    auto& s = tracing::ProcessingState();
    s.processing = true;
    s.raisingThreadId = self + 1;  // the watchdog reports the GUI thread
    services.ShowExceptionDialog(context, false);
    const auto request = KeptRequest();
    ASSERT_TRUE(request);
    tracing::TTelvanModuleOptions shown;
    tracing::SetDataVersionInForce(request->dataVersion);
    tracing::ByteReader reader(request->options);
    shown.BeginOptionsUpdate();
    shown.LoadFromStream(reader);
    EXPECT_EQ(shown.SendFlags() & sf::kScreenshot, 0);
}

// The dialog starts from the outcome and report text the processing hands over in the report context, and its
// answer comes back as the services' result: the processing's own outcome is not written behind its back.
// Here the dialog program ends without an answer, which counts as a dialog that did not come up.
TEST_F(DialogServicesScreenshot, TheDialogStartsFromTheContextsOutcomeAndReturnsItsOwn) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    UseRequestKeepingDialogProgram();
    tracing::TDialogOutcome preset;
    preset.RequestedKind = tracing::dkMsStyle;
    preset.SendReport = true;
    preset.DialogShownOnce = true;
    const std::string text = "General\r\n  3.3 Email       : old@x.y\r\n";
    context.Outcome = &preset;
    context.ReportText = &text;
    context.Duplicate = true;
    auto& s = tracing::ProcessingState();
    s.processing = true;
    s.raisingThreadId = self + 1;
    const auto result = services.ShowExceptionDialog(context, false);
    const auto request = KeptRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->outcome.RequestedKind, tracing::dkMsStyle);
    EXPECT_TRUE(request->outcome.SendReport);
    EXPECT_TRUE(request->outcome.DialogShownOnce);
    EXPECT_TRUE(request->duplicate);
    EXPECT_EQ(request->reportText, text);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Outcome.DialogFailed);
    EXPECT_EQ(result->Outcome.RequestedKind, tracing::dkNone);
    EXPECT_TRUE(result->Outcome.SendReport);
    EXPECT_EQ(result->ReportText, text);
    // The processing's record is left to the processing.
    EXPECT_EQ(preset.RequestedKind, tracing::dkMsStyle);
    EXPECT_FALSE(preset.DialogFailed);
}

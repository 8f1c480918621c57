// The dialogs in a process of their own: the request and answer survive their encoding and every damaged
// form of them is refused; a stand-in dialog program running the library's own side on the test harness
// shows the short dialog, fires the custom button and before-termination events back into this process,
// and its user's choices (send, restart, the typed address and steps) land in the outcome, the options and
// the report texts; a program that ends without an answer, or none at all, changes nothing.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "reporting/dialogs/dialog_process.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/options/byte_stream.h"
#include "tracing/options/module_options.h"

namespace {

using namespace reporting::dialogs;

const std::string kReport = "General\r\n  3.2 Computer Name : box\r\n  3.3 Email       : old@x.y\r\n  3.4 Date : d\r\n";

TDialogRequest SampleRequest() {
    TDialogRequest q;
    q.dialog = TProcessDialog::ReproduceSteps;
    q.beep = true;
    q.guiProgram = false;
    q.dataVersion = 6105;
    q.options = {1, 2, 3, 0, 255};
    q.errorMessage = "Access violation at address 0000000000401000.";
    q.duplicate = true;
    q.exceptionsProcessed = 7;
    q.reportText = kReport;
    q.userMailAddress = "a@b.c";
    q.pages.generalText = "general";
    q.pages.assemblerText = "asm";
    q.pages.cpuText = "cpu";
    TDetailedListRow group;
    group.caption = "Main thread";
    group.isGroup = true;
    group.colourCode = 2;
    TDetailedListRow row;
    row.cells = {"0000000000401000", "tarvel", "", "main.cc"};
    row.imageIndex = 4;
    q.pages.callStack = {group, row};
    q.pages.modules = {row};
    q.outcome.RequestedKind = tracing::dkDetailed;
    q.outcome.SendReport = true;
    q.outcome.DialogShownOnce = true;
    q.boxCaption = "Information.";
    q.boxText = "The message was sent successfully.";
    q.boxIcon = plat::MsgIcon::Information;
    return q;
}

TEST(DialogProcessMessages, RequestAndAnswerSurviveTheirEncodingAndEveryCutIsRefused) {
    const TDialogRequest q = SampleRequest();
    const std::vector<std::uint8_t> bytes = EncodeDialogRequest(q);
    const TDialogRequest back = DecodeDialogRequest(bytes);
    EXPECT_EQ(EncodeDialogRequest(back), bytes);
    EXPECT_EQ(back.dialog, TProcessDialog::ReproduceSteps);
    EXPECT_EQ(back.exceptionsProcessed, 7);
    EXPECT_EQ(back.reportText, kReport);
    ASSERT_EQ(back.pages.callStack.size(), 2u);
    EXPECT_EQ(back.pages.callStack[0].caption, "Main thread");
    EXPECT_TRUE(back.pages.callStack[0].isGroup);
    EXPECT_EQ(back.pages.callStack[1].cells, q.pages.callStack[1].cells);
    EXPECT_EQ(back.outcome.RequestedKind, tracing::dkDetailed);
    EXPECT_TRUE(back.outcome.DialogShownOnce);
    EXPECT_EQ(back.boxCaption, "Information.");
    EXPECT_EQ(back.boxText, q.boxText);
    EXPECT_EQ(back.boxIcon, plat::MsgIcon::Information);

    TDialogAnswer a;
    a.outcome.TerminateRequested = true;
    a.outcome.RequestedKind = tracing::dkNone;
    a.userMailAddress = "u@v.w";
    a.mailSenderAddress = "u@v.w";
    a.reproduceText = "steps\r\nmore";
    a.dialogFlags = 0x281;
    const std::vector<std::uint8_t> answer = EncodeDialogAnswer(a);
    EXPECT_EQ(EncodeDialogAnswer(DecodeDialogAnswer(answer)), answer);

    // Every cut, and a byte too many, is damage.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(DecodeDialogRequest({bytes.begin(), bytes.begin() + n}), tracing::EOptionsStreamError) << n;
    for (std::size_t n = 0; n < answer.size(); ++n)
        EXPECT_THROW(DecodeDialogAnswer({answer.begin(), answer.begin() + n}), tracing::EOptionsStreamError) << n;
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_THROW(DecodeDialogRequest(longer), tracing::EOptionsStreamError);
    std::vector<std::uint8_t> badIcon = bytes;
    badIcon.back() = 9;
    EXPECT_THROW(DecodeDialogRequest(badIcon), tracing::EOptionsStreamError);
    // A dialog kind or flag outside its values.
    std::vector<std::uint8_t> badKind = answer;
    badKind[0] = 9;
    EXPECT_THROW(DecodeDialogAnswer(badKind), tracing::EOptionsStreamError);
    std::vector<std::uint8_t> badFlag = answer;
    badFlag[1] = 2;
    EXPECT_THROW(DecodeDialogAnswer(badFlag), tracing::EOptionsStreamError);
}

class DialogProcess : public ::testing::Test {
public:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        options.SetMailMode(tracing::mmSmtpClient);
        options.SetDialogFlags(tracing::dialog_flags::kOfferSend | tracing::dialog_flags::kCustomButton);
        options.SetLogFlags(tracing::log_flags::kAskReproduceText);
        options.SetDialogAutoCloseSeconds(0);
        options.SetTerminateButtonMode(2);
        options.SetTerminateButtonAfter(0);
        report = kReport;
        ctx.options = &options;
        ctx.errorMessage = "The application seems to be frozen.";
        ctx.reportText = kReport;
        ctx.reportWarning = [this](const std::string& w) { warnings.push_back(w); };
        ctx.clearWarning = [this] { ++clears; };
        ctx.customButtonClick = [this] {
            ++customClicks;
            return false;
        };
        ctx.beforeTermination = [this](bool& terminate) { terminateAsked.push_back(terminate); };
        ctx.callInRaisingThread = [this](const std::function<void()>& fn) {
            ++raisingThreadCalls;
            fn();
        };
        ctx.outcome = TDialogOutcome{};
        ctx.outcome.RequestedKind = tracing::dkMsStyle;
        ctx.outcome.SendReport = true;
        UserMailAddress().clear();
    }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", nullptr}, {"KV_DIALOG_PEER", nullptr}};
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    std::string report;  // the report text as the dialog leaves it
    // What the dialog returns, taken as the processing takes it.
    void TakeResult() {
        const tracing::TDialogResult result = DialogResultOf(ctx);
        tracing::ApplyDialogChanges(result, options);
        report = result.ReportText;
    }
    std::vector<std::string> warnings;
    std::vector<bool> terminateAsked;
    int clears = 0, customClicks = 0, raisingThreadCalls = 0;
};

TEST_F(DialogProcess, TheUsersChoicesInTheDialogProgramReachTheProcessingAndItsEventsRunHere) {
    setenv("KV_DIALOG_PEER", "user", 1);
    ASSERT_TRUE(ShowDialogInOwnProcess(ctx, TDetailedPages{}, TProcessDialog::Exception, false, true,
                                       REPORTING_DIALOG_PEER));
    TakeResult();
    const TDialogOutcome& out = ctx.outcome;
    EXPECT_TRUE(out.SendReport);
    EXPECT_TRUE(out.TerminateRequested);
    EXPECT_FALSE(out.Cancelled);
    EXPECT_FALSE(out.DialogFailed);
    EXPECT_EQ(out.RequestedKind, tracing::dkNone);
    // The events ran in this process, each through the raising thread's call.
    EXPECT_EQ(customClicks, 1);
    EXPECT_EQ(terminateAsked, std::vector<bool>{true});
    EXPECT_EQ(raisingThreadCalls, 2);
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(warnings.empty());
    // What was typed there is in the options, the address also in the report's field 3.3.
    EXPECT_EQ(options.ReproduceText(), "opened the list");
    EXPECT_EQ(options.MailSenderAddress(), "user@example.org");
    EXPECT_EQ(UserMailAddress(), "user@example.org");
    EXPECT_NE(report.find("  3.3 Email       : user@example.org\r\n"), std::string::npos) << report;
}

TEST_F(DialogProcess, AProgramThatEndsWithoutAnAnswerOrIsMissingChangesNothing) {
    setenv("KV_DIALOG_PEER", "silent", 1);
    const std::string before = options.ReproduceText();
    for (const std::string& program : {std::string(REPORTING_DIALOG_PEER), dir.File("no-such-program")}) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(ShowDialogInOwnProcess(ctx, TDetailedPages{}, TProcessDialog::Exception, false, true, program));
        TakeResult();
        EXPECT_EQ(ctx.outcome.RequestedKind, tracing::dkMsStyle);
        EXPECT_TRUE(ctx.outcome.SendReport);
        EXPECT_FALSE(ctx.outcome.TerminateRequested);
        EXPECT_EQ(report, kReport);
        EXPECT_EQ(options.ReproduceText(), before);
        EXPECT_EQ(customClicks, 0);
    }
}

// The program's side reads what the dialog program sends as it arrives: a frame that announces the largest
// message and then ends makes it reserve no more than what came, and changes nothing. Run in a child
// process, whose peak resident size tells what the reading took.
TEST_F(DialogProcess, AFrameThatAnnouncesMoreThanComesReservesOnlyWhatCame) {
    const std::uint8_t head[5] = {'A', 0, 0, 0, 16};  // 256 MiB announced
    const auto residentKb = [] {
        std::ifstream statm("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    const long before = residentKb();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) _exit(3);
        if (write(pair[1], head, sizeof head) != sizeof head) _exit(3);
        if (write(pair[1], "partial", 7) != 7) _exit(3);
        close(pair[1]);
        const bool answered = ServeDialogProgram(ctx, pair[0]);
        const bool unchanged = ctx.outcome.RequestedKind == tracing::dkMsStyle && ctx.outcome.SendReport &&
                               report == kReport && warnings.empty();
        _exit(answered ? 1 : unchanged ? 0 : 2);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken for an answer, 2: something changed";
    EXPECT_LT(usage.ru_maxrss, before + 64 * 1024) << "peak of the child in KiB; this process had " << before;
}

// The dialog program serves one program: when that program goes while its dialog is up (killed, say), the
// dialog program ends too instead of leaving a dialog no one answers.
#ifdef REPORTING_TELVAN_DIALOG
// The main thread of the process waits (state "S" in /proc: a sleep that a message or a timer ends).
bool MainThreadSleeps(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

TEST(DialogProgram, EndsWhenItsProgramGoesWhileTheDialogIsUp) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    kvtest::TempDir dir;
    const std::string program = REPORTING_TELVAN_DIALOG;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pair[1], 3);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    TDialogRequest q;
    q.dataVersion = tracing::DataVersionInForce();
    {
        tracing::TTelvanModuleOptions options;
        options.SetDialogAutoCloseSeconds(0);
        tracing::ByteWriter w;
        options.SaveToStream(w);
        q.options = w.Take();
    }
    q.errorMessage = "The application seems to be frozen.";
    q.outcome.RequestedKind = tracing::dkMsStyle;
    const std::vector<std::uint8_t> body = EncodeDialogRequest(q);
    std::vector<std::uint8_t> frame = {'Q', std::uint8_t(body.size()), std::uint8_t(body.size() >> 8),
                                       std::uint8_t(body.size() >> 16), std::uint8_t(body.size() >> 24)};
    frame.insert(frame.end(), body.begin(), body.end());
    ASSERT_EQ(write(pair[0], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    // The dialog is up and waits for the user: the dialog program has taken the whole request (nothing of
    // it is left unread on the socket) and its GUI thread sleeps in the dialog's loop. Both within a bound.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the dialog program ended before its program went: " << status;
        int unread = -1;
        up = ioctl(pair[0], SIOCOUTQ, &unread) == 0 && unread == 0 && MainThreadSleeps(pid);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(up) << "the dialog program did not take its request and wait for the user";
    close(pair[0]);
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(done, pid) << "the dialog program stayed after its program went";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}
#endif

}  // namespace

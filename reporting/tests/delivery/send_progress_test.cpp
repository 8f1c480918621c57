// The send-progress model: what the senders write into a stand-in window,
// worked out by hand from the stage tables, and the bar of a real SMTP
// delivery to two recipients through the aiosmtpd relay.
#include <gtest/gtest.h>

#include <filesystem>

#include "reporting/delivery/send_progress.h"
#include "reporting/tests/delivery/peer_process.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/options/module_options.h"

namespace {

using namespace reporting;

// Checks the send-progress model by attaching a window that logs each write as one string, so that
// the order and the values of writes can be compared with literal lists. Three tests call the
// model directly: without a window, with an inline and a plain one, and through its two stage
// tables. The last test hands the model to SendSmtpMail through the environment and reads the
// status lines and bar positions back out of the log. Pumping is counted, not logged, and can be
// made to throw.
struct Window : TSendProgressWindow {
    std::vector<std::string> log;
    int pumps = 0;
    bool raiseInPump = false;
    void SetStatusText(const std::string& t) override { log.push_back("text " + t); }
    void SetBarPosition(int p) override { log.push_back("bar " + std::to_string(p)); }
    void Close() override { log.push_back("close"); }
    void PumpMessages() override {
        ++pumps;
        if (raiseInPump) throw std::runtime_error("handler failed");
    }
};

TEST(SendProgress, NoWindowNoEffect) {
    TSendProgress progress;
    progress.ShowSendStatus("x");
    progress.SetSendProgress(50);
    progress.AdvanceSendProgress(5);
    progress.UploadProgress(2, 10, 5);
    progress.TrackerProgress(0, 0);
    progress.CloseSendProgress();
    // The 50 and the 5 are not even stored: without a window the setters leave the position at 0.
    EXPECT_EQ(progress.StoredPosition(), 0);
    EXPECT_FALSE(progress.HasWindow());
}

TEST(SendProgress, StatusBarAndPumping) {
    tracing::TTelvanModuleOptions options;
    // Text 111 is the word before the counter. Without options it is "Message", as the SMTP test
    // below sees.
    options.SetCustomText(111, "Mail");
    TSendProgress progress(&options);
    Window window;
    progress.Attach(&window, true);
    // The count and the current number form the prefix "1/2: "; tests that set neither get the
    // bare status text.
    progress.SetCount(2);
    progress.SetCurrent(1);
    progress.ShowSendStatus("Connecting with server...");
    progress.SetSendProgress(40);
    progress.SetSendProgress(30);   // never back, except to 0
    progress.SetSendProgress(0);
    progress.AdvanceSendProgress(7);
    progress.OnSmtpSent(501, 500);   // one piece of 500 bytes: 501 × 100 div 500
    // Six calls leave five entries, because the step back to 30 is dropped. It does not pump
    // either: five writes with two pumps each make the 10 below.
    EXPECT_EQ(window.log, (std::vector<std::string>{"text Mail 1/2: Connecting with server...", "bar 40", "bar 0",
                                                    "bar 7", "bar 100"}));
    // Inline: messages pumped before and after each write; a raising handler is swallowed.
    EXPECT_EQ(window.pumps, 10);
    window.raiseInPump = true;
    EXPECT_NO_THROW(progress.ShowSendStage("x"));
    // An inline close also detaches the window, so the model reports none afterwards.
    progress.CloseInlineWindow();
    EXPECT_EQ(window.log.back(), "close");
    EXPECT_FALSE(progress.HasWindow());

    // Not inline: nothing is pumped, and the inline close leaves the window alone.
    Window other;
    progress.Attach(&other, false);
    progress.ShowSendStage("y");
    progress.CloseInlineWindow();
    EXPECT_EQ(other.pumps, 0);
    EXPECT_EQ(other.log, (std::vector<std::string>{"text y"}));
}

TEST(SendProgress, UploadAndTrackerStages) {
    TSendProgress progress;
    Window window;
    progress.Attach(&window, false);
    progress.UploadProgress(0, 3000, 0);
    progress.UploadProgress(1, 3000, 0);
    progress.UploadProgress(2, 3000, 1024);   // 34.13 → 34
    progress.UploadProgress(2, 3000, 2999);   // 99.97 → 100
    // Stage 7 is not in the upload table and adds nothing to the log.
    progress.UploadProgress(7, 3000, 0);
    EXPECT_EQ(window.log, (std::vector<std::string>{"bar 0", "text Connecting with server...",
                                                    "text Connected with server.", "text Sending message...", "bar 34",
                                                    "text Sending message...", "bar 100"}));
    window.log.clear();
    // Ten tracker calls give ten texts but eleven bar positions, so the bar can move more than
    // once within a single call. In stage 6 the percentage fills the range above 35: 35 + 50 ×
    // 0.65 = 67.5.
    for (int stage : {0, 1, 2, 3, 4, 5}) progress.TrackerProgress(stage, 0);
    progress.TrackerProgress(6, 0);     // 35
    progress.TrackerProgress(6, 50);    // 67.5 → 68
    progress.TrackerProgress(7, 0);
    progress.TrackerProgress(9, 0);
    std::vector<std::string> bars, texts;
    // Splits the log by kind and drops the kind word; the order between a bar and a text is not
    // checked here.
    for (const auto& l : window.log) (l.rfind("bar ", 0) == 0 ? bars : texts).push_back(l.substr(l.find(' ') + 1));
    EXPECT_EQ(bars, (std::vector<std::string>{"0", "5", "10", "15", "20", "25", "30", "35", "68", "100", "100"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Connecting with server...", "Connected with server.", "Login...",
                                               "Select project...", "Searching...", "Modifying...",
                                               "Sending message...", "Sending message...", "Message sent.",
                                               "Disconnected."}));
}

TEST(SendProgress, TwoRecipientsBySmtp) {
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
    kvtest::TempDir dir;
    std::filesystem::create_directories(dir.File("spool"));
    kvtest::PeerProcess relay("smtp_peer.py", {"--spool", dir.File("spool")});
    ASSERT_NE(relay.Port(), 0) << relay.StartError();
    TSendProgress progress;
    Window window;
    progress.Attach(&window, false);
    TMailEnvironment env;
    env.SessionTimeoutMs = 3000;
    env.Timings.SilenceMs = 40;
    env.Progress = &progress;
    TSmtpMailRequest request;
    request.Sender = "bugs@example.test";
    request.ServerHost = "127.0.0.1";
    request.Port = relay.Port();
    request.Recipients = "a@example.test; b@example.test";
    // 100 lines of 50 bytes, line ends included, give a body of 5,000 bytes.
    for (int i = 0; i < 100; ++i) request.Body += std::string(48, 'x') + "\r\n";   // lines within SMTP's limit
    EXPECT_TRUE(SendSmtpMail(request, env));
    EXPECT_EQ(relay.Stop().size(), 2u);
    // Each recipient: its status lines, then its bar from 0 up to 100.
    std::vector<std::string> starts;
    std::vector<int> bars;
    for (const auto& l : window.log) {
        // Skips the 5 characters of "text " and keeps the 12 of "Message 1/2:".
        if (l.rfind("text Message ", 0) == 0) starts.push_back(l.substr(5, 12));
        if (l.rfind("bar ", 0) == 0) bars.push_back(std::stoi(l.substr(4)));
    }
    // Three status lines for each recipient: connecting, connected and sending.
    EXPECT_EQ(starts, (std::vector<std::string>{"Message 1/2:", "Message 1/2:", "Message 1/2:", "Message 2/2:",
                                                "Message 2/2:", "Message 2/2:"}));
    ASSERT_FALSE(bars.empty());
    // The search starts at the second entry because the first is the 0 of recipient one. A 0
    // written twice at the start would be found here, and the check for 100 just before it would
    // then fail.
    const auto second = std::find(bars.begin() + 1, bars.end(), 0);
    ASSERT_NE(second, bars.end());
    EXPECT_EQ(bars.front(), 0);
    EXPECT_EQ(*(second - 1), 100);
    EXPECT_EQ(bars.back(), 100);
    EXPECT_TRUE(std::is_sorted(bars.begin(), second));
    EXPECT_TRUE(std::is_sorted(second, bars.end()));
    // The window is not inline, so an inline close would have left it alone; this entry comes from
    // the full close at the end of the send.
    EXPECT_EQ(window.log.back(), "close");
}

}  // namespace

// The send-progress model: status texts and bar positions of the senders.
#include "reporting/delivery/send_progress.h"

#include <cmath>
#include <cstdio>

#include "tracing/options/custom_texts.h"
#include "tracing/options/module_options.h"

namespace reporting {

// Turns the senders' stages and byte counts into a status line and a bar position for the attached
// window. Text goes through ShowSendStatus or ShowSendStage and positions through Apply, which
// pump an inline window's messages before and after touching it. SetSendProgress compares with the
// stored position and refuses to go back until a 0 resets it, so a sender has to begin with 0.
// Once CloseSendProgress has dropped the window pointer, later writes return at once.
std::string TSendProgress::Text(tracing::TCustomText index) const {
    if (options_) return options_->GetCustomText(index);
    return std::string(tracing::DefaultCustomText(index));
}

void TSendProgress::Attach(TSendProgressWindow* window, bool inlineProcessing) {
    window_ = window;
    inline_ = inlineProcessing;
    // The stored bar position survives a new window; UploadProgress and TrackerProgress reset it
    // at stage 0, SendSmtpMail before each recipient.
    current_ = 0;
    count_ = 0;
}

void TSendProgress::PumpSendMessages() {
    // A window that belongs to another thread has its messages handled there.
    if (!window_ || !inline_) return;
    // A handler that raises must not end the delivery.
    try {
        window_->PumpMessages();
    } catch (...) {
    }
}

void TSendProgress::ShowSendStatus(const std::string& text) {
    if (!window_) return;
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, " %d/%d: ", current_, count_);
    PumpSendMessages();
    window_->SetStatusText(Text(tracing::ctSendMessage) + numbers + text);
    PumpSendMessages();
}

void TSendProgress::ShowSendStage(const std::string& text) {
    if (!window_) return;
    PumpSendMessages();
    window_->SetStatusText(text);
    PumpSendMessages();
}

void TSendProgress::Apply(int position) {
    position_ = position;
    if (!window_) return;
    PumpSendMessages();
    window_->SetBarPosition(position);
    PumpSendMessages();
}

void TSendProgress::SetSendProgress(int position) {
    if (!window_) return;
    // With 40 stored, 30 is dropped, 40 and 55 are applied, and 0 starts the bar again.
    if (position == 0 || position >= position_) Apply(position);
}

void TSendProgress::AdvanceSendProgress(int delta) {
    if (!window_) return;
    Apply(position_ + delta);
}

void TSendProgress::CloseSendProgress() {
    if (!window_) return;
    PumpSendMessages();
    TSendProgressWindow* window = window_;
    // Cleared before Close, so a progress call made while the window ends finds none and returns.
    window_ = nullptr;
    window->Close();
}

void TSendProgress::CloseInlineWindow() {
    if (window_ && inline_) CloseSendProgress();
}

void TSendProgress::OnSmtpSent(std::uint32_t position, std::uint32_t total) {
    if (total == 0) return;
    SetSendProgress(static_cast<int>(static_cast<std::uint64_t>(position) * 100 / total));
}

void TSendProgress::UploadProgress(std::uint8_t stage, std::uint64_t total, std::uint64_t done) {
    if (!window_) return;
    switch (stage) {
    case 0:
        SetSendProgress(0);
        ShowSendStage(Text(tracing::ctSendConnecting));
        break;
    case 1: ShowSendStage(Text(tracing::ctSendConnected)); break;
    case 2:
        ShowSendStage(Text(tracing::ctSendSending));
        // Nothing to send counts as all of it sent.
        SetSendProgress(total == 0 ? 100
                                   : static_cast<int>(std::lround(static_cast<double>(done) /
                                                                  static_cast<double>(total) * 100.0)));
        break;
    default:
        break;
    }
}

void TSendProgress::TrackerProgress(int stage, int value) {
    if (!window_) return;
    static const tracing::TCustomText kStageText[] = {
        tracing::ctSendConnecting,    tracing::ctSendConnected,   tracing::ctSendLogin,   tracing::ctSendSelectProject,
        tracing::ctSendSearching,     tracing::ctSendModifying,   tracing::ctSendSending, tracing::ctSendSent,
        tracing::ctSendDisconnecting, tracing::ctSendDisconnected};
    if (stage < 0 || stage > 9) return;
    ShowSendStage(Text(kStageText[stage]));
    switch (stage) {
    case 0:
        // The 0 has to come first: after a bar left at 100, a 5 alone would be dropped.
        SetSendProgress(0);
        SetSendProgress(5);
        break;
    case 1: case 2: case 3: case 4: case 5:
        // One pass through stages 1 to 5 takes the bar from 5 to 30, below the 35 where sending
        // starts.
        AdvanceSendProgress(5);
        break;
    case 6:
        // Sending fills 35 to 100: a value of 0 gives 35, and 50 gives 67.5, rounded to 68.
        SetSendProgress(static_cast<int>(std::lround(value / 100.0 * 65.0 + 35.0)));
        break;
    default:
        SetSendProgress(100);
        break;
    }
}

}  // namespace reporting

// What the senders show while a report goes out: the status line and the bar
// of the send-progress window, written through one model. The window itself
// belongs to the dialogs; here it is an interface, so the senders work (and
// are tested) with any window or none. Every operation does nothing while no
// window is attached.
#pragma once

#include <cstdint>
#include <string>

#include "reporting/delivery/smtp_mail.h"
#include "tracing/options/custom_texts.h"

namespace tracing {
class TTelvanModuleOptions;
}

namespace reporting {

// The send-progress window as the senders see it.
class TSendProgressWindow {
public:
    virtual ~TSendProgressWindow() = default;
    virtual void SetStatusText(const std::string& text) = 0;  // the status line
    virtual void SetBarPosition(int position) = 0;            // the bar, 0..100
    virtual void Close() = 0;                                 // the window ends itself
    // Handles the window messages waiting for the calling thread (inline delivery only).
    virtual void PumpMessages() = 0;
};

class TSendProgress : public TSendProgressSink {
public:
    // options: the customized texts (nullptr: the default texts).
    explicit TSendProgress(const tracing::TTelvanModuleOptions* options = nullptr) : options_(options) {}

    // A new window: the block is cleared (numbers 0). inlineProcessing: the
    // window belongs to the delivering thread, which must pump its messages.
    void Attach(TSendProgressWindow* window, bool inlineProcessing);
    void SetOptions(const tracing::TTelvanModuleOptions* options) { options_ = options; }
    TSendProgressWindow* Window() const { return window_; }

    void PumpSendMessages();
    // "<text 111> <current>/<count>: " + text; for mail.
    void ShowSendStatus(const std::string& text);
    // The text as it stands; for web uploads and trackers.
    void ShowSendStage(const std::string& text);
    // 0 resets; any other position is applied only when not below the stored one.
    void SetSendProgress(int position);
    void AdvanceSendProgress(int delta);
    // Ends the window; later writes have no effect.
    void CloseSendProgress();
    // The SMTP socket's sent-bytes handler: position × 100 div total.
    void OnSmtpSent(std::uint32_t position, std::uint32_t total);
    // The plain uploads' callback: 0 connecting, 1 connected, 2 a block written.
    void UploadProgress(std::uint8_t stage, std::uint64_t total, std::uint64_t done);
    // The stages of a tracker connection (0 opening ... 9 closed).
    void TrackerProgress(int stage, int value);

    int StoredPosition() const { return position_; }
    int Current() const { return current_; }
    int Count() const { return count_; }

    // The SMTP client's sink.
    bool HasWindow() const override { return window_ != nullptr; }
    void SetCount(int recipients) override { count_ = recipients; }
    void SetCurrent(int number) override { current_ = number; }
    void ShowStatus(const std::string& text) override { ShowSendStatus(text); }
    void SetPosition(int position) override { SetSendProgress(position); }
    void Pump() override { PumpSendMessages(); }
    // An inline window is destroyed after each recipient's message.
    void CloseInlineWindow() override;
    void Close() override { CloseSendProgress(); }

private:
    std::string Text(tracing::TCustomText index) const;
    void Apply(int position);

    const tracing::TTelvanModuleOptions* options_;
    TSendProgressWindow* window_ = nullptr;
    bool inline_ = false;
    int current_ = 0;
    int count_ = 0;
    int position_ = 0;
};

}  // namespace reporting

// Test-only faults and options (see forced_faults.h). Built without optimisation and with exceptions from
// faulting instructions, so that a fault here unwinds as an exception and the report's call stack names
// these functions and their lines.
#include "span/forced_faults.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/ui/actions/actions.h"
#include "span/startup.h"
#include "tracing/pipeline/events.h"

namespace span {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

int EnvInt(const char* name, int fallback) {
    const std::string v = Env(name);
    return v.empty() ? fallback : std::atoi(v.c_str());
}

}  // namespace

[[gnu::noinline]] void WriteThroughNullPointer() {
    volatile int* target = nullptr;
    *target = 210;  // the forced null write
}

// A call through a function pointer that holds no code: null, or the address of data.
[[gnu::noinline]] void CallThrough(void (*function)()) {
    function();  // the forced call without code
}

// Bytes of data that a forced call jumps into: never executable.
unsigned char gNotCode[16] = {0xC3};

[[gnu::noinline]] void ThrowInWorkerThread() {
    throw std::runtime_error("Forced exception in a worker thread");  // the forced uncaught exception
}

// True while the forced hang lasts: its time has not run out and the file that ends it is not there.
[[gnu::noinline]] bool Hanging(std::chrono::steady_clock::time_point end, const std::string& until) {
    return std::chrono::steady_clock::now() < end && (until.empty() || !std::filesystem::exists(until));
}

// The test, the sleep and the loop share one line, so that wherever the watchdog stops the thread the
// report names this line.
[[gnu::noinline]] void BlockGuiThread(int seconds, const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Hanging(end, until)) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the forced hang
}

void RunForcedFault() {
    const std::string fault = Env("TARVEL_TEST_FAULT");
    if (fault == "null-write") {
        WriteThroughNullPointer();
    } else if (fault == "null-call") {
        CallThrough(nullptr);
    } else if (fault == "data-call") {
        CallThrough(reinterpret_cast<void (*)()>(gNotCode));
    } else if (fault == "thread-exception") {
        std::thread(&ThrowInWorkerThread).detach();
    } else if (fault == "hang") {
        BlockGuiThread(EnvInt("TARVEL_TEST_HANG_SECONDS", 8), Env("TARVEL_TEST_HANG_UNTIL"));
    }
}

void ApplyTestOptions() {
    const std::string smtp = Env("TARVEL_TEST_SMTP");
    const std::string web = Env("TARVEL_TEST_WEB");
    if (smtp.empty() && web.empty()) return;
    tracing::TTelvanModuleOptions& o = tracing::CurrentTelvanLogOptions();
    if (!smtp.empty()) {
        const auto colon = smtp.rfind(':');
        o.SetMailMode(tracing::mmSmtpClient);
        o.SetMailServerHost(smtp.substr(0, colon));
        o.SetMailServerPort(static_cast<std::uint16_t>(std::atoi(smtp.c_str() + colon + 1)));
        o.SetMailRecipients("bugs@tarvel.test");
    }
    if (!web.empty()) {
        // "http://host:port/path": the upload's port is an option of its own.
        const auto hostStart = web.find("://");
        const auto colon = web.find(':', hostStart == std::string::npos ? 0 : hostStart + 3);
        const std::string mode = Env("TARVEL_TEST_WEB_MODE");
        o.SetWebMode(mode == "bugzilla" ? tracing::wmBugzilla : mode == "mantis" ? tracing::wmMantis : tracing::wmHttp);
        std::string address = web;
        if (colon != std::string::npos) {
            o.SetWebPortNumber(static_cast<std::uint16_t>(std::atoi(web.c_str() + colon + 1)));
            const auto path = web.find('/', colon);
            address = web.substr(0, colon) + (path == std::string::npos ? "/" : web.substr(path));
        }
        o.SetWebAddress(address);
    }
    o.SetTerminateButtonAfter(0);
    o.SetFreezeSeconds(EnvInt("TARVEL_TEST_FREEZE_SECONDS", 2));
    if (!Env("TARVEL_TEST_RESULT_BOX").empty())
        o.SetSendFlags(static_cast<std::uint16_t>(o.SendFlags() | tracing::send_flags::kResultMessage));
}

namespace {

// Runs the forced fault, then the handler the action had.
class TFaultBeforeHandler : public ui::TObject {
public:
    explicit TFaultBeforeHandler(const ui::TNotifyEvent& handler) : handler_(handler) {}
    void Execute(ui::TObject* sender) {
        RunForcedFault();
        if (handler_) handler_(sender);
    }

private:
    ui::TNotifyEvent handler_;
};

}  // namespace

std::unique_ptr<ui::TObject> ForceFaultsBefore(ui::TAction& action) {
    auto wrapper = std::make_unique<TFaultBeforeHandler>(action.GetOnExecute());
    action.SetOnExecute(ui::TNotifyEvent::Of(wrapper.get(), &TFaultBeforeHandler::Execute));
    return wrapper;
}

reporting::TProgramReportValues TestReportValues() {
    if (Env("TARVEL_TEST_SMTP").empty()) return TarvelReportValues();
    reporting::TProgramReportValues values =
        TarvelReportValues(static_cast<std::uint32_t>(std::max(0, EnvInt("TARVEL_TEST_SMTP_SILENCE_MS", 0))));
    values.mailSessionTimeoutMs = static_cast<std::uint32_t>(std::max(0, EnvInt("TARVEL_TEST_SMTP_TIMEOUT_MS", 0)));
    return values;
}

}  // namespace span

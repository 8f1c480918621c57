/*
 * Drives real X input from a test and lets the toolkit react to it. Xdotool runs the external tool
 * and blocks until it ends, so no host events are processed meanwhile; callers follow it with
 * PumpUntil, which alternates host events and harness messages until a condition holds. Window
 * listing builds on the first, the wait after Show on the second.
 */
#include "kit/tests/xvfb/kit_xvfb_steps.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/gdi/image_codec.h"
#include "platform/qt/qt_host.h"
#include "platform/win/host.h"

namespace kit::xvfb {

bool Xdotool(const std::vector<std::string>& args, std::string* out) {
    std::string command = "timeout 10 xdotool";
    // Single quotes keep spaces and empty arguments intact through the shell, so an argument must
    // not itself contain a single quote.
    for (const std::string& a : args) command += " '" + a + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char buffer[256];
    std::string text;
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    const int status = pclose(p);
    if (out) *out = text;
    // A run cut off by timeout also ends with a nonzero status, so it counts as failure.
    return status == 0;
}

std::set<std::string> VisibleWindowIds() {
    std::string out;
    // The result is ignored: when the search prints nothing, the set is simply empty.
    Xdotool({"search", "--onlyvisible", "--name", "--class", "--classname", ""}, &out);
    std::set<std::string> ids;
    std::istringstream lines(out);
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.insert(id);
    return ids;
}

int VisibleWindows() { return static_cast<int>(VisibleWindowIds().size()); }

bool PumpUntil(ui::test::Harness& harness, const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested only after a round of pumping, so with `ms` at 0 it is never tested
    // and the result is false.
    while (std::chrono::steady_clock::now() < end) {
        ui::win::GetHost()->ProcessEvents();
        harness.Drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Screenshot(const std::string& file) {
    gdi::Surface s;
    // A failed grab leaves no file and does not fail the test.
    if (!ui::win::GetHost()->GrabScreen({0, 0, 1024, 768}, s)) return;
    auto bytes = gdi::CurrentImageCodec()->Encode(s, gdi::ImageFormat::Png);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ui::TForm* NewDemoForm() {
    auto* form = ui::Application().CreateForm<ui::TForm>();
    form->SetBorderStyle(ui::bsNone);
    form->SetBounds(100, 100, 520, 260);
    return form;
}

TQzCustomTabControl* AddTabsWithMenuButton(ui::TForm* form, int left, int top) {
    auto* tabs = ui::NewComponent<TQzCustomTabControl>(form);
    tabs->SetParent(form);
    tabs->SetBounds(left, top, 300, 60);
    for (const char* caption : {"One", "Two"}) {
        auto tab = std::make_unique<TQzTabData>();
        tab->Caption = caption;
        tabs->Tabs().Add(std::move(tab));
    }
    tabs->InvalidateLayout();
    tabs->SetShowMenuButton(true);
    return tabs;
}

bool WaitUntilShown(ui::test::Harness& harness, ui::TForm* form) {
    harness.Drain();
    if (!PumpUntil(harness, [&] { return qthost::WidgetOf(form->Handle()) != nullptr; })) return false;
    // The condition never holds, so this pumps for the full 500 ms and its false result is
    // expected.
    PumpUntil(harness, [] { return false; }, 500);  // mapped and exposed
    return true;
}

}  // namespace kit::xvfb

// Real clicks under Xvfb, with openbox managing the display, on what a drop-down list and the kit's popup
// panel do with the press that closes them: a press anywhere outside closes them, the form's title bar
// (the window manager's, which the program never sees as a press) included; and the click that closes
// them reaches no control, neither its press nor its release, whether the button comes up at once or
// is held until after they closed. The next click on that control is its own, whole.
// Waits are bounded; a screenshot of each step stays in the working folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "kit/buttons/button.h"
#include "kit/edits/combo.h"
#include "kit/kit.h"
#include "kit/panels/panel.h"
#include "kit/popups/popups.h"
#include "kit/tests/xvfb/kit_xvfb_steps.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/test_support/xvfb_env.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/win.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace kit;
using namespace kit::xvfb;
using namespace std::chrono_literals;

// The presses and releases of the left button a control hears.
struct Heard : ui::TObject {
    int downs = 0, ups = 0;
    void Down(ui::TObject*, ui::TMouseButton b, ui::TShiftState, int, int) { downs += b == ui::mbLeft; }
    void Up(ui::TObject*, ui::TMouseButton b, ui::TShiftState, int, int) { ups += b == ui::mbLeft; }
};

std::string N(int v) { return std::to_string(v); }

// What a command prints, bounded to 10 s.
std::string Output(const std::string& command) {
    FILE* p = popen(("timeout 10 " + command).c_str(), "r");
    if (!p) return {};
    char buffer[256];
    std::string text;
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    pclose(p);
    return text;
}

// The window manager's frame around a window, as it tells the window (_NET_FRAME_EXTENTS: left, right,
// top, bottom); all 0 until it has framed the window.
struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
Extents FrameExtents(const std::string& window) {
    std::string text = Output("xprop -id " + window + " _NET_FRAME_EXTENTS");
    Extents e;
    const auto at = text.find(" = ");
    if (at == std::string::npos) return e;
    for (char& ch : text) if (ch == ',') ch = ' ';
    std::istringstream(text.substr(at + 3)) >> e.left >> e.right >> e.top >> e.bottom;
    return e;
}

// Where X shows a window's client area: xwininfo's absolute upper-left corner.
ui::TPoint ClientOrigin(const std::string& window) {
    const std::string text = Output("xwininfo -id " + window);
    ui::TPoint p{-1, -1};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (line.find("Absolute upper-left X") != std::string::npos) p.x = std::stoi(line.substr(colon + 1));
        if (line.find("Absolute upper-left Y") != std::string::npos) p.y = std::stoi(line.substr(colon + 1));
    }
    return p;
}

// A captioned form that openbox frames, with a drop-down combo box, a button that drops a popup panel
// holding one button, and a panel that counts the clicks it hears.
class KitXvfbDropDown : public ::testing::Test {
protected:
    KitXvfbDropDown() : harness(qthost::CreateHost()) {}

    void SetUp() override {
        harness.AllowRealWaits(true);  // the popup's loop waits for the real hand
        KV_REQUIRE_PROGRAM("openbox");
        KV_REQUIRE_PROGRAM("wmctrl");
        KV_REQUIRE_PROGRAM("xprop");
        KV_REQUIRE_PROGRAM("xwininfo");
        ASSERT_TRUE(manager.Running()) << "openbox did not manage the display";
        RegisterKitClasses();
        form = ui::Application().CreateForm<ui::TForm>();
        form->SetBorderStyle(ui::bsSingle);
        form->SetCaption("Drop-downs");
        form->SetBounds(150, 150, 460, 260);
        combo = ui::NewComponent<TQzComboBox>(form);
        combo->SetParent(form);
        combo->SetStyle(ui::csDropDownList);
        combo->SetBounds(10, 10, 150, combo->GetHeight());
        for (const char* s : {"АС-70", "АС-95", "АС-120", "АС-150"}) combo->Add(s);
        combo->SetItemIndex(1);
        anchor = ui::NewComponent<TQzButton>(form);
        anchor->SetParent(form);
        anchor->SetBounds(200, 10, 100, 25);
        anchor->SetCaption("Popup");
        panel = ui::NewComponent<TQzPopupPanel>(form);
        panel->SetParent(form);
        panel->SetAlignment(ui::taLeftJustify);
        auto* inside = ui::NewComponent<TQzButton>(form);
        inside->SetParent(panel);
        inside->SetBounds(0, 0, 90, 25);
        inside->SetCaption("Inside");
        target = ui::NewComponent<TQzPanel>(form);
        target->SetParent(form);
        target->SetBounds(10, 150, 200, 80);
        target->SetCaption("Target");
        target->OnMouseDown = ui::TMouseEvent::Of(&heard, &Heard::Down);
        target->OnMouseUp = ui::TMouseEvent::Of(&heard, &Heard::Up);
        form->Show();
        ASSERT_TRUE(WaitUntilShown(harness, form));
        std::string found;
        ASSERT_TRUE(Xdotool({"search", "--sync", "--name", "Drop-downs"}, &found));
        window = found.substr(0, found.find('\n'));
        // Framed and placed by the window manager, and the layer knows where.
        ASSERT_TRUE(PumpUntil(harness, [&] {
            frame = FrameExtents(window);
            return frame.top > 0 && form->ClientToScreen({0, 0}) == ClientOrigin(window);
        })) << "window " << window << ", frame top " << frame.top << ", the layer's client area at "
            << form->ClientToScreen({0, 0}).x << "," << form->ClientToScreen({0, 0}).y << ", X's at "
            << ClientOrigin(window).x << "," << ClientOrigin(window).y;
        shown = VisibleWindows();
        ASSERT_GE(shown, 1);
    }

    // The steps of the hand that closes what is up. The title bar's middle, or the target's.
    std::vector<std::string> Hand(bool titleBar, bool held) const {
        const ui::TPoint client = form->ClientToScreen({0, 0});
        const ui::TPoint at = titleBar ? ui::TPoint{client.x + form->GetClientWidth() / 2, client.y - frame.top / 2}
                                       : target->ClientToScreen({100, 40});
        if (held) return {"mousemove", "--sync", N(at.x), N(at.y), "mousedown", "1"};
        return {"mousemove", "--sync", N(at.x), N(at.y), "click", "1"};
    }

    // After the close: nothing of the click reached the target, no window kept the capture, and the next
    // click on the target is its own, press and release.
    void CheckTheClickWentNowhereAndTheNextArrives(bool held) {
        if (held) {
            PumpUntil(harness, [] { return false; }, 300);
            EXPECT_EQ(heard.downs, 0);
            ASSERT_TRUE(Xdotool({"mouseup", "1"}));
        }
        PumpUntil(harness, [] { return false; }, 400);  // the release, and anything after it
        EXPECT_EQ(heard.downs, 0) << "a press reached the control under the click that closed it";
        EXPECT_EQ(heard.ups, 0) << "a release reached the control under the click that closed it";
        EXPECT_EQ(ui::win::GetCapture(), ui::win::HWND(0));
        const ui::TPoint on = target->ClientToScreen({60, 20});
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", N(on.x), N(on.y), "click", "1"}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return heard.ups >= 1; })) << "the next click was lost";
        PumpUntil(harness, [] { return false; }, 200);
        EXPECT_EQ(heard.downs, 1);
        EXPECT_EQ(heard.ups, 1);
        heard.downs = heard.ups = 0;
    }

    struct Case {
        const char* what;
        bool titleBar;
        bool held;
    };
    static constexpr Case kCases[] = {
        {"title bar", true, false},
        {"quick click on a control", false, false},
        {"held press on a control", false, true},
    };

    kvqt::WindowManager manager;
    ui::test::AppHarness harness;
    ui::TForm* form = nullptr;
    TQzComboBox* combo = nullptr;
    TQzButton* anchor = nullptr;
    TQzPopupPanel* panel = nullptr;
    TQzPanel* target = nullptr;
    Heard heard;
    std::string window;  // the form's X window
    Extents frame;
    int shown = 0;
};

TEST_F(KitXvfbDropDown, AComboListClosesOnAnyPressOutsideAndTheClickReachesNoControl) {
    int round = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ++round;
        const ui::TPoint face = combo->ClientToScreen({40, combo->GetHeight() / 2});
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", N(face.x), N(face.y), "click", "1"}));
        ASSERT_TRUE(PumpUntil(harness, [&] { return combo->GetDroppedDown() && VisibleWindows() > shown; }));
        PumpUntil(harness, [] { return false; }, 200);
        ASSERT_TRUE(combo->GetDroppedDown());
        Screenshot("kit_xvfb_dropdown_combo_open_" + std::to_string(round) + ".png");
        ASSERT_TRUE(Xdotool(Hand(c.titleBar, c.held)));
        EXPECT_TRUE(PumpUntil(harness, [&] { return !combo->GetDroppedDown(); })) << "the list stayed open";
        Screenshot("kit_xvfb_dropdown_combo_closed_" + std::to_string(round) + ".png");
        EXPECT_EQ(combo->GetItemIndex(), 1);  // cancelled
        CheckTheClickWentNowhereAndTheNextArrives(c.held);
    }
}

TEST_F(KitXvfbDropDown, APopupPanelClosesOnAnyPressOutsideAndTheClickReachesNoControl) {
    int round = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ++round;
        // The popup's loop runs in Popup: the hand works beside it once the popup shows.
        const std::vector<std::string> hand = Hand(c.titleBar, c.held);
        std::atomic<bool> up{false}, done{false}, gone{false};
        std::thread user([&] {
            auto end = std::chrono::steady_clock::now() + 10s;
            while (!(up = VisibleWindows() > shown) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            std::this_thread::sleep_for(200ms);
            done = up && Xdotool(hand);
            end = std::chrono::steady_clock::now() + 5s;
            while (!(gone = VisibleWindows() <= shown) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            // Left open, the popup would hold the test in its loop: Escape ends it.
            if (!gone) {
                if (c.held) Xdotool({"mouseup", "1"});
                Xdotool({"key", "Escape"});
            }
        });
        bool accepted = true, returned = false;
        accepted = panel->Popup(anchor);
        returned = true;
        user.join();
        EXPECT_TRUE(up) << "the popup never showed";
        EXPECT_TRUE(done);
        EXPECT_TRUE(gone) << "the popup stayed open";
        EXPECT_TRUE(returned);
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(panel->IsPoppedUp());
        Screenshot("kit_xvfb_dropdown_popup_closed_" + std::to_string(round) + ".png");
        CheckTheClickWentNowhereAndTheNextArrives(c.held);
    }
}

}  // namespace

// The steps the kit's Xvfb tests share: xdotool bounded in time, pumping the host's events until a
// condition holds, screenshots, and the borderless demo form the tests place their controls on.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kit/tabs/tab_control.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace kit::xvfb {

// Runs xdotool with the arguments, bounded to 10 s; true when it succeeded. Its standard output goes
// to `out` where one is given.
bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr);

// The visible X windows of the display (the test's own): the form, and a menu, a drop-down list or a popup
// while one is up. A menu has no title of its own; xdotool joins its criteria with "or".
std::set<std::string> VisibleWindowIds();
// How many of them there are.
int VisibleWindows();

// Processes the host's events and the layer's messages until `done` holds, at most `ms` milliseconds.
bool PumpUntil(ui::test::Harness& harness, const std::function<bool()>& done, int ms = 5000);

// Keeps a picture of the screen in the working folder, for a look after a failure.
void Screenshot(const std::string& file);

// A borderless form at (100, 100), 520 × 260: without a window manager its client area is where it is
// placed, so screen points follow from control points.
ui::TForm* NewDemoForm();

// A tab control of two tabs ("One", "Two") showing its menu button, 300 × 60 at (left, top) of the form.
TQzCustomTabControl* AddTabsWithMenuButton(ui::TForm* form, int left, int top);

// After the form's Show: waits until its window exists, then a moment more until it is mapped and
// exposed. False when the window never came.
bool WaitUntilShown(ui::test::Harness& harness, ui::TForm* form);

// Counts the clicks a control runs.
struct ClickCount : ui::TObject {
    int clicks = 0;
    void Click(ui::TObject*) { ++clicks; }
};

}  // namespace kit::xvfb

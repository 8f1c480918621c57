// The harness's menu driver (platform/docs/gui-layer.md §7): every menu the layer shows is recorded with
// its model and point, and answered from a script; a menu with no scripted answer fails the test (it
// throws UnexpectedMenu, which leaves the menu call).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/menu_driver.h"

namespace ui::test {

class UnexpectedMenu : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class MenuScript {
public:
    struct Shown {
        MenuModel model;
        gdi::POINT at;
    };
    // The next menu chooses the entry at this caption path ("&File|&Open"; "&" may be left out); the
    // entry must exist and be enabled, else the test fails.
    void Choose(const std::string& path);
    // The next menu closes without a choice (Esc, an outside click).
    void Close();
    // The next bar drop-down asks for its left or right neighbour.
    void Left();
    void Right();
    // Anything else: the step runs while the menu is open (it may drive the queue) and answers.
    void Then(std::function<MenuChoice(const MenuModel&)> step);

    const std::vector<Shown>& Menus() const { return shown_; }
    bool Pending() const { return !steps_.empty(); }

    MenuChoice Answer(const MenuModel& model, gdi::POINT at);

private:
    std::deque<std::function<MenuChoice(const MenuModel&)>> steps_;
    std::vector<Shown> shown_;
};

class TestMenuDriver final : public MenuDriver {
public:
    explicit TestMenuDriver(std::shared_ptr<MenuScript> script) : script_(std::move(script)) {}
    MenuChoice Popup(const MenuModel& model, gdi::POINT screen) override { return script_->Answer(model, screen); }

private:
    std::shared_ptr<MenuScript> script_;
};

// The entry at a caption path in a model (null when there is none).
const MenuEntry* FindEntry(const MenuModel& model, const std::string& path);

}  // namespace ui::test

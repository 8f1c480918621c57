// The harness's menu driver: see menu_script.h.
#include "platform/win/test_support/menu_script.h"

namespace ui::test {

// Walks one menu level per part of the path. For "&File|&Open" the first bar is at 5, so "File" is
// looked up at the top, then "Open" from position 6 among its items.
const MenuEntry* FindEntry(const MenuModel& model, const std::string& path) {
    const std::vector<MenuEntry>* level = &model.items;
    const MenuEntry* found = nullptr;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = path.find('|', start);
        std::string part = StripAccelerators(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        found = nullptr;
        // Accelerator marks are stripped on both sides and separators skipped; of equal captions
        // the first wins.
        for (const MenuEntry& e : *level)
            if (!e.Separator() && StripAccelerators(e.caption) == part) {
                found = &e;
                break;
            }
        if (!found || bar == std::string::npos) return found;
        level = &found->items;
        start = bar + 1;
    }
}

void MenuScript::Choose(const std::string& path) {
    // The path is looked up only when the menu is shown, so a wrong one throws from the menu call
    // and not from Choose.
    steps_.push_back([path](const MenuModel& model) {
        const MenuEntry* e = FindEntry(model, path);
        if (!e) throw UnexpectedMenu("the menu has no entry " + path);
        if (!e->enabled) throw UnexpectedMenu("the menu entry " + path + " is disabled");
        if (!e->items.empty()) throw UnexpectedMenu("the menu entry " + path + " opens a sub-menu");
        return MenuChoice{MenuChoice::Command, e->command};
    });
}

void MenuScript::Close() {
    steps_.push_back([](const MenuModel&) { return MenuChoice{}; });
}

void MenuScript::Left() {
    steps_.push_back([](const MenuModel&) { return MenuChoice{MenuChoice::Left, 0}; });
}

void MenuScript::Right() {
    steps_.push_back([](const MenuModel&) { return MenuChoice{MenuChoice::Right, 0}; });
}

void MenuScript::Then(std::function<MenuChoice(const MenuModel&)> step) { steps_.push_back(std::move(step)); }

MenuChoice MenuScript::Answer(const MenuModel& model, gdi::POINT at) {
    // Recorded before it is answered, so Menus() also lists a menu that nobody expected.
    shown_.push_back({model, at});
    if (steps_.empty()) {
        std::string first = model.items.empty() ? "" : model.items.front().caption;
        throw UnexpectedMenu("unexpected menu (first entry \"" + first + "\")");
    }
    auto step = std::move(steps_.front());
    // Removed before it runs, so a step that opens another menu gets the next answer and not
    // itself.
    steps_.pop_front();
    return step(model);
}

}  // namespace ui::test

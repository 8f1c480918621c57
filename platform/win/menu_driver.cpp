// The installed menu driver: see menu_driver.h.
#include "platform/win/menu_driver.h"

namespace ui {

namespace {
// Holds the process-wide menu driver and strips accelerator marks from captions. The slot is never
// null: a driver that answers with an empty choice fills it by default.
class NoMenus final : public MenuDriver {
public:
    MenuChoice Popup(const MenuModel&, gdi::POINT) override { return {}; }
};
std::unique_ptr<MenuDriver>& DriverSlot() {
    static std::unique_ptr<MenuDriver> slot = std::make_unique<NoMenus>();
    return slot;
}
}  // namespace

MenuDriver& CurrentMenuDriver() { return *DriverSlot(); }

std::unique_ptr<MenuDriver> SetMenuDriver(std::unique_ptr<MenuDriver> driver) {
    if (!driver) driver = std::make_unique<NoMenus>();
    // After the swap, driver owns the previous one, which passes to the caller.
    DriverSlot().swap(driver);
    return driver;
}

std::string StripAccelerators(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            // "Save && E&xit" becomes "Save & Exit"; a lone trailing mark is dropped.
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

}  // namespace ui

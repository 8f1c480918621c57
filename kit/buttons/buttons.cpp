// RegisterButtonClasses: see buttons.h.
#include "kit/buttons/buttons.h"

#include "kit/buttons/bitbtn.h"
#include "kit/buttons/button.h"
#include "kit/buttons/control_button.h"
#include "kit/buttons/glyph_button.h"

namespace kit {

// Registers the six concrete button classes with the platform layer; TQzCustomButton is left out,
// since its pure virtual ButtonClick means it cannot be instantiated.
void RegisterButtonClasses() {
    ui::RegisterClass<TQzButton>();
    ui::RegisterClass<TQzBitBtn>();
    ui::RegisterClass<TQzMenuButton>();
    ui::RegisterClass<TQzControlButton>();
    ui::RegisterClass<TQzRadioButton>();
    ui::RegisterClass<TQzCheckBox>();
}

}  // namespace kit

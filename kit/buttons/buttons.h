// Registration of the kit's buttons for the form files.
#pragma once

namespace kit {

// TQzButton, TQzBitBtn, TQzMenuButton, TQzControlButton, TQzCheckBox and TQzRadioButton (idempotent).
void RegisterButtonClasses();

}  // namespace kit

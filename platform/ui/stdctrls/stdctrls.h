// The standard controls of the class library in one place: the label, buttons, check box, radio button,
// group box and radio group, panel, bevel, image, shape, splitter and scroll bar, and the registration
// that lets the form reader create them by class name.
#pragma once

#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/extctrls.h"
#include "platform/ui/stdctrls/groupbox.h"
#include "platform/ui/stdctrls/label.h"
#include "platform/ui/stdctrls/scroll_bar.h"

namespace ui {

// Registers the classes of the standard controls for the form files (idempotent).
void RegisterStdControlClasses();

}  // namespace ui

// The kit's edits: the framed edit, the combo box with completion and the button edit.
#pragma once

#include "kit/edits/button_edit.h"
#include "kit/edits/combo.h"
#include "kit/edits/edit.h"

namespace kit {

// Registers the classes of this folder for the form files (idempotent).
void RegisterEditsClasses();

}  // namespace kit

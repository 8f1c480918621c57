// Kelvarin's share of the dialogs both programs use (shared_dialogs/): its About window (the wide layout
// crossing/forms/TFormAbout.form, 434 x 394, and the program's texts), and the registration of its dialog
// classes.
#pragma once

#include "shared_dialogs/about_form.h"

namespace crossing {

// The About window in Kelvarin's layout.
shared_dialogs::TFormAbout* NewKelvarinAbout(ui::TComponent* owner);
// Puts Kelvarin's texts of the current language into the box, then shows it without blocking.
void ShowKelvarinAbout(shared_dialogs::TFormAbout& form);

// Registers the dialog classes (language, units, About) for the form files (idempotent).
void RegisterDialogClasses();

}  // namespace crossing

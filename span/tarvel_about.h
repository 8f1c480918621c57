// Tarvel's share of the About window both programs use (shared_dialogs/): its narrow layout
// span/forms/TFormAbout_Tarvel.form (364 wide) and the program's texts.
#pragma once

#include "shared_dialogs/about_form.h"

namespace span {

// The About window in Tarvel's layout.
shared_dialogs::TFormAbout* NewTarvelAbout(ui::TComponent* owner);
// Puts Tarvel's texts of the current language into the box, then shows it without blocking.
void ShowTarvelAbout(shared_dialogs::TFormAbout& form);

}  // namespace span

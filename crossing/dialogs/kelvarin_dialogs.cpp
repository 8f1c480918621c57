/*
 * Builds the About window from this program's own form file, passes its texts in both languages to
 * the shared dialog code, which shows the window, and registers the dialog classes.
 */
#include "crossing/dialogs/kelvarin_dialogs.h"

#include "crossing/dialogs/units_dialog.h"
#include "platform/objects/classbuilder.h"

namespace crossing {

shared_dialogs::TFormAbout* NewKelvarinAbout(ui::TComponent* owner) {
    return ui::NewComponent<shared_dialogs::TFormAbout>(owner, "crossing/forms/TFormAbout.form");
}

void ShowKelvarinAbout(shared_dialogs::TFormAbout& form) {
    shared_dialogs::ShowAbout(
        form, {"Kelvara",
               "Calculation of overhead communication and\r\npower lines crossings with engineering objects "
               "and\r\nnatural obstacles",
               "Расчёт пересечений ВЛ связи и\r\nэлектропередачи с инженерными сооружениями и\r\n"
               "естественными препятствиями",
               "Orvane engineering team", "Инженерная группа Орване", 2017, 440, 0});
}

// The shared dialogs register themselves through their own function; the units dialog is added
// here beside them.
void RegisterDialogClasses() {
    shared_dialogs::RegisterSharedDialogClasses();
    ui::RegisterClass<TFormUnitsDlg>();
}

}  // namespace crossing

/*
 * Makes the shared About window from Tarvel's layout and passes both languages' texts at each
 * showing, so one window follows a language change.
 */
#include "span/tarvel_about.h"

namespace span {

shared_dialogs::TFormAbout* NewTarvelAbout(ui::TComponent* owner) {
    return ui::NewComponent<shared_dialogs::TFormAbout>(owner, "span/forms/TFormAbout_Tarvel.form");
}

void ShowTarvelAbout(shared_dialogs::TFormAbout& form) {
    // The 210 is shown as version 2.1.
    shared_dialogs::ShowAbout(form, {"Tarvel", "Calculation of equivalent span", "Расчёт приведённого пролёта",
                                     "Orvane engineering team", "Инженерная группа Орване", 2016, 210, 0});
}

}  // namespace span

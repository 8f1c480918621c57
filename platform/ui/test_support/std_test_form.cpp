// The standard controls' test form: see std_test_form.h.
#include "platform/ui/test_support/std_test_form.h"

namespace ui::test {

// The controls come from the form file, so the form's layout and texts can change there without
// touching this class.
TStdTestForm::TStdTestForm(TComponent* owner) : TForm(owner) { InitForm("forms/std_controls.form"); }

void TStdTestForm::Describe(ClassBuilder<TStdTestForm>& c) {
    // The strings are the names a form file uses, so each must match the file's spelling when a
    // member is renamed here.
    c.Field("Top", &TStdTestForm::Top);
    c.Field("NameLabel", &TStdTestForm::NameLabel);
    c.Field("Check", &TStdTestForm::Check);
    c.Field("Side", &TStdTestForm::Side);
    c.Field("Split", &TStdTestForm::Split);
    c.Field("Choice", &TStdTestForm::Choice);
    c.Field("Line", &TStdTestForm::Line);
    c.Field("OkButton", &TStdTestForm::OkButton);
    c.Field("CancelButton", &TStdTestForm::CancelButton);
    c.Handler("OkClick", &TStdTestForm::OkClick);
    c.Handler("CheckClick", &TStdTestForm::CheckClick);
    c.Handler("ChoiceClick", &TStdTestForm::ChoiceClick);
}

void TStdTestForm::OkClick(TObject*) { log.push_back("OkClick"); }
// The enumeration is logged as its number.
void TStdTestForm::CheckClick(TObject*) { log.push_back("CheckClick " + std::to_string(int(Check->GetState()))); }
void TStdTestForm::ChoiceClick(TObject*) { log.push_back("ChoiceClick " + std::to_string(Choice->GetItemIndex())); }

void RegisterStdTestForm() {
    // The standard controls and the form class are registered together, so a test needs just this
    // one call.
    RegisterStdControlClasses();
    RegisterClass<TStdTestForm>();
}

}  // namespace ui::test

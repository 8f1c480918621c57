// The scale dialog of the crossing sketch: captions in the current language, the two denominators
// and the run handler that the main window sets.
#include "crossing/sketch/scale_dialog.h"

#include <algorithm>

#include "core/localization.h"
#include "kit/buttons/button.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/panels/groupbox.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/stdctrls/label.h"

namespace crossing {

namespace {

// The edit's value as the export uses it. The edit clamps only when the user leaves it, so a value
// typed below 1 just before Run is still in its text.
int ScaleOf(kit::flat::TFlatSpinEditInteger& edit) { return std::max(1, edit.GetValue()); }

}  // namespace

TFormMashtab::TFormMashtab(ui::TComponent* owner) : TForm(owner) {
    RegisterSketchCaptions();
    InitForm("crossing/forms/TFormMashtab.form");
}

void TFormMashtab::Describe(ui::ClassBuilder<TFormMashtab>& c) {
    c.Field("GroupBox", &TFormMashtab::GroupBox);
    c.Field("LabHor", &TFormMashtab::LabHor);
    c.Field("LabVer", &TFormMashtab::LabVer);
    c.Field("MG", &TFormMashtab::MG);
    c.Field("MV", &TFormMashtab::MV);
    c.Field("ButtonRun", &TFormMashtab::ButtonRun);
    c.Field("ButtonClose", &TFormMashtab::ButtonClose);
    c.Handler("FormShow", &TFormMashtab::FormShow);
    c.Handler("ButtonRunClick", &TFormMashtab::ButtonRunClick);
    c.Handler("ButtonCloseClick", &TFormMashtab::ButtonCloseClick);
}

int TFormMashtab::HorizontalScale() { return ScaleOf(*MG); }
int TFormMashtab::VerticalScale() { return ScaleOf(*MV); }

void TFormMashtab::FormShow(ui::TObject*) {
    using core::GetText;
    SetCaption(GetText("draft"));
    ButtonRun->SetCaption(GetText("Port_to_Cad"));
    ButtonClose->SetCaption(GetText("Close"));
    GroupBox->SetCaption(GetText("Scale"));
    LabHor->SetCaption(GetText("Horizontal") + ", 1 : ");
    LabVer->SetCaption(GetText("Vertical") + ", 1 : ");
}

void TFormMashtab::ButtonRunClick(ui::TObject*) {
    if (onRun_) onRun_(nullptr);
}

void TFormMashtab::ButtonCloseClick(ui::TObject*) { Close(); }

void RegisterSketchCaptions() {
    core::AddText("Replace_file_1", "The file ;Файл ");
    core::AddText("Replace_file_2", " already exists. Replace it?; уже существует. Заменить его?");
    core::AddText("Sketch_not_opened",
                  "The sketch was written to the file \"%1\", but no program to open it was found on this "
                  "computer.;Эскиз записан в файл \"%1\", но на компьютере не найдена программа, которая его "
                  "открывает.");
}

void RegisterSketchClasses() { ui::RegisterClass<TFormMashtab>(); }

}  // namespace crossing

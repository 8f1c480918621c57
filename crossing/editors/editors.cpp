// The crossing editor and the structure editor (see editors.h).
#include "crossing/editors/editors.h"

#include "platform/ui/classbuilder.h"

namespace crossing {

TFormCross::TFormCross(ui::TComponent* owner, TFormWiresBase* catalogue) : TForm(owner), Catalogue(catalogue) {}
void TFormCross::Describe(ui::ClassBuilder<TFormCross>&) {}
void TFormCross::ShowIntersect(const core::TIntersect&) {}
void TFormCross::StoreIntersect(core::TIntersect&) const {}
bool TFormCross::NumbersConvert() const { return true; }
void TFormCross::ApplyLanguage() {}
void TFormCross::UpdateUnitLabels() {}
void TFormCross::FormShow(ui::TObject*) {}
void TFormCross::BitBtn1Click(ui::TObject*) {}
void TFormCross::BitBtnCancelClick(ui::TObject*) {}
void TFormCross::flag1Click(ui::TObject*) {}
void TFormCross::if_ves_gisClick(ui::TObject*) {}
void TFormCross::ProvodButtonClick(ui::TObject*) {}
void TFormCross::ApplyEnabling() {}

TFormTower::TFormTower(ui::TComponent* owner) : TForm(owner) {}
void TFormTower::Describe(ui::ClassBuilder<TFormTower>&) {}
void TFormTower::ShowTower(const core::TTower&, core::TCrossingMode) {}
void TFormTower::StoreTower(core::TTower&) const {}
bool TFormTower::NumbersConvert() const { return true; }
void TFormTower::ApplyLanguage() {}
void TFormTower::FormShow(ui::TObject*) {}
void TFormTower::BitBtnOkClick(ui::TObject*) {}
void TFormTower::BitBtnCancelClick(ui::TObject*) {}

void RegisterCrossCaptions() {}
void RegisterTowerCaptions() {}

void RegisterEditorClasses() {
    ui::RegisterClass<TFormCross>();
    ui::RegisterClass<TFormTower>();
}

}  // namespace crossing

// The crossing editor's wire button: the catalogue window opens inside the modal editor in selection mode;
// Select takes the chosen wire's mark, Cancel leaves the typed mark. (This file sees the kit's button
// edit, so it clicks the dialogs' buttons through their handlers: see editors/button_edit_access.h.)
#include <gtest/gtest.h>

#include <string>

#include "core/wires.h"
#include "crossing/catalogue/wires_forms.h"
#include "crossing/editors/editors.h"
#include "crossing/tests/editors/editor_fixture.h"
#include "kit/edits/button_edit.h"
#include "kit/grids/aligngrid.h"

namespace {

class KelvEditorWire : public crossing::test::EditorTest {
protected:
    ~KelvEditorWire() override { core::WiresCatalogue().Clear(); }
};

core::TWireRecord Wire(const char* name, double diameter) {
    core::TWireRecord w;
    w.Group = 1;
    w.Name = name;
    w.Diameter = diameter;
    w.Area = 70;
    w.Weight = 0.3;
    w.Modulus = 8250;
    w.Expansion = 19.2e-6;
    return w;
}

TEST_F(KelvEditorWire, TheCatalogueChoosesTheWireInsideTheEditor) {
    // A catalogue in fresh folders (created empty), then two wires.
    auto* catalogue = ui::NewComponent<crossing::TFormWiresBase>(
        &ui::Application(), crossing::CatalogueFolders{dir.Path() + "/data/", dir.Path() + "/program/"});
    core::WiresCatalogue().Add(Wire("АС 70/11", 11.4));
    core::WiresCatalogue().Add(Wire("АС 95/16", 13.5));
    auto* f = ui::NewComponent<crossing::TFormCross>(&ui::Application(), catalogue);
    core::TIntersect x;
    x.Name = "1";
    x.WireMark = "М 16";
    f->ShowIntersect(x);
    ASSERT_TRUE(f->Provod->OnButtonClick);  // bound by the form file

    h.WhenIdle([&] {
        f->Provod->OnButtonClick(f->Provod);  // the catalogue, nested
        EXPECT_EQ(f->Provod->GetText(), "АС 95/16");
        EXPECT_FALSE(catalogue->SelectMode);
        f->Provod->OnButtonClick(f->Provod);  // again, cancelled there
        EXPECT_EQ(f->Provod->GetText(), "АС 95/16");
        f->BitBtn1Click(nullptr);
    });
    h.WhenIdle([&] {
        EXPECT_TRUE(catalogue->SelectMode);
        EXPECT_EQ(catalogue->Grid->Cells(0, 1), "АС 95/16");
        catalogue->Grid->SetRow(1);
        catalogue->BitBtnSelectClick(nullptr);
    });
    h.WhenIdle([&] {
        catalogue->Grid->SetRow(0);
        catalogue->BitBtnCancelClick(nullptr);
    });
    ASSERT_EQ(f->ShowModal(), ui::mrOk);
    f->StoreIntersect(x);
    EXPECT_EQ(x.WireMark, "АС 95/16");

    // Without a catalogue window the button does nothing.
    ui::Free(f);
    auto* alone = ui::NewComponent<crossing::TFormCross>(&ui::Application());
    alone->ShowIntersect(x);
    alone->Provod->OnButtonClick(alone->Provod);
    EXPECT_EQ(alone->Provod->GetText(), "АС 95/16");
}

}  // namespace

// A form holding every button of the kit (forms/buttons/buttons.form, embedded) reads and writes back to
// the same text: defaults are left out, stored rules and the order of dependent properties hold.
#include <gtest/gtest.h>

#include "kit/buttons/bitbtn.h"
#include "kit/buttons/control_button.h"
#include "kit/buttons/glyph_button.h"
#include "kit/kit.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menus/menus.h"
#include "platform/objects/resources.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;

TEST(KitButtonsForm, ReadsAndWritesBackTheSameText) {
    kit::RegisterKitClasses();
    // The class library registers neither (the programs' own registrations do).
    RegisterClass<TImageList>();
    RegisterClass<TPopupMenu>();
    test::AppHarness h;
    const std::string text(LoadResource("forms/buttons/buttons.form"));
    auto* form = Application().CreateForm<TForm>();
    ReadComponentText(*form, text, "buttons.form");
    auto* first = dynamic_cast<kit::TQzRadioButton*>(form->FindComponent("First"));
    auto* second = dynamic_cast<kit::TQzRadioButton*>(form->FindComponent("Second"));
    auto* flat = dynamic_cast<kit::TQzButton*>(form->FindComponent("Flat"));
    auto* wires = dynamic_cast<kit::TQzMenuButton*>(form->FindComponent("Wires"));
    ASSERT_TRUE(first && second && flat && wires);
    EXPECT_TRUE(first->GetChecked());
    // ReadOnly of one radio button spreads to its siblings, also to one read before it.
    EXPECT_TRUE(first->GetReadOnly());
    EXPECT_TRUE(flat->GetDown());
    EXPECT_EQ(wires->GetDropDownMenu(), form->FindComponent("WireMenu"));
    EXPECT_EQ(WriteComponentText(*form), text);
}

}  // namespace

// The form holding every control of the kit's labels, buttons (push, bitmap, menu, control), tool button,
// check controls and radio group
// (forms/labels/kit_controls.form): it reads, every control takes its properties, and it writes back to
// the same text, so defaults are left out and the stored rules hold.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "kit/buttons/bitbtn.h"
#include "kit/buttons/button.h"
#include "kit/buttons/control_button.h"
#include "kit/buttons/glyph_button.h"
#include "kit/labels/label.h"
#include "kit/radiogroup/radiogroup.h"
#include "kit/test_support/stored_png_codec.h"
#include "kit/toolbar/tool_button.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/objects/resources.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace kit;

class TKitControlsForm : public TForm {
    KV_OBJECT(TKitControlsForm, TForm)
public:
    explicit TKitControlsForm(TComponent* owner) : TForm(owner) {}
    static void Describe(ClassBuilder<TKitControlsForm>& c) {
        c.Field("Title", &TKitControlsForm::Title);
        c.Field("Link", &TKitControlsForm::Link);
        c.Field("Ok", &TKitControlsForm::Ok);
        c.Field("Up", &TKitControlsForm::Up);
        c.Field("Save", &TKitControlsForm::Save);
        c.Field("Single", &TKitControlsForm::Single);
        c.Field("Mode", &TKitControlsForm::Mode);
        c.Field("Run", &TKitControlsForm::Run);
        c.Field("Close", &TKitControlsForm::Close);
        c.Field("Export", &TKitControlsForm::Export);
    }
    TQzLabel* Title = nullptr;
    TQzURLLabel* Link = nullptr;
    TQzButton* Ok = nullptr;
    TQzControlButton* Up = nullptr;
    TQzCheckBox* Save = nullptr;
    TQzRadioButton* Single = nullptr;
    TQzRadioGroup* Mode = nullptr;
    TQzToolButton* Run = nullptr;
    TQzBitBtn* Close = nullptr;
    TQzMenuButton* Export = nullptr;
};

class KitControlsForm : public ::testing::Test {
protected:
    KitControlsForm() {
        RegisterKitClasses();
        RegisterClass<TKitControlsForm>();
    }
    ui::test::AppHarness h;
    kit::test::ScopedStoredPngCodec codec;  // the bitmap button's kind picture is a PNG resource
};

TEST_F(KitControlsForm, ReadsAndWritesBackTheSameText) {
    const std::string text(LoadResource("forms/labels/kit_controls.form"));
    auto* form = Application().CreateForm<TKitControlsForm>();
    ReadComponentText(*form, text, "kit_controls.form");
    ASSERT_NE(form->Title, nullptr);
    // The label: its published settings, its colours taken from the font when loaded.
    EXPECT_EQ(form->Title->GetTextStyle(), tsRecessed);
    EXPECT_EQ(form->Title->GetShadowColor(), gdi::clBtnFace);
    EXPECT_EQ(form->Title->GetBorderSides(), (TSides{sdLeft, sdTop}));
    EXPECT_EQ(form->Title->GetBorderInner(), fsFlat);
    EXPECT_TRUE(form->Title->GetFlyByEnabled());
    EXPECT_EQ(form->Title->CurrentTextColor(), form->Title->GetFont()->GetColor());
    EXPECT_EQ(form->Title->GetColor(), gdi::clBtnFace);  // parent colour, not written
    // The link: its own defaults (hand cursor, highlight colour, underlined font) are not written.
    ASSERT_NE(form->Link, nullptr);
    EXPECT_EQ(form->Link->GetURL(), "https://example.org/");
    EXPECT_EQ(form->Link->GetCursor(), crQzHandPoint);
    // The buttons, check controls, the radio group (rebuilt once) and the tool button.
    ASSERT_TRUE(form->Ok && form->Up && form->Save && form->Single && form->Mode && form->Run);
    EXPECT_TRUE(form->Ok->GetDefault());
    EXPECT_EQ(form->Save->GetTextStyle(), tsRecessed);
    EXPECT_TRUE(form->Single->GetChecked());
    EXPECT_EQ(form->Mode->RebuildCount(), 1);
    ASSERT_EQ(form->Mode->ButtonCount(), 2);
    EXPECT_TRUE(form->Mode->Buttons(0)->GetChecked());
    EXPECT_EQ(form->Run->GetCaption(), "Run");
    // The bitmap button takes its kind's caption and modal result, which are then not written; the menu
    // button's default width is 110.
    ASSERT_TRUE(form->Close && form->Export);
    EXPECT_EQ(form->Close->GetKind(), bkClose);
    EXPECT_EQ(form->Close->GetCaption(), "&Close");
    EXPECT_EQ(form->Export->GetWidth(), 110);
    EXPECT_FALSE(form->Export->GetShowArrow());
    EXPECT_EQ(WriteComponentText(*form), text);
}

TEST_F(KitControlsForm, NonDefaultValuesAreWrittenAndReadBack) {
    auto* form = Application().CreateForm<TKitControlsForm>();
    form->SetName("KitControlsForm");
    auto* l = NewComponent<TQzLabel>(form);
    l->SetName("Title");
    l->SetParent(form);
    l->SetAngle(-90);
    l->SetBlinkColor(gdi::clRed);
    l->SetBorderOuter(fsStatus);
    l->SetCondenseCaption(ccWithinPath);
    l->SetFrameControllerNotifications(TQzFrameControllerNotifications{fcpColor, fcpFrameStyle});
    l->SetParentColor(false);
    l->SetColor(gdi::clWindow);
    const std::string text = WriteComponentText(*form);
    for (const char* line : {"Angle = 270", "BlinkColor = clRed", "BorderOuter = fsStatus", "AutoSize = False",
                             "CondenseCaption = ccWithinPath", "Rotation = roFlat", "Color = clWindow",
                             "FrameControllerNotifications = [fcpColor, fcpFrameStyle]", "Font.Name = \"Verdana\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    Free(form);
    auto* again = Application().CreateForm<TKitControlsForm>();
    ReadComponentText(*again, text, "written.form");
    ASSERT_NE(again->Title, nullptr);
    EXPECT_EQ(again->Title->GetAngle(), 270);
    EXPECT_EQ(again->Title->GetRotation(), roFlat);
    EXPECT_EQ(again->Title->GetFont()->GetName(), "Verdana");
    EXPECT_EQ(WriteComponentText(*again), text);
}

TEST_F(KitControlsForm, ObsoletePropertiesAreReadAndNeverWritten) {
    const std::string old =
        "TKitControlsForm KitControlsForm {\n"
        "  TQzLabel Title {\n"
        "    FrameSides = [sdLeft, sdBottom]\n"
        "    Caption = \"x\"\n"
        "  }\n"
        "}\n";
    auto* form = Application().CreateForm<TKitControlsForm>();
    ReadComponentText(*form, old, "old.form");
    ASSERT_NE(form->Title, nullptr);
    EXPECT_EQ(form->Title->GetCaption(), "x");
    EXPECT_EQ(form->Title->GetBorderSides(), kAllSides);
    EXPECT_EQ(WriteComponentText(*form).find("FrameSides"), std::string::npos);
}

}  // namespace

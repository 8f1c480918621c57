// The kit's framed edit through the application's input path (AppHarness on NullHost, fixed-metric
// fonts): the state colour table, the colour that follows Color, Enter-as-Tab keeping what was typed,
// the drop button's strip, keys, clicks and read-only suppression, the hot flags, and the validation
// message.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kit/edits/edit.h"
#include "kit/edits/edits.h"
#include "kit/kit.h"
#include "kit/services/themes.h"
#include "platform/objects/filer.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/objects/typinfo.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzCustomEdit;
using kit::TQzEdit;

// An edit that wants the drop button, as the kit's descendants do.
class TDropEdit : public TQzEdit {
    KV_OBJECT(TDropEdit, TQzEdit)
public:
    using TQzEdit::TQzEdit;
    static void Describe(ClassBuilder<TDropEdit>&) {}
    void WantButton(bool v) { SetDropButtonVisible(v); }
};

struct Log : TObject {
    std::vector<std::string> events;
    void DropDown(TObject*) { events.push_back("dropdown"); }
    void CloseUp(TObject*) { events.push_back("closeup"); }
    void Enter(TObject*) { events.push_back("mouseenter"); }
    void Leave(TObject*) { events.push_back("mouseleave"); }
    void Validate(TObject*, std::string& message) { message = answer; }
    std::string answer;
};

class KitEdit : public ::testing::Test {
protected:
    KitEdit() {
        kit::RegisterEditsClasses();
        RegisterClass<TDropEdit>();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    template <class T> T* Add(int x, int y, int w = 120) {
        T* c = NewComponent<T>(form);
        c->SetParent(form);
        c->SetBounds(x, y, w, c->GetHeight());
        h.Drain();
        return c;
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        h.Drain();
    }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Log log;
};

TEST_F(KitEdit, StateColourFollowsEnabledFocusAndReadOnly) {
    auto* e = Add<TQzEdit>(10, 10);
    auto* other = Add<TQzEdit>(10, 40);
    e->SetFocusColor(gdi::clAqua);
    e->SetDisabledColor(gdi::clGray);
    e->SetReadOnlyColor(gdi::clYellow);
    // enabled, focused, read-only, read-only colour on focus -> the colour shown
    const std::vector<std::tuple<bool, bool, bool, bool, TColor>> table{
        {true, false, false, false, gdi::clWindow}, {true, true, false, false, gdi::clAqua},
        {true, false, true, false, gdi::clYellow},  {true, true, true, false, gdi::clAqua},
        {true, true, true, true, gdi::clYellow},    {true, false, true, true, gdi::clYellow},
        {false, false, false, false, gdi::clGray},  {false, false, true, true, gdi::clGray},
    };
    for (const auto& [enabled, focused, readOnly, onFocus, expected] : table) {
        e->SetEnabled(true);
        Focus(focused ? static_cast<TWinControl*>(e) : other);
        e->SetReadOnlyColorOnFocus(onFocus);
        e->SetReadOnly(readOnly);
        e->SetEnabled(enabled);
        h.Drain();
        EXPECT_EQ(e->GetColor(), expected) << enabled << focused << readOnly << onFocus;
    }
    // The colour reaches the native painting: the background of the client area.
    e->SetEnabled(true);
    e->SetReadOnly(true);
    Focus(other);
    EXPECT_EQ(h.Pixel(e->Handle(), 0, 0), gdi::ColorToRGB(gdi::clYellow));
    // A read-only edit changes nothing when typed into, and keeps its colour.
    Focus(e);
    e->SetText("Опора 7");
    Type("ж");
    Key(VK_BACK);
    EXPECT_EQ(e->GetText(), "Опора 7");
}

TEST_F(KitEdit, SettingColorMovesTheFocusColourOnlyWhileTheyAreEqual) {
    auto* e = Add<TQzEdit>(10, 10);
    Add<TQzEdit>(10, 40);
    e->SetColor(gdi::clLime);
    EXPECT_EQ(e->NormalColor(), gdi::clLime);
    EXPECT_EQ(e->GetFocusColor(), gdi::clLime);
    Focus(e);
    EXPECT_EQ(e->GetColor(), gdi::clLime);
    e->SetFocusColor(gdi::clAqua);
    EXPECT_EQ(e->GetColor(), gdi::clAqua);  // focused: the new focus colour shows at once
    e->SetColor(gdi::clSilver);              // a user's colour while focused moves the normal colour
    EXPECT_EQ(e->GetFocusColor(), gdi::clAqua);
    EXPECT_EQ(e->NormalColor(), gdi::clSilver);
    // The control's own state changes do not move the normal colour.
    form->SelectNext(e, true, true);
    h.Drain();
    EXPECT_EQ(e->GetColor(), gdi::clSilver);
    Focus(e);
    EXPECT_EQ(e->GetColor(), gdi::clAqua);
    EXPECT_EQ(e->NormalColor(), gdi::clSilver);
}

TEST_F(KitEdit, FocusColourIsWrittenToTheFormOnlyWhenItsRgbDiffers) {
    auto* e = Add<TQzEdit>(10, 10);
    const PropInfo* p = GetPropInfo(*e, "FocusColor");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsStored(*e));
    e->SetColor(gdi::clWhite);  // clWindow and white are the same RGB in the default scheme
    e->SetFocusColor(gdi::clWindow);
    EXPECT_EQ(gdi::ColorToRGB(gdi::clWindow), gdi::ColorToRGB(gdi::clWhite));
    EXPECT_FALSE(p->IsStored(*e));
    e->SetFocusColor(gdi::clAqua);
    EXPECT_TRUE(p->IsStored(*e));
}

TEST_F(KitEdit, EnterAsTabMovesTheFocusAndKeepsWhatWasTyped) {
    auto* a = Add<TQzEdit>(10, 10);
    auto* b = Add<TQzEdit>(10, 40);
    a->SetTabOnEnter(true);
    Focus(a);
    Type("Пролёт 12");
    EXPECT_EQ(a->GetSelStart(), 9);  // characters, not bytes
    Key(VK_RETURN);
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(a->GetText(), "Пролёт 12");
    EXPECT_FALSE(a->InControl());
    EXPECT_TRUE(b->InControl());
    // Without TabOnEnter, Enter stays in the edit and types nothing either.
    Key(VK_RETURN);
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(b->GetText(), "");
}

TEST_F(KitEdit, DropButtonTakesItsStripAndIsPressedThroughByKeysAndMouse) {
    auto* e = Add<TDropEdit>(10, 10, 120);
    Add<TQzEdit>(10, 40);
    const int plainWidth = e->GetClientWidth();
    EXPECT_EQ(plainWidth, 120 - 4);  // the sunken border
    e->OnDropDown = TNotifyEvent::Of(&log, &Log::DropDown);
    e->OnCloseUp = TNotifyEvent::Of(&log, &Log::CloseUp);
    e->WantButton(true);
    h.Drain();
    ASSERT_TRUE(e->DropButtonShown());
    EXPECT_EQ(e->GetClientWidth(), 120 - 4 - 17);
    Focus(e);
    Type("ab");
    Key(VK_F4);
    EXPECT_EQ(log.events, (std::vector<std::string>{"dropdown", "closeup"}));
    Key(VK_DOWN, {ui::test::ssAlt});
    EXPECT_EQ(log.events.size(), 4u);
    Key(VK_DOWN);  // without Alt the key is the edit's
    EXPECT_EQ(log.events.size(), 4u);
    EXPECT_EQ(e->GetText(), "ab");
    EXPECT_EQ(e->GetButtonState(), TQzCustomEdit::ButtonState::Up);

    // A click in the button's cell (client x from the client width on) presses it through.
    log.events.clear();
    h.Click(e->Handle(), e->GetClientWidth() + 8, 5);
    h.Drain();
    EXPECT_EQ(log.events, (std::vector<std::string>{"dropdown", "closeup"}));
    EXPECT_TRUE(e->MouseOverButton());
    EXPECT_EQ(GetCapture(), HWND(0));
    // A right click on it is swallowed; a click in the text is the edit's.
    h.Click(e->Handle(), e->GetClientWidth() + 8, 5, 2);
    h.Click(e->Handle(), 3, 5);
    h.Drain();
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_FALSE(e->MouseOverButton());

    // The cell is painted: the classic combo button's face colour inside it.
    EXPECT_EQ(h.Pixel(e->Handle(), e->GetClientWidth() + 3, 3), gdi::ColorToRGB(gdi::clBtnFace));

    // Read-only hides the button and gives the strip back; writable restores it.
    e->SetReadOnly(true);
    h.Drain();
    EXPECT_FALSE(e->DropButtonShown());
    EXPECT_EQ(e->GetClientWidth(), plainWidth);
    Key(VK_F4);
    EXPECT_EQ(log.events.size(), 2u);
    e->SetReadOnly(false);
    h.Drain();
    EXPECT_TRUE(e->DropButtonShown());
    EXPECT_EQ(e->GetText(), "ab");  // the re-created windows kept the text
}

TEST_F(KitEdit, HotFlagsFollowMouseAndFocusAndHotTrackingShowsTheFrame) {
    auto* e = Add<TQzEdit>(10, 10);
    e->OnMouseEnter = TNotifyEvent::Of(&log, &Log::Enter);
    e->OnMouseLeave = TNotifyEvent::Of(&log, &Log::Leave);
    h.Move(e->Handle(), 5, 5);
    h.Drain();
    EXPECT_TRUE(e->OverControl());
    h.Move(form->Handle(), 300, 200);
    h.Drain();
    EXPECT_FALSE(e->OverControl());
    EXPECT_EQ(log.events, (std::vector<std::string>{"mouseenter", "mouseleave"}));

    e->SetCtl3D(false);
    EXPECT_FALSE(e->GetFrameVisible());
    e->SetFrameHotTrack(true);
    EXPECT_TRUE(e->GetFrameVisible());
    EXPECT_TRUE(e->GetCtl3D());  // the frame is drawn into the sunken border
}

TEST_F(KitEdit, AlignmentGivesTheEditStyleAndMultiLineIsNeverSet) {
    auto* e = Add<TQzEdit>(10, 10);
    e->SetText("12,5");
    e->SetAlignment(taRightJustify);
    EXPECT_EQ(GetWindowLongPtr(e->Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER | ES_MULTILINE), ES_RIGHT);
    e->SetAlignment(taCenter);
    EXPECT_EQ(GetWindowLongPtr(e->Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER | ES_MULTILINE), ES_CENTER);
    EXPECT_NE(GetWindowLongPtr(e->Handle(), GWL_STYLE) & WS_CLIPCHILDREN, 0);
    EXPECT_EQ(e->GetText(), "12,5");
}

TEST_F(KitEdit, ValidationErrorAsksTheEventForItsMessage) {
    auto* e = Add<TQzEdit>(10, 10);
    e->SetEditMask("000");
    e->SetText("1a");
    e->OnValidateError = kit::TValidateErrorEvent::Of(&log, &Log::Validate);
    log.answer = "Номер опоры: три цифры";
    try {
        e->ValidateEdit();
        ADD_FAILURE() << "no error raised";
    } catch (const EDBEditError& x) {
        EXPECT_EQ(std::string(x.what()), log.answer);
    }
    log.answer.clear();  // an empty message: the masked edit's own error
    unsigned beeps = BeepCount();
    EXPECT_THROW(e->ValidateEdit(), EDBEditError);
    EXPECT_EQ(BeepCount(), beeps + 1);
}

}  // namespace

namespace {

using namespace ui;
using kit::TQzEdit;

class KitEditFrame : public ::testing::Test {
protected:
    KitEditFrame() {
        kit::RegisterKitClasses();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    TQzEdit* Add(int y) {
        auto* e = NewComponent<TQzEdit>(form);
        e->SetParent(form);
        e->SetBounds(10, y, 120, e->GetHeight());
        h.Drain();
        return e;
    }
    gdi::COLORREF Rgb(TColor c) { return gdi::ColorToRGB(c); }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
};

TEST_F(KitEditFrame, FlatFrameIsDrawnIntoTheSunkenBorderOnTheChosenSides) {
    auto* e = Add(10);
    e->SetFramingPreference(kit::fpCustomFraming);
    e->SetFrameColor(gdi::clRed);
    e->SetFrameVisible(true);
    h.Drain();
    // Client (0, 0) lies inside the 2-pixel border: -2 is the outer ring (the frame), -1 the cover ring.
    EXPECT_EQ(h.Pixel(e->Handle(), -2, 5), Rgb(gdi::clRed));
    EXPECT_EQ(h.Pixel(e->Handle(), -1, 5), Rgb(gdi::clWindow));
    EXPECT_EQ(h.Pixel(e->Handle(), 30, -2), Rgb(gdi::clRed));
    EXPECT_EQ(h.Pixel(e->Handle(), e->GetClientWidth() + 1, 5), Rgb(gdi::clRed));
    e->SetFrameSides(kit::TSides{kit::sdTop});
    h.Drain();
    EXPECT_EQ(h.Pixel(e->Handle(), 30, -2), Rgb(gdi::clRed));
    EXPECT_EQ(h.Pixel(e->Handle(), -2, 5), Rgb(gdi::clWindow));  // covered in Color, no frame
    // Hot tracking: the hot colour and bold style while the focus is in it.
    e->SetFrameHotColor(gdi::clBlue);
    e->SetFrameHotTrack(true);
    EXPECT_EQ(e->GetFrameSides(), kit::kAllSides);  // switched on at run time: all four sides
    e->SetFocus();
    h.Drain();
    EXPECT_EQ(h.Pixel(e->Handle(), -2, 5), Rgb(gdi::clBlue));
    EXPECT_EQ(h.Pixel(e->Handle(), -1, 5), Rgb(gdi::clBlue));  // fsFlatBold: two pixels
}

int GrayPixels(ui::test::Harness& h, TQzEdit* e) {
    int n = 0;
    for (int y = 0; y < e->GetClientHeight(); ++y)
        for (int x = 0; x < e->GetClientWidth(); ++x) n += h.Pixel(e->Handle(), x, y) == gdi::ColorToRGB(gdi::clGrayText);
    return n;
}

TEST_F(KitEditFrame, WithVisualStylesTheThemedFramingPaintsNoFrameAndTheCueBannerIsSent) {
    auto* e = Add(10);
    Add(40)->SetFocus();
    e->SetTextHint("Номер пролёта");  // no visual styles: no cue banner
    h.Drain();
    EXPECT_EQ(GrayPixels(h, e), 0);
    kit::ScopedThemeService themes(std::make_unique<kit::RecordingThemeService>());
    e->SetFrameColor(gdi::clRed);
    e->SetFrameVisible(true);  // FramingPreference fpXPThemes by default; the window is made again
    h.Drain();
    EXPECT_NE(h.Pixel(e->Handle(), -2, 5), Rgb(gdi::clRed));
    EXPECT_GT(GrayPixels(h, e), 0);  // the new window got the cue banner
    e->SetFramingPreference(kit::fpCustomFraming);
    h.Drain();
    EXPECT_EQ(h.Pixel(e->Handle(), -2, 5), Rgb(gdi::clRed));
}

TEST_F(KitEditFrame, ControllerPushesItsSettingsAndTheyAreNotWrittenToTheForm) {
    auto* ctl = NewComponent<kit::TQzFrameController>(form);
    ctl->SetName("Frames");
    ctl->SetFocusColor(gdi::clAqua);
    ctl->SetFrameColor(gdi::clGreen);
    auto* e = Add(10);
    e->SetName("E");
    auto n = kit::kAllFrameControllerNotifications;
    n.Exclude(kit::fcpFrameColor);
    e->SetFrameControllerNotifications(n);
    e->SetFrameController(ctl);
    EXPECT_EQ(e->GetFocusColor(), gdi::clAqua);
    EXPECT_EQ(e->GetFrameColor(), gdi::clBtnShadow);  // not among its notifications
    const PropInfo* focus = GetPropInfo(*e, "FocusColor");
    const PropInfo* frame = GetPropInfo(*e, "FrameColor");
    e->SetFrameColor(gdi::clRed);
    EXPECT_FALSE(focus->IsStored(*e));
    EXPECT_TRUE(frame->IsStored(*e));
    // A controller that goes is forgotten.
    Free(ctl);
    EXPECT_EQ(e->GetFrameController(), nullptr);
    EXPECT_TRUE(focus->IsStored(*e));
}

TEST_F(KitEditFrame, OlderFormPropertiesAreReadAndHotTrackFromAFormKeepsItsSides) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzEdit A { Left = 8  Top = 8  Width = 100  Height = 21  FrameFlat = True  FrameFlatStyle = fsFlat }
  TQzEdit B { Left = 8  Top = 40  Width = 100  Height = 21  FrameFocusStyle = fsRaised }
  TQzEdit C { Left = 8  Top = 70  Width = 100  Height = 21  FrameSides = [sdLeft, sdBottom]  FrameHotTrack = True
    Text = "Пролёт" }
  TQzEdit D { Left = 8  Top = 100  Width = 100  Height = 21  FrameFocusStyle = FSBUMP }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "edits.form");
    auto* a = dynamic_cast<TQzEdit*>(f->FindComponent("A"));
    auto* b = dynamic_cast<TQzEdit*>(f->FindComponent("B"));
    auto* c = dynamic_cast<TQzEdit*>(f->FindComponent("C"));
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->GetFrameHotTrack());
    EXPECT_EQ(a->GetFrameStyle(), kit::fsStatus);
    EXPECT_EQ(a->GetFrameHotStyle(), kit::fsLowered);
    EXPECT_EQ(b->GetFrameHotStyle(), kit::fsRaised);
    // An identifier of a form is compared without case, as the frame controller reads the same property.
    auto* d = dynamic_cast<TQzEdit*>(f->FindComponent("D"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetFrameHotStyle(), kit::fsBump);
    EXPECT_EQ(c->GetFrameSides(), (kit::TSides{kit::sdLeft, kit::sdBottom}));
    EXPECT_TRUE(c->GetFrameVisible());
    EXPECT_EQ(c->GetText(), "Пролёт");
    // Written back: the current properties, never the older ones.
    std::string out = WriteComponentText(*f);
    EXPECT_EQ(out.find("FrameFlat"), std::string::npos);
    EXPECT_EQ(out.find("FrameFocusStyle"), std::string::npos);
    EXPECT_NE(out.find("FrameHotStyle = fsLowered"), std::string::npos);
}

}  // namespace

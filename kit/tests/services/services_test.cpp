// The shared kit services: the blink list on the fake clock, the frame controller's pushes into a
// recording control, its form streaming with obsolete properties, text helpers, monitors and releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/services/blinking.h"
#include "kit/services/frame_controller.h"
#include "kit/services/system.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"
#include "platform/win/test_support/harness.h"
#include "tools/testsupport/testsupport.h"

namespace kit {
namespace {

// A control that may blink: answers CM_ISBLINKING as told and records the states it is sent.
class BlinkProbe : public ui::TControl {
    KV_OBJECT(BlinkProbe, ui::TControl)
public:
    explicit BlinkProbe(ui::TComponent* owner) : ui::TControl(owner) {}
    // Both blink messages are answered here and never reach the base class. The rest go on to
    // TControl, which still needs them to behave as a control. A probe with blinking false answers
    // 0, and that answer is what keeps it from being sent any state.
    void WndProc(ui::TMessage& m) override {
        if (m.Msg == ui::win::CM_ISBLINKING) {
            m.Result = blinking ? 1 : 0;
            return;
        }
        if (m.Msg == ui::win::CM_BLINKSTATE) {
            // WParam carries the new state. Keeping the states in arrival order lets the test
            // check the number of ticks as well as their values.
            states.push_back(static_cast<int>(m.WParam));
            return;
        }
        ui::TControl::WndProc(m);
    }
    bool blinking = false;
    std::vector<int> states;
};

TEST(KitBlinking, OnlyBlinkingControlsAreToldAndTheListLivesWithItsControls) {
    // Declared before the probes, so the harness with its fake clock is destroyed after them.
    ui::test::Harness h;
    BlinkProbe a(nullptr), b(nullptr);
    a.blinking = true;
    // AcquireBlinkingControls returns a list that can be used at once, while BlinkingControls
    // returns a pointer that is null when there is no list. That is why the checks for its end
    // further down go through the pointer.
    AcquireBlinkingControls().Attach(&a);
    AcquireBlinkingControls().Attach(&b);
    ASSERT_EQ(BlinkingControls()->Count(), 2);
    // One millisecond short of the first interval: 499 brings no tick, and 499 + 1 = 500 brings
    // the first.
    h.Advance(499);
    EXPECT_TRUE(a.states.empty());
    h.Advance(1);
    EXPECT_EQ(a.states, (std::vector<int>{0}));  // the state starts at 1, so the first tick sends 0
    // b is attached just like a, but it answered 0 to CM_ISBLINKING, so the tick passes it by.
    EXPECT_TRUE(b.states.empty());
    h.Advance(500);
    EXPECT_EQ(a.states, (std::vector<int>{0, 1}));
    // Detaching something never attached is ignored.
    BlinkingControls()->Detach(nullptr);
    BlinkingControls()->Detach(&a);
    // The release is conditional. Two controls were attached and one has left, so the count is 1
    // and the list must survive this call. After b leaves too, the same call ends it.
    ReleaseBlinkListWhenEmpty();
    ASSERT_NE(BlinkingControls(), nullptr);  // b is still there
    BlinkingControls()->Detach(&b);
    ReleaseBlinkListWhenEmpty();
    EXPECT_EQ(BlinkingControls(), nullptr);
    // A fresh list starts again at 1.
    a.states.clear();
    AcquireBlinkingControls().Attach(&a);
    EXPECT_EQ(BlinkingControls()->BlinkState(), 1);
    h.Advance(500);
    EXPECT_EQ(a.states, (std::vector<int>{0}));
    // The timer runs IntervalA in state 0 and IntervalB in state 1; changing the running phase's interval
    // starts it again.
    BlinkingControls()->SetIntervalB(200);
    // The last tick left the state at 0, so A is the running phase and this call restarts the
    // timer: the next tick comes 300 ms from here. B was set while not running, so its 200 ms
    // first count after the switch to state 1.
    BlinkingControls()->SetIntervalA(300);
    h.Advance(299);
    EXPECT_EQ(a.states, (std::vector<int>{0}));
    h.Advance(1);
    EXPECT_EQ(a.states, (std::vector<int>{0, 1}));
    h.Advance(199);
    // State 1 has now lasted 199 ms of its 200, so there is no third entry yet. The next
    // millisecond adds it.
    EXPECT_EQ(a.states.size(), 2u);
    h.Advance(1);
    EXPECT_EQ(a.states, (std::vector<int>{0, 1, 0}));
    // The probe is a local variable, so it leaves the list before it is destroyed. The release
    // then leaves no list behind for a later test.
    BlinkingControls()->Detach(&a);
    ReleaseBlinkListWhenEmpty();
}

// A control publishing a subset of the framed controls' properties, recording every write.
class FramedProbe : public ui::TControl {
    KV_OBJECT(FramedProbe, ui::TControl)
public:
    explicit FramedProbe(ui::TComponent* owner) : ui::TControl(owner) {}
    // The controller knows nothing of this class, so the names published here are its way in: a
    // setting reaches the probe through the property of that name. Renaming or dropping one
    // changes what the log comparisons below see.
    static void Describe(ui::ClassBuilder<FramedProbe>& c) {
        using P = FramedProbe;
        c.Property("Color", &P::GetPColor, &P::SetPColor).Color();
        c.Property("ParentColor", &P::GetPParentColor, &P::SetPParentColor);
        c.Property("DisabledColor", &P::GetDisabledColor, &P::SetDisabledColor).Color();
        c.Property("FocusColor", &P::GetFocusColor, &P::SetFocusColor).Color();
        c.Property("FrameColor", &P::GetFrameColor, &P::SetFrameColor).Color();
        c.Property("FrameHotTrack", &P::GetFrameHotTrack, &P::SetFrameHotTrack);
        c.Property("FrameSides", &P::GetFrameSides, &P::SetFrameSides).Enum(kSideNames);
        c.Property("FrameStyle", &P::GetFrameStyle, &P::SetFrameStyle).Enum(kFrameStyleNames);
        c.Property("FrameVisible", &P::GetFrameVisible, &P::SetFrameVisible);
        // This property is the control's own filter, not a setting to be pushed. Its setter writes
        // no log entry, so the log holds pushed settings alone.
        c.Property("FrameControllerNotifications", &P::GetNotif, &P::SetNotif).Enum(kFrameControllerPropertyNames);
    }
    TColor GetPColor() const { return color; }
    // The comma expression stores the value and then logs the name, with no test for equality. The
    // log therefore counts writes, not changes, and a needless second push would show up. The
    // other logging setters work the same way.
    void SetPColor(TColor v) { color = v, log.push_back("Color"); }
    bool GetPParentColor() const { return parentColor; }
    void SetPParentColor(bool v) { parentColor = v, log.push_back("ParentColor"); }
    TColor GetDisabledColor() const { return disabled; }
    void SetDisabledColor(TColor v) { disabled = v, log.push_back("DisabledColor"); }
    TColor GetFocusColor() const { return focus; }
    void SetFocusColor(TColor v) { focus = v, log.push_back("FocusColor"); }
    TColor GetFrameColor() const { return frame; }
    void SetFrameColor(TColor v) { frame = v, log.push_back("FrameColor"); }
    bool GetFrameHotTrack() const { return hotTrack; }
    void SetFrameHotTrack(bool v) { hotTrack = v, log.push_back("FrameHotTrack"); }
    TSides GetFrameSides() const { return sides; }
    void SetFrameSides(TSides v) { sides = v, log.push_back("FrameSides"); }
    TFrameStyle GetFrameStyle() const { return style; }
    void SetFrameStyle(TFrameStyle v) { style = v, log.push_back("FrameStyle"); }
    bool GetFrameVisible() const { return visible; }
    void SetFrameVisible(bool v) { visible = v, log.push_back("FrameVisible"); }
    TQzFrameControllerNotifications GetNotif() const { return notif; }
    void SetNotif(TQzFrameControllerNotifications v) { notif = v; }

    TColor color = 0, disabled = 0, focus = 0, frame = 0;
    // parentColor starts true, the opposite of what the controller pushes by default, so finding
    // it false after Link proves that the write took place.
    bool parentColor = true, hotTrack = false, visible = false;
    TSides sides;
    TFrameStyle style = fsNone;
    // With all bits set nothing is filtered. A test that wants a setting held back takes its bit
    // out.
    TQzFrameControllerNotifications notif = kAllFrameControllerNotifications;
    std::vector<std::string> log;
};

// A control that pulls the settings itself.
class PullingProbe : public ui::TControl, public IFrameControllerClient {
    KV_OBJECT(PullingProbe, ui::TControl)
public:
    explicit PullingProbe(ui::TComponent* owner) : ui::TControl(owner) {}
    // A linked client gets this one call in place of property writes, so the counter equals the
    // number of pushes, however many settings each one covers.
    void ApplyFrameController() override { ++pulls; }
    int pulls = 0;
};

using Log = std::vector<std::string>;

TEST(KitFrameController, LinkPushesEverythingInOrderOnce) {
    TQzFrameController fc(nullptr);
    FramedProbe p(nullptr);
    // Set while no control is linked. The controller keeps the value and Link delivers it, as the
    // check on p.frame shows.
    fc.SetFrameColor(gdi::clRed);
    fc.Link(&p);
    // Comparing whole vectors fixes the order as well as the set: nine writes, with ParentColor
    // ahead of Color.
    EXPECT_EQ(p.log, (Log{"ParentColor", "Color", "DisabledColor", "FocusColor", "FrameColor", "FrameHotTrack",
                          "FrameSides", "FrameStyle", "FrameVisible"}));
    EXPECT_EQ(p.frame, gdi::clRed);
    EXPECT_FALSE(p.parentColor);
    EXPECT_EQ(p.sides, kAllSides);
    EXPECT_EQ(p.style, fsFlat);
    // Linking again pushes nothing.
    p.log.clear();
    fc.Link(&p);
    EXPECT_TRUE(p.log.empty());
    // The second Link added no duplicate entry, which is why a single Unlink at the end brings the
    // count to 0.
    EXPECT_EQ(fc.LinkedCount(), 1);
    // With ParentColor on, the colour is not pushed by a full push.
    fc.SetParentColor(true);
    EXPECT_EQ(p.log, (Log{"ParentColor"}));
    p.log.clear();
    fc.UpdateControls();
    // The full push writes the other settings too, so the test counts one name instead of
    // comparing the log. Whole strings are compared, so FrameColor or FocusColor does not count as
    // Color.
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "Color"), 0);
    fc.Unlink(&p);
    EXPECT_EQ(fc.LinkedCount(), 0);
}

TEST(KitFrameController, UpdatesAreBatchedAndNotificationsFilter) {
    TQzFrameController fc(nullptr);
    // Declared after the controller and never unlinked in this test, so the probe is destroyed
    // first and the controller has to cope with a linked control going away.
    FramedProbe p(nullptr);
    fc.Link(&p);
    p.log.clear();
    fc.BeginUpdate();
    // Updates nest. After two BeginUpdate calls the first EndUpdate still leaves one open, so the
    // log stays empty until the second.
    fc.BeginUpdate();
    fc.SetFrameColor(gdi::clRed);
    fc.SetFrameStyle(fsLowered);
    fc.EndUpdate();
    EXPECT_TRUE(p.log.empty());
    fc.EndUpdate();
    EXPECT_EQ(p.log.size(), 9u);  // one full push
    EXPECT_EQ(p.style, fsLowered);
    // Without the fcpColor bit the control keeps its colour.
    p.notif = kAllFrameControllerNotifications - TQzFrameControllerNotifications{fcpColor};
    // Written to the field and not through the setter, so the log is untouched. Lime is neither
    // the controller's old colour nor its new one, so any push would be noticed.
    p.color = gdi::clLime;
    p.log.clear();
    fc.SetColor(gdi::clYellow);
    EXPECT_EQ(p.color, gdi::clLime);
    EXPECT_TRUE(p.log.empty());
    // Color: the focus colour follows when it equalled the old colour (both clWindow by default), but
    // only fcpColor is pushed.
    EXPECT_EQ(fc.GetFocusColor(), gdi::clYellow);
    p.notif = kAllFrameControllerNotifications;
    fc.SetColor(gdi::clAqua);
    EXPECT_EQ(p.log, (Log{"Color"}));
    // Hot tracking on: the frame becomes visible (pushed) and the sides all four (not pushed).
    fc.SetFrameSides(TSides{sdTop});
    p.log.clear();
    fc.SetFrameHotTrack(true);
    EXPECT_EQ(p.log, (Log{"FrameVisible", "FrameHotTrack"}));
    EXPECT_EQ(fc.GetFrameSides(), kAllSides);
    // Controller and control now differ in their sides. They stay so until FrameSides is next
    // pushed, for example by a full push.
    EXPECT_EQ(p.sides, TSides{sdTop});
}

TEST(KitFrameController, ClientsPullAndFreedControlsLeaveTheList) {
    TQzFrameController fc(nullptr);
    PullingProbe pull(nullptr);
    fc.Link(&pull);
    EXPECT_EQ(pull.pulls, 1);
    fc.SetFrameColor(gdi::clRed);
    EXPECT_EQ(pull.pulls, 2);
    {
        // The inner scope destroys this control while it is still linked. No Unlink is called, so
        // the count falling from 2 to 1 comes from the destruction itself.
        FramedProbe gone(nullptr);
        fc.Link(&gone);
        EXPECT_EQ(fc.LinkedCount(), 2);
    }
    EXPECT_EQ(fc.LinkedCount(), 1);
    fc.SetFrameColor(gdi::clBlue);  // must not touch the freed control
    EXPECT_EQ(pull.pulls, 3);
    // Assign from another controller copies the settings and pushes once.
    TQzFrameController other(nullptr);
    other.SetFrameStyle(fsGroove);
    other.SetReadOnlyColor(gdi::clLime);
    fc.Assign(&other);
    EXPECT_EQ(fc.GetFrameStyle(), fsGroove);
    EXPECT_EQ(fc.GetReadOnlyColor(), gdi::clLime);
    // The count was 1 after Link, 2 after red and 3 after blue. Assign brought in two changed
    // settings and still adds just one.
    EXPECT_EQ(pull.pulls, 4);
    // A source that is not a frame controller is refused with an exception.
    EXPECT_THROW(fc.Assign(&pull), plat::Exception);
    fc.Unlink(&pull);
}

TEST(KitFrameController, StreamsWithDefaultsOmittedAndObsoletePropertiesRead) {
    ui::test::Harness h;
    // The text below names kit classes, so they have to be registered before the reader meets
    // them.
    RegisterKitClasses();
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzRegIniFile Store { Path = "kit.ini"  RegAccess = [keyRead, keyWrite] }
  TQzFrameController FC { FocusColor = clYellow  FrameFlat = True  FrameFlatStyle = fsBump  RegIniFile = Store }
  TQzFrameController FC2 { ParentColor = True  Color = clRed  FrameFocusStyle = fsRaised }
}
)";
    auto* f = ui::NewComponent<ui::TForm>(&ui::Application());
    ui::ReadComponentText(*f, text, "controllers.form");
    auto* fc = dynamic_cast<TQzFrameController*>(f->FindComponent("FC"));
    auto* fc2 = dynamic_cast<TQzFrameController*>(f->FindComponent("FC2"));
    auto* store = dynamic_cast<TQzRegIniFile*>(f->FindComponent("Store"));
    ASSERT_TRUE(fc && fc2 && store);
    // The text sets neither FrameHotTrack nor FrameVisible for FC. Both come from reading the
    // obsolete properties.
    EXPECT_TRUE(fc->GetFrameHotTrack());
    EXPECT_TRUE(fc->GetFrameVisible());
    // The fsBump given for FrameFlatStyle ends up in neither style: the frame style reads fsStatus
    // and the hot style fsLowered.
    EXPECT_EQ(fc->GetFrameStyle(), fsStatus);
    EXPECT_EQ(fc->GetFrameHotStyle(), fsLowered);
    EXPECT_EQ(fc->GetRegIniFile(), store);
    EXPECT_EQ(fc2->GetFrameHotStyle(), fsRaised);
    EXPECT_FALSE(fc2->GetParentColor());  // the colour's writer turns ParentColor off
    const std::string written = ui::WriteComponentText(*f);
    // Cuts out the text from the name up to the next closing brace, so it suits blocks without
    // nested ones. The added " {" keeps FC from matching FC2. If the name is absent, start is npos
    // and substr throws, which fails the test.
    const auto block = [&](const std::string& name) {
        const auto start = written.find(name + " {");
        return written.substr(start, written.find('}', start) - start);
    };
    const std::string fcText = block("TQzFrameController FC"), storeText = block("TQzRegIniFile Store");
    EXPECT_EQ(fcText.find("FrameFlat"), std::string::npos) << written;  // obsolete: never written
    // As a substring this also rules out any longer property name ending in Color with that value.
    EXPECT_EQ(fcText.find("Color = clWindow"), std::string::npos) << written;
    EXPECT_NE(fcText.find("FocusColor = clYellow"), std::string::npos) << written;
    // What was read from obsolete names is written under the current ones, so one load and save
    // brings an old form up to date.
    EXPECT_NE(fcText.find("FrameStyle = fsStatus"), std::string::npos) << written;
    EXPECT_NE(fcText.find("FrameHotStyle = fsLowered"), std::string::npos) << written;
    EXPECT_NE(fcText.find("RegIniFile = Store"), std::string::npos) << written;
    EXPECT_EQ(fcText.find("FramingPreference"), std::string::npos) << written;
    EXPECT_NE(storeText.find("RegAccess = [keyRead, keyWrite]"), std::string::npos) << written;
    EXPECT_EQ(storeText.find("PathType"), std::string::npos) << written;
    // Freeing the store clears the reference.
    ui::Free(store);
    EXPECT_EQ(fc->GetRegIniFile(), nullptr);
    ui::Free(f);
    // Read back, the text stays the same.
    auto* copy = ui::NewComponent<ui::TForm>(&ui::Application());
    // The text was taken before the store was freed, so it still holds the reference to Store. The
    // original input would not pass this check, because its obsolete names are not written back.
    ui::ReadComponentText(*copy, written, "copy.form");
    EXPECT_EQ(ui::WriteComponentText(*copy), written);
    ui::Free(copy);
}

TEST(KitText, StripAccelChars) {
    const std::pair<std::string, std::string> cases[] = {
        {"&&", "&"}, {"&File", "File"}, {"a&", "a&"}, {"", ""}, {"&", "&"}, {"Save &As", "Save As"},
        {"R&&D", "R&D"}, {"&Файл", "Файл"}, {"Пр&авка&", "Правка&"}};
    // A doubled ampersand yields one, a single one is dropped, and one with nothing after it
    // stays. In "Пр&авка&" the first goes and the last is kept.
    for (const auto& [in, out] : cases) EXPECT_EQ(StripAccelChars(in), out) << in;
    // In UTF-8 this byte begins many Cyrillic letters, yet it does not count as a lead byte here.
    EXPECT_FALSE(InLeadBytes('\xD0'));
    ByteSet set;
    set.set(200);
    EXPECT_TRUE(ByteInSet(200, set));
    EXPECT_FALSE(ByteInSet(201, set));
}

TEST(KitSystem, ReleaseTables) {
    // The platform version is global state. The guard puts it back when the test ends, also when
    // it ends early.
    kvtest::ScopedRestore restore(GetPlatformVersion, SetPlatformVersion);
    struct Case {
        PlatformVersion v;
        std::vector<int> exact, atLeast;  // the indices that hold
    };
    const Case cases[] = {
        {{1, 4, 0}, {0}, {0}},                       // Windows 95
        {{1, 4, 10}, {2}, {0}},                      // 98
        {{1, 4, 90}, {3}, {0, 3}},                   // Me
        {{2, 4, 0}, {1}, {0, 1}},                    // NT 4
        {{2, 5, 0}, {4}, {0, 1, 3, 4}},              // 2000
        {{2, 5, 1}, {5}, {0, 1, 3, 4, 5}},           // XP
        {{2, 5, 2}, {6}, {0, 1, 3, 4, 5, 6}},        // Server 2003
        {{2, 6, 0}, {7}, {0, 1, 3, 4, 5, 6, 7}},     // Vista
        {{2, 6, 1}, {}, {0, 1, 3, 4, 5, 6, 7}},      // the fixed answer here
    };
    for (const Case& k : cases) {
        SetPlatformVersion(k.v);
        // All eight indices are tried for each version, so an index missing from a list is checked
        // to be false and not merely left out.
        for (int i = 0; i < 8; ++i) {
            const bool exact = std::find(k.exact.begin(), k.exact.end(), i) != k.exact.end();
            const bool atLeast = std::find(k.atLeast.begin(), k.atLeast.end(), i) != k.atLeast.end();
            EXPECT_EQ(IsExactWindowsRelease(i), exact) << k.v.platformId << " " << k.v.major << "." << k.v.minor << " #" << i;
            EXPECT_EQ(IsAtLeastWindowsRelease(i), atLeast) << k.v.platformId << " " << k.v.major << "." << k.v.minor << " #" << i;
        }
    }
}

TEST(KitSystem, MonitorsAndFonts) {
    ui::test::Harness h;
    // Each entry gives the bounds first and the work area second. On the first monitor they differ
    // at the bottom, 768 against 740, so the two rectangle functions cannot be confused.
    h.Null()->SetMonitors({{{1024, 0, 2048, 768}, {1024, 0, 2048, 740}, false},
                           {{0, 0, 1024, 768}, {0, 30, 1024, 768}, true}});
    auto m = FindMonitorAt({1500, 10});
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(MonitorWorkRect(*m), (TRect{1024, 0, 2048, 740}));
    EXPECT_EQ(MonitorBoundsRect(*m), (TRect{1024, 0, 2048, 768}));
    // A point on no monitor gives an empty result, not the nearest monitor.
    EXPECT_FALSE(FindMonitorAt({3000, 10}).has_value());
    EXPECT_FALSE(FindMonitorAt({2048, 10}).has_value());  // right edge is outside
    auto* f = ui::NewComponent<ui::TForm>(&ui::Application());
    f->SetBounds(1100, 100, 200, 100);
    // The form spans x from 1100 to 1300, wholly on the first monitor listed, so that monitor's
    // work area is expected, with a width of 2048 - 1024 = 1024.
    EXPECT_EQ(WorkAreaFor(*f), (TRect{1024, 0, 2048, 740}));
    EXPECT_EQ(WorkAreaWidthFor(*f), 1024);
    ui::TFont font;
    EXPECT_FALSE(FontIsTrueType(font));  // "MS Sans Serif" is a raster face
    font.SetName("Tahoma");
    EXPECT_TRUE(FontIsTrueType(font));
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::SelectObject(dc, font.Handle());
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    // The metrics have been copied into tm, so the device context can go before they are compared.
    gdi::DeleteDC(dc);
    EXPECT_EQ(FontLineHeight(font), tm.tmHeight + 2);
    font.SetStyle(ui::TFontStyles{ui::fsBold, ui::fsItalic});
    const gdi::HFONT rotated = CreateRotatedFont(font, 90);
    gdi::LOGFONT lf;
    ASSERT_TRUE(gdi::GetObject(rotated, lf));
    // GDI measures escapement in tenths of a degree, so 90 degrees become 900. The weight of 700
    // is GDI's value for bold.
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_EQ(lf.lfHeight, font.GetHeight());
    EXPECT_EQ(lf.lfFaceName, "Tahoma");
    // The rotated font is a handle of its own, separate from the TFont it was made from, and the
    // caller deletes it.
    gdi::DeleteObject(rotated);
    ui::Free(f);
}

}  // namespace
}  // namespace kit

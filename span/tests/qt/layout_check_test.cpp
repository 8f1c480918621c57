// Every window of Kelvarin and Tarvel, in both languages and both unit systems, measured with the
// pinned fonts as the programs draw them: no caption, label, check box, button, group box or panel
// text runs out of its control (word-wrapped texts: their lines and their height), no two controls'
// texts overlap, and the toolbars show every tool button whole at the size the window opens with; Tarvel's
// right-aligned results keep the edit's margin from the field's border. Each
// window (each page of a page control) is written as a PNG under the build tree (span/layout_screens/)
// for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/localization.h"
#include "core/wires.h"
#include "crossing/app/main_form.h"
#include "crossing/app/program.h"
#include "kit/buttons/button.h"
#include "kit/buttons/glyph_button.h"
#include "kit/edits/edit.h"
#include "kit/grids/aligngrid.h"
#include "kit/panels/groupbox.h"
#include "kit/panels/panel.h"
#include "kit/tabs/page_control.h"
#include "kit/toolbar/tool_button.h"
#include "kit/toolbar/toolbar.h"
#include "platform/base/files.h"
#include "platform/base/settings_store.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_codec.h"
#include "platform/qt/qt_host.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/groupbox.h"
#include "platform/ui/stdctrls/label.h"
#include "platform/ui/test_support/app_harness.h"
#include "span/main_form.h"
#include "span/startup.h"

namespace {

using ui::TControl;
using ui::TPoint;
using ui::TRect;

// Text measured in a control's font on a screen context, as the controls measure it.
class Measure {
public:
    Measure() : dc_(gdi::CreateCompatibleDC(0)) {}
    ~Measure() { gdi::DeleteDC(dc_); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // The lines of text as DrawText lays them out in a box `width` wide (wrapped when asked).
    TRect Lines(TControl* c, const std::string& text, int width, bool wrap, bool prefix = true) {
        gdi::SelectObject(dc_, c->GetFont()->Handle());
        TRect r{0, 0, width, 0};
        gdi::DrawText(dc_, text, -1, r,
                      gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | (wrap ? gdi::DT_WORDBREAK : 0u) |
                          (prefix ? 0u : gdi::DT_NOPREFIX));
        return r;
    }

private:
    gdi::HDC dc_;
};

bool Intersect(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const TRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class LayoutCheck {
public:
    explicit LayoutCheck(std::string where) : where_(std::move(where)) {}

    void Form(ui::TCustomForm* form) {
        form_ = form;
        texts_.clear();
        Walk(form, nullptr);
        for (std::size_t i = 0; i < texts_.size(); ++i)
            for (std::size_t j = i + 1; j < texts_.size(); ++j) {
                const Placed& a = texts_[i];
                const Placed& b = texts_[j];
                if (a.page != b.page || Contains(a.control, b.control) || Contains(b.control, a.control)) continue;
                if (Intersect(a.rect, b.rect))
                    Problem(a.control, "its text " + Text(a.rect) + " overlaps the text of " + Name(b.control) + " " +
                                           Text(b.rect));
            }
    }

    const std::set<std::string>& Problems() const { return problems_; }

private:
    struct Placed {
        TControl* control;
        TControl* page;  // the tab sheet the control is on (texts of different sheets never show together)
        TRect rect;      // in the form's client coordinates
    };

    // The control's name, or for an unnamed one (the label of a labelled edit) its parent's and class.
    std::string Name(TControl* c) const {
        std::string name = c->GetName();
        for (TControl* p = c; name.empty() && p->GetParent() != nullptr; p = p->GetParent())
            if (!p->GetParent()->GetName().empty()) name = p->GetParent()->GetName() + "/" + c->ClassName();
        return form_->GetName() + "." + name;
    }
    void Problem(TControl* c, const std::string& what) {
        problems_.insert(where_ + ": " + Name(c) + " \"" + c->GetText() + "\": " + what);
    }
    static bool Contains(TControl* outer, TControl* inner) {
        for (TControl* p = inner->GetParent(); p != nullptr; p = p->GetParent())
            if (p == outer) return true;
        return false;
    }
    TPoint Origin(TControl* c) const {
        TPoint p = c->ClientToScreen({0, 0});
        TPoint f = form_->ClientToScreen({0, 0});
        return {p.x - f.x, p.y - f.y};
    }
    void Place(TControl* c, TControl* page, TRect r) {
        const TPoint o = Origin(c);
        texts_.push_back({c, page, {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}});
    }

    void Walk(ui::TWinControl* parent, TControl* page) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            // Pages not showing are checked when they show (CheckForms turns every page).
            if (!c->GetVisible()) continue;
            TControl* sheet = dynamic_cast<kit::TQzTabSheet*>(c) ? c : page;
            Check(c, sheet);
            if (auto* w = dynamic_cast<ui::TWinControl*>(c)) Walk(w, sheet);
        }
    }

    void Check(TControl* c, TControl* page) {
        const std::string text = c->GetText();
        const TRect client = c->GetClientRect();
        if (auto* label = dynamic_cast<ui::TCustomLabel*>(c)) {
            if (text.empty()) return;
            const bool wrap = label->GetWordWrap();
            const TRect lines = measure_.Lines(c, text, client.Width(), wrap, label->GetShowAccelChar());
            if (lines.Width() > client.Width() || lines.Height() > client.Height())
                Problem(c, "needs " + std::to_string(lines.Width()) + " x " + std::to_string(lines.Height()) +
                               " pixels, has " + std::to_string(client.Width()) + " x " +
                               std::to_string(client.Height()));
            int left = 0;
            if (label->GetAlignment() == ui::taRightJustify) left = client.Width() - lines.Width();
            else if (label->GetAlignment() == ui::taCenter) left = (client.Width() - lines.Width()) / 2;
            Place(c, page, {left, 0, left + lines.Width(), lines.Height()});
        } else if (dynamic_cast<ui::TBoundLabel*>(c) != nullptr) {
            // The label of a labelled edit: its lines as drawn, within its size.
            if (text.empty()) return;
            const TRect lines = measure_.Lines(c, text, 0, false);
            if (lines.Width() > client.Width() || lines.Height() > client.Height())
                Problem(c, "needs " + std::to_string(lines.Width()) + " x " + std::to_string(lines.Height()) +
                               " pixels, has " + std::to_string(client.Width()) + " x " +
                               std::to_string(client.Height()));
            if (c->GetLeft() < 0) Problem(c, "starts left of its parent, at " + std::to_string(c->GetLeft()));
            Place(c, page, {0, 0, lines.Width(), lines.Height()});
        } else if (dynamic_cast<kit::TQzCustomGlyphButton*>(c) != nullptr) {
            // Check boxes and radio buttons of the kit: the text beside a 13-pixel glyph, wrapped.
            if (text.empty()) return;
            const TRect box{client.left + 1 + 13 + 4, client.top + 1, client.right - 1, client.bottom - 1};
            const TRect lines = measure_.Lines(c, text, box.Width(), true);
            const TRect one = measure_.Lines(c, text, box.Width(), false);
            if (one.Width() > box.Width() || lines.Height() > box.Height())
                Problem(c, "needs " + std::to_string(one.Width()) + " pixels in one line, has " +
                               std::to_string(box.Width()) + " x " + std::to_string(box.Height()));
            Place(c, page, {box.left, box.top, box.left + std::min(one.Width(), box.Width()), box.top + lines.Height()});
        } else if (dynamic_cast<ui::TCustomCheckBox*>(c) != nullptr || dynamic_cast<ui::TRadioButton*>(c) != nullptr) {
            if (text.empty()) return;
            const TRect one = measure_.Lines(c, text, 0, false);
            if (13 + 4 + one.Width() > client.Width())
                Problem(c, "needs " + std::to_string(13 + 4 + one.Width()) + " pixels with its box, has " +
                               std::to_string(client.Width()));
            Place(c, page, {17, 0, std::min(client.Width(), 17 + one.Width()), std::min(client.Height(), one.Height())});
        } else if (dynamic_cast<ui::TButton*>(c) != nullptr || dynamic_cast<kit::TQzCustomButton*>(c) != nullptr) {
            if (text.empty()) return;
            const TRect one = measure_.Lines(c, text, 0, false);
            if (one.Width() + 8 > client.Width())
                Problem(c, "needs " + std::to_string(one.Width() + 8) + " pixels with its margins, has " +
                               std::to_string(client.Width()));
        } else if (dynamic_cast<ui::TCustomGroupBox*>(c) != nullptr || dynamic_cast<kit::TQzCustomGroupBox*>(c) != nullptr) {
            if (text.empty()) return;
            const TRect one = measure_.Lines(c, text, 0, false);
            if (8 + one.Width() + 8 > c->GetWidth())
                Problem(c, "caption needs " + std::to_string(16 + one.Width()) + " pixels, has " +
                               std::to_string(c->GetWidth()));
            Place(c, page, {8, -client.top, 8 + one.Width(), -client.top + one.Height()});
        } else if (auto* tool = dynamic_cast<kit::TQzToolButton*>(c)) {
            auto* bar = dynamic_cast<kit::TQzToolbar*>(tool->GetParent());
            if (bar == nullptr) return;
            int room = bar->GetClientWidth();
            if (bar->GetShowChevron() && bar->Chevron() != nullptr && bar->Chevron()->GetVisible())
                room = bar->Chevron()->GetLeft();
            if (tool->GetLeft() < room && tool->GetLeft() + tool->GetWidth() > room)
                Problem(c, "cut by the toolbar's edge at " + std::to_string(room) + " (button " +
                               std::to_string(tool->GetLeft()) + ".." + std::to_string(tool->GetLeft() + tool->GetWidth()) + ")");
            // At the window's size as it opens, no button is left to the chevron's popup.
            if (tool->GetLeft() >= room)
                Problem(c, "reachable only through the chevron (button at " + std::to_string(tool->GetLeft()) +
                               ", the toolbar shows up to " + std::to_string(room) + ")");
        } else if (dynamic_cast<kit::TQzCustomPanel*>(c) != nullptr && dynamic_cast<kit::TQzToolbar*>(c) == nullptr) {
            if (text.empty()) return;
            const TRect one = measure_.Lines(c, text, 0, false);
            if (one.Width() + 4 > client.Width())
                Problem(c, "needs " + std::to_string(one.Width() + 4) + " pixels, has " + std::to_string(client.Width()));
        }
    }

    std::string where_;
    ui::TCustomForm* form_ = nullptr;
    Measure measure_;
    std::vector<Placed> texts_;
    std::set<std::string> problems_;  // a form is checked once for each page it shows
};

// Writes what a window shows as a PNG for review by eye.
void Capture(ui::test::AppHarness& h, ui::TCustomForm* form, const std::string& name) {
    h.Drain();
    const gdi::Surface shot = h.Snapshot(form->Handle());
    const std::vector<std::uint8_t> png = gdi::CurrentImageCodec()->Encode(shot, gdi::ImageFormat::Png);
    std::filesystem::create_directories(KV_SCREENS_DIR);
    std::ofstream(std::string(KV_SCREENS_DIR) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Shows each page of every page control of the form in turn, checking and capturing the form with it.
void CheckPages(ui::test::AppHarness& h, LayoutCheck& check, ui::TCustomForm* form, ui::TWinControl* parent,
                const std::string& name) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* pages = dynamic_cast<kit::TQzPageControl*>(parent->Controls(i));
        if (pages == nullptr) {
            if (auto* w = dynamic_cast<ui::TWinControl*>(parent->Controls(i))) CheckPages(h, check, form, w, name);
            continue;
        }
        const int active = pages->GetActivePageIndex();
        for (int p = 0; p < pages->PageCount(); ++p) {
            pages->SetActivePageIndex(p);
            h.Drain();
            check.Form(form);
            Capture(h, form, name + "_" + pages->GetName() + std::to_string(p));
        }
        pages->SetActivePageIndex(active);
    }
}

void CollectForms(ui::TComponent* owner, std::vector<ui::TCustomForm*>& out) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        ui::TComponent* c = owner->Components(i);
        if (auto* form = dynamic_cast<ui::TCustomForm*>(c)) out.push_back(form);
        CollectForms(c, out);
    }
}

std::set<std::string> CheckForms(ui::test::AppHarness& h, const std::string& where, const std::string& tag) {
    LayoutCheck check(where);
    std::vector<ui::TCustomForm*> forms;
    CollectForms(&ui::Application(), forms);  // the application's forms and the forms they own
    for (ui::TCustomForm* form : forms) {
        const bool shown = form->GetVisible();
        if (!shown) form->Show();
        h.Drain();
        check.Form(form);
        Capture(h, form, tag + "_" + form->GetName());
        CheckPages(h, check, form, form, tag + "_" + form->GetName());
        if (!shown) form->Hide();
        h.Drain();
    }
    return check.Problems();
}

class ProgramLayout : public ::testing::Test {
protected:
    ~ProgramLayout() override {
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
        core::WiresCatalogue().Clear();
    }
    void Store(const char* name, int value) {
        plat::SettingsStore().WriteString(core::kSettingsKey, name, std::to_string(value));
    }
    static std::string Where(const char* program, int language, int units) {
        return std::string(program) + (language == 0 ? " en" : " ru") + (units == 0 ? " SI" : " kgf");
    }
    static std::string Tag(const char* program, int language, int units) {
        return std::string(program) + (language == 0 ? "_en" : "_ru") + (units == 0 ? "_si" : "_kgf");
    }

    // Fresh settings and data folders of this run (the test main has pointed the environment at a
    // private folder already; these live inside it).
    struct Folder {
        Folder() {
            const char* base = std::getenv("TMPDIR");
            path = std::filesystem::path(base ? base : "/tmp") / ("kv-layout-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
            setenv("HOME", path.c_str(), 1);
            setenv("XDG_DATA_HOME", (path / "share").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        }
        ~Folder() { std::filesystem::remove_all(path); }
        std::string Path() const { return path.string(); }
        std::filesystem::path path;
    } dir;
    std::string share = dir.Path() + "/share";
};

TEST_F(ProgramLayout, EveryTextOfKelvarinFitsInBothLanguagesAndUnitSystems) {
    const std::string programFolder = dir.Path() + "/program/";
    std::filesystem::create_directories(programFolder);
    plat::WriteFileText(programFolder + "base_provod.dat",
                        plat::ReadFileText(std::string(KV_SOURCE_DIR) + "/crossing/data/base_provod.dat"));
    std::vector<std::string> problems;
    for (int language : {0, 1})
        for (int units : {0, 1}) {
            ui::test::AppHarness h(qthost::CreateHost());
            core::ResetLocalization();
            Store("Language", language);
            Store("Units", units);
            crossing::StartKelvarin();
            crossing::TFormMain& main =
                crossing::CreateKelvarinWindows(crossing::CatalogueFolders{share + "/Orvane/Morvel/", programFolder});
            main.Show();
            h.Drain();
            for (const std::string& p : CheckForms(h, Where("Kelvarin", language, units), Tag("kelvarin", language, units))) problems.push_back(p);
            ui::DestroyApplication();
            core::CaptionDictionary.Clear();
            core::WiresCatalogue().Clear();
        }
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << all;
}

TEST_F(ProgramLayout, EveryTextOfTarvelFitsInBothLanguagesAndUnitSystems) {
    std::vector<std::string> problems;
    for (int language : {0, 1})
        for (int units : {0, 1}) {
            ui::test::AppHarness h(qthost::CreateHost());
            core::ResetLocalization();
            core::CaptionDictionary.Clear();
            Store("Language", language);
            Store("Units", units);
            span::TTarvelWindows windows = span::CreateTarvelWindows();
            windows.main->Show();
            h.Drain();
            for (const std::string& p : CheckForms(h, Where("Tarvel", language, units), Tag("tarvel", language, units))) problems.push_back(p);
            ui::DestroyApplication();
        }
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << all;
}

// Tarvel's results are right-aligned numbers in read-only edits of the dialog face: the last digit keeps
// the edit's margin (a third of the font's average width of 6: 2 pixels) and its own blank column clear
// of the inner border, 3 background columns in all, in both languages; before, 2.
TEST_F(ProgramLayout, TarvelsResultsStandClearOfTheFieldBorder) {
    for (int language : {0, 1}) {
        ui::test::AppHarness h(qthost::CreateHost());
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
        Store("Language", language);
        span::TTarvelWindows windows = span::CreateTarvelWindows();
        span::TFormMain* form = windows.main;
        form->Show();
        const char* spans[] = {"100", "200", "300"};
        for (int i = 0; i < 3; ++i) form->Grid->SetCells(0, i, spans[i]);
        form->ActCalc->Execute();
        h.Drain();
        Capture(h, form, Tag("tarvel", language, 0) + "_FormMain_results");
        for (kit::TQzEdit* edit : {form->EditResult, form->EditSum}) {
            ASSERT_FALSE(edit->GetText().empty());
            const int width = edit->GetClientWidth(), height = edit->GetClientHeight();
            int lastInk = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (h.Pixel(edit->Handle(), x, y) == gdi::ColorToRGB(edit->GetFont()->GetColor())) lastInk = std::max(lastInk, x);
            ASSERT_GE(lastInk, 0) << edit->GetName();
            EXPECT_EQ(width - 1 - lastInk, 3) << edit->GetName() << " " << edit->GetText() << " language " << language;
        }
        ui::DestroyApplication();
        core::CaptionDictionary.Clear();
    }
}

}  // namespace

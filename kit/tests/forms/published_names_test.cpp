// Every published name of the kit's classes through form text. A form is generated from the property
// tables: one component of every class the kit registers, each property given a value other than the one
// it had (every event bound to a handler of the form), written as form text; read into a fresh form and
// written again, the text must come back identical. Beside it, the names each kit class publishes
// are looked up in the tables, so a name a form file of the original sets never meets "Property does not
// exist" (those without meaning here, such as ImeMode, are kept and written back all the same).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

#include "kit/kit.h"
#include "kit/tabs/page_control.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/objects/classbuilder.h"
#include "platform/objects/filer.h"
#include "platform/objects/lists.h"
#include "platform/objects/typinfo.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;

// A delegate no code calls: the form's handler of one event signature, found again by name when the
// text is written.
struct NamedDelegate : DelegateBase {
    // The type adds no data of its own, only values for fields of DelegateBase, so a copy made as
    // a plain DelegateBase keeps everything. Root and thunk are the same for all handlers of one
    // form, and the id alone tells them apart. It is stored in one byte, so distinct ids must stay
    // within 255: 257 would be stored as 1.
    NamedDelegate(TObject* root, int id) {
        object_ = root;
        thunk_ = reinterpret_cast<void*>(&Marker);
        member_[0] = static_cast<unsigned char>(id);
    }
    // Empty on purpose: just its address is used, as the thunk value common to all these
    // delegates.
    static void Marker() {}
};

// The root form: its class description grows one handler per event signature the generator meets.
class TAllNamesForm : public TForm {
public:
    explicit TAllNamesForm(TComponent* owner) : TForm(owner) {}
    // One mutable description for the whole process, built on the first call. It is returned
    // without const so that HandlerFor can append to it, and every instance of the form shares it:
    // handlers added while the first form is filled are there when the second form reads the text.
    static ClassInfo& Info() {
        static ClassInfo info = [] {
            ClassInfo i;
            i.name = "TAllNamesForm";
            i.parent = &TForm::StaticClass();
            return i;
        }();
        return info;
    }
    // Returns the same object that HandlerFor extends, not a copy, so a lookup through any
    // instance sees handlers added after that instance was made.
    const ClassInfo& ClassType() const override { return Info(); }
    // The handler name for a signature, added on first use.
    static std::string HandlerFor(std::type_index signature) {
        // A linear search by signature comes first, so events with the same signature share one
        // handler and the list grows only with new signatures.
        ClassInfo& info = Info();
        for (const HandlerInfo& h : info.handlers)
            if (h.signature == signature) return h.name;
        // Ids start at 1 and handlers are never removed here, so size + 1 is always a fresh
        // number: an empty list gives Handler1, a list of four gives Handler5.
        const int id = static_cast<int>(info.handlers.size()) + 1;
        std::string name = "Handler" + std::to_string(id);
        // The id is captured by value, because the factory outlives this call. The root is a
        // parameter instead, so the same handler name yields a delegate for whichever form asks,
        // be it the one generated or the one read back. The return type cuts NamedDelegate down to
        // DelegateBase, which loses nothing since all its state lives in the base.
        info.handlers.push_back({name, signature, [id](TObject& root) -> DelegateBase { return NamedDelegate(&root, id); }});
        return name;
    }
};

// Gives each published property a value other than its present one; records what could not be set.
class Generator {
public:
    // Keeps a reference only, so the form must outlive the generator.
    explicit Generator(TAllNamesForm& root) : root_(root) {}

    // Visits the published properties of one object and calls itself, through PerturbOne, for
    // nested objects. The path is a prefix that already ends in a dot, such as "TQzEdit.", and
    // depth counts the nesting, starting at 0 for a component.
    void Perturb(TObject& o, const std::string& path, int depth) {
        for (const PropInfo* p : GetPropList(o)) {
            // Name is left out because the string rule would turn it into "SetName" on every
            // component and destroy the unique names the test gives out. Properties without a
            // setter cannot be changed at all.
            if (p->name == "Name" || !p->Writable()) continue;
            try {
                PerturbOne(o, *p, path + p->name, depth);
            } catch (const std::exception& e) {
                // A refusal is noted and the loop goes on, so one strict setter does not keep the
                // remaining properties from being set. The entry reads "TQzEdit.Action: message";
                // the last check of the round-trip test relies on the dot before the name and the
                // colon after it.
                refused.push_back(path + p->name + ": " + e.what());
            }
        }
    }

    // Filled across all Perturb calls on this generator, nested ones included, and read once the
    // round trip is over.
    std::vector<std::string> refused;

private:
    // Changes one property according to its kind. An exception from a setter is not handled here
    // but passes up to the loop in Perturb.
    void PerturbOne(TObject& o, const PropInfo& p, const std::string& path, int depth) {
        switch (p.kind) {
        case PropKind::Boolean: p.setOrd(o, p.getOrd(o) ? 0 : 1); break;
        case PropKind::Integer:
        case PropKind::Cardinal: {
            const std::int64_t v = p.getOrd(o);
            // Steps up by one, or down when the value already sits at the maximum, so the result
            // stays in range: with a maximum of 255, 254 becomes 255 and 255 becomes 254.
            p.setOrd(o, v < p.maxValue ? v + 1 : v - 1);
            break;
        }
        // Moves to the next name and wraps at the end: with three names, 0 becomes 1 and 2 becomes
        // 0. This takes the ordinals to run from 0 without gaps. An enumeration of a single name
        // keeps its value, as 1 % 1 is 0.
        case PropKind::Enum: p.setOrd(o, (p.getOrd(o) + 1) % static_cast<std::int64_t>(p.names.size())); break;
        // Flips the lowest bit, which adds the set's first element or takes it out, and leaves the
        // others alone: 0 becomes 1, and 3 becomes 2.
        case PropKind::Set: p.setOrd(o, p.getOrd(o) ^ 1); break;
        // Two candidates are needed, so that a property already holding the first one still
        // changes.
        case PropKind::Color: p.setOrd(o, p.getOrd(o) == 0x0000FF ? 0x00FF00 : 0x0000FF); break;
        case PropKind::Cursor: p.setOrd(o, p.getOrd(o) == crCross ? crHandPoint : crCross); break;
        // Set without a look at the present value, so a shortcut that is already Ctrl+A would stay
        // as it is.
        case PropKind::ShortCut: p.setOrd(o, scCtrl | 'A'); break;
        // 1.5 is exact in binary, so a whole number gains a short decimal fraction (0 becomes 1.5)
        // and the text shows whether the fraction survives.
        case PropKind::Float: p.setFloat(o, p.getFloat(o) + 1.5L); break;
        // The property's name is part of the value, so two strings swapped between properties of
        // one component would show up in the text.
        case PropKind::String: p.setStr(o, "Set" + p.name); break;
        case PropKind::Event:
            // HandlerFor runs first, as the argument, and registers the signature if it is new;
            // FindHandler therefore finds the name it is given. The result is used at once and not
            // kept, since a later HandlerFor call may grow the list. The delegate is made for the
            // form, not for the component that owns the event.
            p.setEvent(o, root_.ClassType().FindHandler(TAllNamesForm::HandlerFor(p.eventSignature))->make(root_));
            break;
        case PropKind::Object: {
            TObject* sub = p.getObj(o);
            // A null sub-object fails both casts and is left alone.
            if (auto* list = dynamic_cast<TStrings*>(sub)) {
                // Two different lines, so that both the number and the order of the entries are
                // tested. They are added after whatever the list already holds.
                list->Add("First " + p.name);
                list->Add("Second " + p.name);
            } else if (sub != nullptr && dynamic_cast<TComponent*>(sub) == nullptr && depth < 2) {
                // Plain sub-objects are entered, with "TQzPanel.Font" becoming the prefix
                // "TQzPanel.Font.". Components are not, as they are reached by reference and have
                // a name and an entry of their own. The depth limit lets calls run at depths 0, 1
                // and 2 and stops objects that refer to each other from recursing without end.
                Perturb(*sub, path + ".", depth + 1);
            }
            break;
        }
        default: break;  // references to other components stay empty
        }
    }

    // The form whose class holds the handlers and which all generated delegates point to.
    TAllNamesForm& root_;
};

// The names each class publishes, by class (the platform's own published names such as Align, Anchors,
// Enabled or OnClick are only listed where the class itself publishes them).
const std::map<std::string, std::vector<std::string>>& PublishedNames() {
    // Each key must be a name FindClass knows. The lists are a lower bound: a listed name that is
    // not published fails the test, while a published name missing here goes unnoticed. Not every
    // class in KitClasses has an entry, and TQzTabSheet appears here but not there.
    static const std::map<std::string, std::vector<std::string>> names{
        {"TQzPanel",
         {"Align", "Alignment", "AlignmentVertical", "Anchors", "AutoSize", "BiDiMode", "Constraints", "Ctl3D",
          "DragCursor", "DragKind", "DragMode", "Enabled", "Font", "ParentBiDiMode", "ParentCtl3D", "ParentFont",
          "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Visible", "BevelWidth", "BorderInner",
          "BorderOuter", "BorderSides", "BorderColor", "BorderHighlight", "BorderShadow", "BorderWidth", "Caption",
          "Color", "DockSite", "FlatColor", "FlatColorAdjustment", "FrameControllerNotifications",
          "FrameController", "FullRepaint", "GradientColorStyle", "GradientColorStart", "GradientColorStop",
          "GradientDirection", "GridColor", "GridStyle", "GridXSize", "GridYSize", "Locked", "PaintClientArea",
          "TextMargin", "TextMarginVertical", "ParentColor", "ShowDockClientCaptions", "ShowGrid", "Transparent",
          "UseDockManager", "VisualStyle", "WordWrap", "OnCanResize", "OnClick", "OnConstrainedResize",
          "OnContextPopup", "OnDblClick", "OnDockDrop", "OnDockOver", "OnDragDrop", "OnDragOver", "OnEndDock",
          "OnEndDrag", "OnEnter", "OnExit", "OnGetSiteInfo", "OnMouseDown", "OnMouseEnter", "OnMouseLeave",
          "OnMouseMove", "OnMouseUp", "OnPaint", "OnResize", "OnStartDock", "OnStartDrag", "OnUnDock"}},
        {"TQzGroupBox",
         {"Align", "Alignment", "Anchors", "BannerHeight", "BevelWidth", "BiDiMode", "BorderColor", "BorderInner",
          "BorderOuter", "BorderSides", "BorderWidth", "Caption", "Color", "Constraints", "Ctl3D", "DockSite",
          "DragCursor", "DragKind", "DragMode", "Enabled", "FlatColor", "FlatColorAdjustment", "Font",
          "FrameControllerNotifications", "FrameController", "GradientColorStyle", "GradientColorStart",
          "GradientColorStop", "GradientDirection", "GroupStyle", "Height", "ParentBiDiMode", "ParentColor",
          "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowDockClientCaptions", "ShowHint",
          "TabOrder", "TabStop", "Transparent", "Visible", "VisualStyle", "OnClick", "OnContextPopup",
          "OnDblClick", "OnDockDrop", "OnDockOver", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag",
          "OnEnter", "OnExit", "OnGetSiteInfo", "OnMouseDown", "OnMouseEnter", "OnMouseLeave", "OnMouseMove",
          "OnMouseUp", "OnPaint", "OnResize", "OnStartDock", "OnStartDrag", "OnUnDock"}},
        {"TQzSpacer", {"Grooved", "Orientation", "Align", "Anchors", "Constraints", "Height", "Width", "Visible"}},
        {"TQzPopupPanel",
         {"BevelWidth", "BorderInner", "BorderOuter", "BorderColor", "BorderHighlight", "BorderShadow",
          "BorderWidth", "FlatColor", "FlatColorAdjustment", "OnClose", "OnPopup", "Alignment", "AutoSize",
          "BiDiMode", "ParentBiDiMode", "Color", "Ctl3D", "Enabled", "Font", "ParentColor", "ParentCtl3D",
          "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "OnContextPopup"}},
        {"TQzLabel",
         {"Angle", "Blinking", "BlinkColor", "BlinkIntervalOff", "BlinkIntervalOn", "BevelWidth", "BorderInner",
          "BorderOuter", "BorderSides", "BorderColor", "BorderHighlight", "BorderShadow", "BorderWidth",
          "CondenseCaption", "FlatColor", "FlatColorAdjustment", "FrameController", "FrameControllerNotifications",
          "CenterPoint", "FlyByColor", "FlyByEnabled", "Layout", "LightTextStyle", "Rotation", "HighlightColor",
          "ShadowColor", "ShadowDepth", "TextMargin", "TextStyle", "OnMouseEnter", "OnMouseLeave", "Color"}},
        {"TQzURLLabel", {"URL", "UnvisitedColor", "Visited", "VisitedColor", "Cursor", "TextStyle"}},
        {"TQzRadioGroup",
         {"Columns", "CustomGlyphs", "CustomGlyphImages", "ItemFont", "ItemFrameColor", "ItemHighlightColor",
          "ItemHotTrack", "ItemHotTrackColor", "ItemHotTrackColorType", "ItemHeight", "ItemIndex", "Items",
          "LightTextStyle", "SpaceEvenly", "StartXPos", "StartYPos", "TabOnEnter", "TextHighlightColor",
          "TextShadowColor", "TextShadowDepth", "TextStyle", "Transparent", "TransparentColor", "UseCustomGlyphs",
          "VerticalSpacing", "WinMaskColor", "OnChanging", "BiDiMode", "Caption", "Font"}},
        {"TQzEdit",
         {"Alignment", "Color", "DisabledColor", "FocusColor", "FrameColor", "FrameController",
          "FrameControllerNotifications", "FrameHotColor", "FrameHotTrack", "FrameHotStyle", "FrameSides",
          "FrameStyle", "FrameVisible", "FramingPreference", "ReadOnly", "ReadOnlyColor", "ReadOnlyColorOnFocus",
          "TabOnEnter", "TextHint", "TextHintVisibleOnFocus", "Text", "OnMouseEnter", "OnMouseLeave", "Align",
          "Anchors", "AutoSelect", "AutoSize", "BiDiMode", "CharCase", "Constraints", "Ctl3D", "DragCursor",
          "DragKind", "DragMode", "Enabled", "Font", "HideSelection", "ImeMode", "ImeName", "MaxLength",
          "OEMConvert", "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint",
          "PasswordChar", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Visible"}},
        {"TQzComboBox",
         {"AllowEdit", "AutoComplete", "BeepOnInvalidKey", "DisabledColor", "DropDownWidth", "FlatButtonColor",
          "FlatButtons", "FocusColor", "FrameColor", "FrameController", "FrameControllerNotifications",
          "FrameHotColor", "FrameHotStyle", "FrameHotTrack", "FrameSides", "FrameStyle", "FrameVisible",
          "FramingPreference", "KeepSearchCase", "ReadOnly", "ReadOnlyColor", "ReadOnlyColorOnFocus", "TabOnEnter",
          "TextHint", "Values", "OnDeleteItem", "OnMatch", "OnMouseEnter", "OnMouseLeave", "OnNotInList",
          "OnSelEndCancel", "OnSelEndOk", "Align", "Anchors", "AutoCloseUp", "AutoDropDown", "BiDiMode",
          "CharCase", "Color", "Constraints", "Ctl3D", "DropDownCount", "Enabled", "Font", "ImeMode", "ImeName",
          "ItemHeight", "Items", "ItemIndex", "MaxLength", "ParentBiDiMode", "ParentColor", "ParentCtl3D",
          "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Sorted", "Style", "TabOrder", "TabStop", "Text",
          "Visible"}},
        {"TQzPageControl",
         {"AlignTabs", "AllowTabDragging", "BackgroundColor", "BoldCurrentTab", "ButtonColor", "CutCornerSize",
          "DragIndicatorColor", "FlatColor", "FlatColorAdjustment", "HotTrack", "HotTrackColor",
          "HotTrackColorSource", "HotTrackColorType", "HotTrackStyle", "ImageAlignment", "ImageAlignmentVertical",
          "ImageMargin", "ImagePosition", "Images", "Margin", "MultiLine", "ParentBackgroundColor", "RowIndent",
          "RowOverlap", "ShowCardFrame", "ShowCloseButton", "ShowCloseButtonOnActiveTab", "ShowFocusRect",
          "ShowFullFrame", "ShowMenuButton", "ShowShadow", "SoftCorners", "SortTabMenu", "TabColors", "TabHeight",
          "TabHints", "TabIndex", "TabOrientation", "TabOverlap", "TabSequence", "TabStyle", "TabWidth",
          "TextAlignment", "TextAlignmentVertical", "TextColors", "TextOrientation", "Transparent",
          "UseColoredTabs", "UseGradients", "ActivePage", "ActivePageDefault", "SaveResources", "DblClickUndocks",
          "Align", "Anchors", "Color", "Constraints", "DockSite", "DragCursor", "DragKind", "DragMode", "Enabled",
          "Font", "HelpContext", "Hint", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint",
          "TabOrder", "TabStop", "Visible", "OnChange", "OnChanging", "OnPageChange", "OnTabClick", "OnClose",
          "OnTabOrderChange", "OnScrolledTabs", "OnGetTextColor", "OnPaintBackground", "OnPaintCardBackground",
          "OnPaintTabBackground", "OnDockDrop", "OnDockOver", "OnEndDock", "OnGetSiteInfo", "OnStartDock",
          "OnUnDock", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag", "OnEnter", "OnExit",
          "OnContextPopup"}},
        {"TQzTabSheet",
         {"Color", "DisabledIndex", "ImageIndex", "PageIndex", "TabEnabled", "TabVisible", "OnPaintBackground",
          "OnHide", "OnShow", "Caption", "Constraints", "Enabled", "Font", "Height", "Left", "ParentFont",
          "ParentShowHint", "PopupMenu", "ShowHint", "Top", "Width"}},
        {"TFlatEdit",
         {"ColorFocused", "ColorBorder", "ColorFlat", "ParentColor", "AdvColorFocused", "AdvColorBorder",
          "UseAdvColors", "CharCase", "DragCursor", "DragMode", "Enabled", "Font", "HideSelection", "MaxLength",
          "OEMConvert", "ParentFont", "ParentShowHint", "PasswordChar", "PopupMenu", "ReadOnly", "ShowHint",
          "TabOrder", "TabStop", "Text", "Visible", "Anchors", "BiDiMode", "Constraints", "DragKind",
          "ParentBiDiMode", "OnChange", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter",
          "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag",
          "OnEndDock", "OnStartDock"}},
        {"TFlatSpeedButton",
         {"TransparentMode", "AllowAllUp", "Color", "ColorFocused", "ColorDown", "ColorBorder", "ColorHighLight",
          "ColorShadow", "AdvColorFocused", "AdvColorDown", "AdvColorBorder", "UseAdvColors", "GroupIndex", "Down",
          "Glyph", "Layout", "Margin", "NumGlyphs", "ModalResult", "Spacing", "Caption", "Enabled", "Font",
          "ParentFont", "ParentColor", "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "Action", "Anchors",
          "BiDiMode", "Constraints", "DragKind", "ParentBiDiMode"}},
    };
    return names;
}

// Every class the kit registers that a form can hold.
const std::vector<std::string>& KitClasses() {
    // The order is the order of creation in the round-trip test and also sets the number at the
    // end of each component's name. A new class is covered by the round trip only once it is added
    // here. TQzTabSheet is absent because it needs a page control; the test makes it separately.
    static const std::vector<std::string> classes{
        "TQzPanel", "TQzGroupBox", "TQzSpacer", "TQzPopupPanel", "TQzToolbar", "TQzToolButton", "TQzLabel",
        "TQzURLLabel", "TQzButton", "TQzBitBtn", "TQzMenuButton", "TQzControlButton", "TQzRadioButton",
        "TQzCheckBox", "TQzRadioGroup", "TQzEdit", "TQzComboBox", "TQzButtonEdit", "TQzButtonPair", "TAlignGrid",
        "TQzPageControl", "TFlatEdit", "TFlatSpeedButton", "TSpinButton", "TFlatSpinEditInteger",
        "TFlatSpinEditFloat", "TQzFrameController"};
    return classes;
}

// The lines of one form text missing from the other, each under its component, for a readable failure
// (a line that only moved shows as missing on neither side; the texts are compared whole as well).
std::string MissingLines(const std::string& from, const std::string& in) {
    // Prefixes every line with the latest line that opened a block, so equal properties of
    // different components stay apart: under "TQzEdit QzEdit16 {" a line "Enabled = false" becomes
    // "TQzEdit QzEdit16 { | Enabled = false".
    auto keyed = [](const std::string& text) {
        std::multiset<std::string> lines;
        std::istringstream stream(text);
        std::string component;
        for (std::string line; std::getline(stream, line);) {
            // The heading is not reset at a closing brace, so lines after a nested block are filed
            // under that block. Both texts are treated alike, which is all the comparison needs. A
            // line holding just a brace does not count as a heading.
            if (line.size() > 1 && line.back() == '{') component = line.substr(line.find_first_not_of(' '));
            // For a line that is empty or all blanks the search returns npos, and substr would
            // throw. The minimum turns that into the line's length, which gives an empty string.
            lines.insert(component + " | " + line.substr(std::min(line.size(), line.find_first_not_of(' '))));
        }
        return lines;
    };
    // Multisets rather than sets, so repeats count: a line found three times in one text and twice
    // in the other is reported once. Their sorted order is also what set_difference requires.
    const std::multiset<std::string> a = keyed(from), b = keyed(in);
    std::vector<std::string> missing;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
    std::string out;
    // Nothing missing gives an empty string, which is what the test compares with.
    for (const std::string& m : missing) out += m + "\n";
    return out;
}

// The members are built before the constructor's body runs, so the harness and the codec are in
// place when the classes are registered. The fixture is made anew for each test, so registration
// has to stand being repeated in one process.
class KitPublishedNames : public ::testing::Test {
protected:
    KitPublishedNames() { kit::RegisterKitClasses(); }
    ui::test::AppHarness h;
    kit::test::ScopedStoredPngCodec codec;
};

TEST_F(KitPublishedNames, EveryPublishedNameIsInTheTables) {
    auto* form = Application().CreateForm<TAllNamesForm>();
    for (const auto& [className, names] : PublishedNames()) {
        const ClassInfo& info = FindClass(className);
        // The component stays owned by this pointer and is not handed to the form, so it is
        // destroyed at the end of each round, before the next class is made.
        std::unique_ptr<TComponent> made = info.factory(form);
        for (const std::string& name : names)
            EXPECT_TRUE(HasProperty(*made, name)) << className << " does not publish " << name;
    }
}

TEST_F(KitPublishedNames, AFormSettingEveryPublishedNameWritesBackIdentical) {
    auto* form = Application().CreateForm<TAllNamesForm>();
    form->SetName("AllNames");
    Generator generator(*form);
    // Counts across all classes, so names stay unique even if a class were listed twice.
    int n = 0;
    kit::TQzPageControl* pages = nullptr;
    for (const std::string& className : KitClasses()) {
        std::unique_ptr<TComponent> made = FindClass(className).factory(form);
        // The plain pointer is taken before the move, after which the unique_ptr is empty and the
        // form owns the component.
        TComponent* c = made.get();
        form->TakeOwnership(std::move(made));
        // Drops the leading T and appends the number: the first two classes give QzPanel1 and
        // QzGroupBox2.
        c->SetName(className.substr(1) + std::to_string(++n));
        // Done before Perturb, so the setters work on a control that already has its parent.
        // Classes that are not controls have none and skip this.
        if (auto* control = dynamic_cast<TControl*>(c)) control->SetParent(form);
        if (auto* p = dynamic_cast<kit::TQzPageControl*>(c)) pages = p;
        generator.Perturb(*c, className + ".", 0);
    }
    // A sheet on the page control, perturbed as well.
    ASSERT_NE(pages, nullptr);
    auto* sheet = NewComponent<kit::TQzTabSheet>(form);
    sheet->SetName("Sheet1");
    // Joined to the page control before it is perturbed, so that its page properties are set on a
    // sheet that has a place among the pages.
    sheet->SetPageControl(pages);
    generator.Perturb(*sheet, "TQzTabSheet.", 0);

    // Laid out and painted once, as a form is before it is saved.
    form->Show();
    // Layout and painting may still change values, so the pending work is finished before the text
    // is taken. The second form goes through the same two steps, which keeps both texts
    // comparable.
    h.Drain();
    const std::string written = WriteComponentText(*form);
    // Every class and every event signature made it into the text.
    for (const std::string& className : KitClasses()) EXPECT_NE(written.find("  " + className + " "), std::string::npos) << className;
    // The value follows from the enumeration step in PerturbOne, the name after the one ImeMode
    // starts with. A different default or order of names would change what is expected here.
    EXPECT_NE(written.find("ImeMode = imSAlpha"), std::string::npos);
    // An event appears in the text only if its delegate was matched to a handler name, so these
    // lines also prove that lookup.
    EXPECT_NE(written.find("OnDockDrop = "), std::string::npos);
    EXPECT_NE(written.find("OnContextPopup = "), std::string::npos);

    // The text was taken before this rename and still says AllNames, so the two forms do not end
    // up with the same name.
    form->SetName("Written");  // the text's root name goes to the form that reads it
    auto* again = Application().CreateForm<TAllNamesForm>();
    // The generator never touches this form. Its handler names resolve because both forms share
    // the one class description.
    ReadComponentText(*again, written, "all_names.form");
    again->Show();
    h.Drain();
    const std::string rewritten = WriteComponentText(*again);
    // Compared in both directions, because each finds only one side: a lost property shows up
    // here, an invented one below, and a changed value in both.
    EXPECT_EQ(MissingLines(written, rewritten), "") << "written, not read back";
    EXPECT_EQ(MissingLines(rewritten, written), "") << "read back, not written";
    // Catches what the multisets ignore, a change of order. Comparing inside EXPECT_TRUE keeps
    // both long texts out of the failure output.
    EXPECT_TRUE(rewritten == written) << "the same lines in another order";
    // The variable only has to exist, whatever its value. The two files go to the current
    // directory, for use with a diff tool.
    if (std::getenv("KV_DUMP_FORM") && rewritten != written) {
        std::FILE* f = std::fopen("all_names_written.txt", "w");
        std::fputs(written.c_str(), f);
        std::fclose(f);
        f = std::fopen("all_names_rewritten.txt", "w");
        std::fputs(rewritten.c_str(), f);
        std::fclose(f);
    }
    // What a setter refused is listed for review; none of the published names may be among them.
    for (const std::string& r : generator.refused) {
        // Prints the whole refusal, the setter's message included, if a check inside fails.
        SCOPED_TRACE(r);
        // Only these names fail the test. With the dot and the colon around it a name matches
        // whole, so ".Action:" is not found in "TQzEdit.ActionLink: message".
        for (const char* name : {"ImeMode", "ImeName", "OEMConvert", "ParentCtl3D", "Action"})
            EXPECT_EQ(r.find(std::string(".") + name + ":"), std::string::npos);
    }
}

}  // namespace

// The frame controller, the settings-storage component and the obsolete-property readers.
#include "kit/services/frame_controller.h"

#include <algorithm>

#include "platform/ui/controls/controls.h"
#include "platform/base/text.h"
#include "platform/objects/typinfo.h"

namespace kit {

// ---- TQzRegIniFile ----------------------------------------------------------------------------------------
TQzRegIniFile::TQzRegIniFile(ui::TComponent* owner) : ui::TComponent(owner) {}

// Each default repeats the member initialiser in the header, so a fresh component holds just the
// values declared here. Change the two together. The name lists follow the order of their
// enumerators, because an ordinal is matched to a name by position.
void TQzRegIniFile::Describe(ui::ClassBuilder<TQzRegIniFile>& c) {
    c.Property("Path", &TQzRegIniFile::GetPath, &TQzRegIniFile::SetPath);
    c.Property("PathType", &TQzRegIniFile::GetPathType, &TQzRegIniFile::SetPathType)
        .Enum({"ptIniFile", "ptRegistry"})
        .Default(ptIniFile);
    c.Property("RegKey", &TQzRegIniFile::GetRegKey, &TQzRegIniFile::SetRegKey)
        .Enum({"hkeyClassesRoot", "hkeyCurrentUser", "hkeyLocalMachine", "hkeyUsers", "hkeyPerformanceData",
               "hkeyCurrentConfig", "hkeyDynData"})
        .Default(hkeyCurrentUser);
    // A set property: its names stand for the members, and the default is the set holding
    // keyAllAccess alone, not an empty set.
    c.Property("RegAccess", &TQzRegIniFile::GetRegAccess, &TQzRegIniFile::SetRegAccess)
        .Enum({"keyQueryValue", "keySetValue", "keyCreateSubKey", "keyEnumerateSubKeys", "keyNotify",
               "keyCreateLink", "keyRead", "keyWrite", "keyExecute", "keyAllAccess"})
        .Default(TQzRegAccess{keyAllAccess});
    c.Property("SpecialFolder", &TQzRegIniFile::GetSpecialFolder, &TQzRegIniFile::SetSpecialFolder)
        .Enum({"sfNone", "sfUserAppDataRoaming", "sfUserAppDataLocal", "sfUserDocuments", "sfProgramData"})
        .Default(sfNone);
    c.Property("FileEncoding", &TQzRegIniFile::GetFileEncoding, &TQzRegIniFile::SetFileEncoding)
        .Enum({"feDefault", "feUTF8", "feUnicode"})
        .Default(feDefault);
}

// The six setters share one form: the comma keeps both assignments under the single if, so writing
// the value already held leaves refresh_ as it was.
void TQzRegIniFile::SetPath(const std::string& v) {
    if (path_ != v) path_ = v, refresh_ = true;
}
void TQzRegIniFile::SetPathType(TQzPathType v) {
    if (pathType_ != v) pathType_ = v, refresh_ = true;
}
void TQzRegIniFile::SetRegKey(TQzRegKey v) {
    if (regKey_ != v) regKey_ = v, refresh_ = true;
}
void TQzRegIniFile::SetRegAccess(TQzRegAccess v) {
    if (!(regAccess_ == v)) regAccess_ = v, refresh_ = true;
}
void TQzRegIniFile::SetSpecialFolder(TQzSpecialFolder v) {
    if (specialFolder_ != v) specialFolder_ = v, refresh_ = true;
}
void TQzRegIniFile::SetFileEncoding(TQzIniFileEncoding v) {
    if (fileEncoding_ != v) fileEncoding_ = v, refresh_ = true;
}

// ---- TQzFrameController ------------------------------------------------------------------------------------
TQzFrameController::TQzFrameController(ui::TComponent* owner) : ui::TComponent(owner) {}

// Controls may outlive the controller, so each one still linked is told to drop its notification
// entry. linked_ is null when nothing is linked.
TQzFrameController::~TQzFrameController() {
    if (linked_)
        for (ui::TControl* c : *linked_) RemoveFreeNotification(c);
}

void TQzFrameController::Describe(ui::ClassBuilder<TQzFrameController>& c) {
    using F = TQzFrameController;
    // Color is stored only while parentColor_ is false. Reading a Color goes through SetColor,
    // which clears parentColor_, so a colour written beside ParentColor could undo it.
    c.Property("Color", &F::GetColor, &F::SetColor).Color().Default(gdi::clWindow).Stored(&F::IsColorStored);
    c.Property("DisabledColor", &F::GetDisabledColor, &F::SetDisabledColor).Color().Default(gdi::clBtnFace);
    c.Property("ReadOnlyColor", &F::GetReadOnlyColor, &F::SetReadOnlyColor).Color().Default(gdi::clInfoBk);
    c.Property("ReadOnlyColorOnFocus", &F::GetReadOnlyColorOnFocus, &F::SetReadOnlyColorOnFocus).Default(false);
    c.Property("FlatButtonColor", &F::GetFlatButtonColor, &F::SetFlatButtonColor).Color().Default(gdi::clBtnFace);
    c.Property("FlatButtons", &F::GetFlatButtons, &F::SetFlatButtons).Default(true);
    c.Property("FocusColor", &F::GetFocusColor, &F::SetFocusColor).Color().Default(gdi::clWindow);
    c.Property("FrameColor", &F::GetFrameColor, &F::SetFrameColor).Color().Default(gdi::clBtnShadow);
    c.Property("FrameHotColor", &F::GetFrameHotColor, &F::SetFrameHotColor).Color().Default(gdi::clBtnShadow);
    c.Property("FrameHotStyle", &F::GetFrameHotStyle, &F::SetFrameHotStyle)
        .Enum(kFrameStyleNames)
        .Default(fsFlatBold);
    c.Property("FrameHotTrack", &F::GetFrameHotTrack, &F::SetFrameHotTrack).Default(false);
    c.Property("FrameSides", &F::GetFrameSides, &F::SetFrameSides).Enum(kSideNames).Default(kAllSides);
    c.Property("FrameStyle", &F::GetFrameStyle, &F::SetFrameStyle).Enum(kFrameStyleNames).Default(fsFlat);
    // Without a default, the Stored test alone decides. With hot tracking on and the frame hidden,
    // False is written explicitly; left out, reading FrameHotTrack would leave the frame visible.
    c.Property("FrameVisible", &F::GetFrameVisible, &F::SetFrameVisible).NoDefault().Stored(&F::IsFrameVisibleStored);
    c.Property("FramingPreference", &F::GetFramingPreference, &F::SetFramingPreference)
        .Enum(kFramingPreferenceNames)
        .Default(fpXPThemes);
    c.Property("ParentColor", &F::GetParentColor, &F::SetParentColor).Default(false);
    c.Property("RegIniFile", &F::GetRegIniFile, &F::SetRegIniFile);
}

// The first push goes straight to PushToControl and not through PushToAll, so a control linked
// between BeginUpdate and EndUpdate gets its settings at once, and again when the update ends.
void TQzFrameController::Link(ui::TControl* control) {
    if (control == nullptr) return;
    if (!linked_) linked_ = std::make_unique<std::vector<ui::TControl*>>();
    // One entry per control is a rule the rest relies on: Unlink and Notification erase a single
    // entry, and a duplicate would survive them.
    if (std::find(linked_->begin(), linked_->end(), control) != linked_->end()) return;
    linked_->push_back(control);
    // A linked control that goes is dropped from the list, so no stale entry is ever pushed to.
    FreeNotification(control);
    PushToControl(control, fcpAll);
}

// The control keeps the values last pushed to it; unlinking only stops later pushes. Null or a
// control that is not linked changes nothing.
void TQzFrameController::Unlink(ui::TControl* control) {
    if (!linked_) return;
    auto it = std::find(linked_->begin(), linked_->end(), control);
    if (it == linked_->end()) return;
    linked_->erase(it);
    RemoveFreeNotification(control);
    // Keeps the rule that linked_ is either null or non-empty, which lets a null test stand for
    // "no controls".
    if (linked_->empty()) linked_.reset();
}

bool TQzFrameController::IsLinked(const ui::TControl* control) const {
    return linked_ && std::find(linked_->begin(), linked_->end(), control) != linked_->end();
}

void TQzFrameController::BeginUpdate() { ++updateCount_; }

// Updates nest: after two BeginUpdate calls the first EndUpdate leaves the count at 1 and pushes
// nothing, and the second reaches 0 and pushes. A surplus call would give -1; it is set back to 0
// so that the next BeginUpdate still holds pushes back, and it pushes as well.
void TQzFrameController::EndUpdate() {
    --updateCount_;
    if (updateCount_ <= 0) {
        updateCount_ = 0;
        PushToAll(fcpAll);
    }
}

// Does nothing while an update is open, because PushToAll returns early then; the closing
// EndUpdate does the work instead.
void TQzFrameController::UpdateControls() { PushToAll(fcpAll); }

// The setters push one property at a time while the form is read. The full push here also carries
// what they changed silently, such as a focus colour moved by SetColor.
void TQzFrameController::Loaded() {
    ui::TComponent::Loaded();
    UpdateControls();
}

// Only removal matters here. The component is compared by address and not used as a control, and
// its notification entry is not removed, since the component itself is going.
void TQzFrameController::Notification(ui::TComponent* component, ui::TOperation operation) {
    ui::TComponent::Notification(component, operation);
    if (operation != ui::opRemove) return;
    if (component == regIniFile_) regIniFile_ = nullptr;
    if (linked_) {
        auto it = std::find(linked_->begin(), linked_->end(), component);
        if (it != linked_->end()) {
            linked_->erase(it);
            if (linked_->empty()) linked_.reset();
        }
    }
}

// A source that is not a frame controller, null included, is left to the base class. The linked
// controls and regIniFile_ are not copied: they belong to each controller.
void TQzFrameController::Assign(const ui::TPersistent* source) {
    const auto* other = dynamic_cast<const TQzFrameController*>(source);
    if (other == nullptr) {
        ui::TComponent::Assign(source);
        return;
    }
    // The fields are written directly, not through the setters, whose side effects would spoil the
    // copy: SetColor clears parentColor_, and SetFrameHotTrack shows the frame. The bracket
    // therefore serves to make one full push at the end, or none yet if the caller has an update
    // open.
    BeginUpdate();
    color_ = other->color_;
    disabledColor_ = other->disabledColor_;
    readOnlyColor_ = other->readOnlyColor_;
    readOnlyColorOnFocus_ = other->readOnlyColorOnFocus_;
    flatButtonColor_ = other->flatButtonColor_;
    flatButtons_ = other->flatButtons_;
    focusColor_ = other->focusColor_;
    frameColor_ = other->frameColor_;
    frameHotColor_ = other->frameHotColor_;
    frameHotStyle_ = other->frameHotStyle_;
    frameHotTrack_ = other->frameHotTrack_;
    frameSides_ = other->frameSides_;
    frameStyle_ = other->frameStyle_;
    frameVisible_ = other->frameVisible_;
    framingPreference_ = other->framingPreference_;
    parentColor_ = other->parentColor_;
    EndUpdate();
}

void TQzFrameController::PushToAll(TQzFrameControllerProperty property) {
    // A push during an update is dropped, not queued. EndUpdate makes up for it by pushing
    // everything.
    if (updateCount_ > 0 || !linked_) return;
    // A copy, because setting a property can run code that links or unlinks controls, which would
    // invalidate the iterators or free the vector itself.
    const std::vector<ui::TControl*> controls = *linked_;
    for (ui::TControl* c : controls) PushToControl(c, property);
}

// The bit number is the enumerator's ordinal, from fcpColor at bit 0 to fcpFramingPreference at
// bit 15. A control publishing the value 3 accepts fcpColor and fcpFocusColor and no other
// property.
TQzFrameControllerNotifications GetNotifications(ui::TControl& control) {
    if (!ui::HasProperty(control, "FrameControllerNotifications")) return kAllFrameControllerNotifications;
    return TQzFrameControllerNotifications::FromBits(
        static_cast<std::uint64_t>(ui::GetOrdProp(control, "FrameControllerNotifications")));
}

void TQzFrameController::PushToControl(ui::TControl* control, TQzFrameControllerProperty property) {
    if (control == nullptr) return;
    const TQzFrameControllerNotifications n = GetNotifications(*control);
    // This path ignores which property changed: even a push of fcpFrameColor alone makes the
    // client pull through ApplyFrameController, and the notification set is not applied here.
    if (auto* client = dynamic_cast<IFrameControllerClient*>(control)) {
        client->ApplyFrameController();
        return;
    }
    auto has = [&](const char* name) { return ui::HasProperty(*control, name); };
    // A value is written only if the control both accepts the notification and publishes the
    // property, so controls with few of these properties can be linked too. Booleans travel as 0
    // or 1.
    auto ord = [&](TQzFrameControllerProperty p, const char* name, std::int64_t value) {
        if (n.Contains(p) && has(name)) ui::SetOrdProp(*control, name, value);
    };
    // Enumerations travel by name, so the control's own type may number its values differently.
    // The name tables are indexed by the controller's ordinals and must keep the order of its
    // enums.
    auto ident = [&](TQzFrameControllerProperty p, const char* name, const std::string& value) {
        if (n.Contains(p) && has(name)) ui::SetEnumProp(*control, name, value);
    };
    auto push = [&](TQzFrameControllerProperty p) {
        switch (p) {
        case fcpColor: ord(p, "Color", color_); break;
        case fcpFocusColor: ord(p, "FocusColor", focusColor_); break;
        case fcpDisabledColor: ord(p, "DisabledColor", disabledColor_); break;
        case fcpReadOnlyColor: ord(p, "ReadOnlyColor", readOnlyColor_); break;
        case fcpReadOnlyColorOnFocus: ord(p, "ReadOnlyColorOnFocus", readOnlyColorOnFocus_); break;
        case fcpParentColor: ord(p, "ParentColor", parentColor_); break;
        case fcpFlatButtonColor: ord(p, "FlatButtonColor", flatButtonColor_); break;
        case fcpFlatButtons: ord(p, "FlatButtons", flatButtons_); break;
        case fcpFrameColor: ord(p, "FrameColor", frameColor_); break;
        case fcpFrameHotColor: ord(p, "FrameHotColor", frameHotColor_); break;
        case fcpFrameHotTrack: ord(p, "FrameHotTrack", frameHotTrack_); break;
        case fcpFrameHotStyle: ident(p, "FrameHotStyle", kFrameStyleExNames[frameHotStyle_]); break;
        case fcpFrameSides:
            if (n.Contains(p) && has("FrameSides")) {
                // Copied as the set's text form, so the control's own set type takes it.
                const ui::PropInfo* info = ui::GetPropInfo(*this, "FrameSides");
                ui::SetSetProp(*control, "FrameSides",
                               ui::SetToString(*info, static_cast<std::int64_t>(frameSides_.Bits())));
            }
            break;
        case fcpFrameStyle: ident(p, "FrameStyle", kFrameStyleExNames[frameStyle_]); break;
        case fcpFrameVisible: ord(p, "FrameVisible", frameVisible_); break;
        case fcpFramingPreference:
            ident(p, "FramingPreference", kFramingPreferenceNames[framingPreference_]);
            break;
        // Not a property of its own; the full push is spelled out below.
        case fcpAll: break;
        }
    };
    if (property != fcpAll) {
        push(property);
        return;
    }
    // The order matters for a control whose Color setter switches ParentColor off, as the one here
    // does: the flag goes first, and Color is withheld while the parent's colour is wanted.
    push(fcpParentColor);
    if (!parentColor_) push(fcpColor);
    // The other fourteen properties. FrameHotTrack comes before FrameSides and FrameVisible, so a
    // control whose hot-track setter changes those two still ends with the controller's values.
    for (TQzFrameControllerProperty p :
         {fcpDisabledColor, fcpReadOnlyColor, fcpReadOnlyColorOnFocus, fcpFocusColor, fcpFlatButtonColor,
          fcpFlatButtons, fcpFrameColor, fcpFrameHotColor, fcpFrameHotTrack, fcpFrameHotStyle, fcpFrameSides,
          fcpFrameStyle, fcpFrameVisible, fcpFramingPreference})
        push(p);
}

// Setting the colour already held returns before parentColor_ is touched.
void TQzFrameController::SetColor(TColor v) {
    if (color_ == v) return;
    // The focus colour follows the colour while the two are equal: with both at clWindow, setting
    // clBtnFace moves both, but a focus colour of clInfoBk stays. The test must come before color_
    // changes. Only fcpColor is pushed below.
    if (color_ == focusColor_) focusColor_ = v;
    color_ = v;
    parentColor_ = false;
    PushToAll(fcpColor);
}

// Switching it on sends the flag alone. Switching it off also sends the colour, after the flag, so
// that controls stop following their parent and then return to the controller's colour.
void TQzFrameController::SetParentColor(bool v) {
    if (parentColor_ == v) return;
    parentColor_ = v;
    PushToAll(fcpParentColor);
    if (!v) PushToAll(fcpColor);
}

// The plain setters: ignore an equal value, store, push one property. The parameter type is taken
// from the field, so it must match the header's declaration. Setters with side effects are written
// out by hand.
#define KIT_SETTER(Name, field, prop)             \
    void TQzFrameController::Set##Name(decltype(field) v) { \
        if (field == v) return;                   \
        field = v;                                \
        PushToAll(prop);                          \
    }
KIT_SETTER(FlatButtonColor, flatButtonColor_, fcpFlatButtonColor)
KIT_SETTER(FlatButtons, flatButtons_, fcpFlatButtons)
KIT_SETTER(DisabledColor, disabledColor_, fcpDisabledColor)
KIT_SETTER(ReadOnlyColor, readOnlyColor_, fcpReadOnlyColor)
KIT_SETTER(ReadOnlyColorOnFocus, readOnlyColorOnFocus_, fcpReadOnlyColorOnFocus)
KIT_SETTER(FocusColor, focusColor_, fcpFocusColor)
KIT_SETTER(FrameColor, frameColor_, fcpFrameColor)
KIT_SETTER(FrameHotColor, frameHotColor_, fcpFrameHotColor)
KIT_SETTER(FrameHotStyle, frameHotStyle_, fcpFrameHotStyle)
KIT_SETTER(FrameSides, frameSides_, fcpFrameSides)
KIT_SETTER(FrameStyle, frameStyle_, fcpFrameStyle)
KIT_SETTER(FrameVisible, frameVisible_, fcpFrameVisible)
KIT_SETTER(FramingPreference, framingPreference_, fcpFramingPreference)
#undef KIT_SETTER

void TQzFrameController::SetFrameHotTrack(bool v) {
    // Setting True again does not show a frame that was hidden in the meantime.
    if (frameHotTrack_ == v) return;
    frameHotTrack_ = v;
    if (v) {
        // Hot tracking needs a visible frame. SetFrameVisible sends its own push if the value
        // changes. Switching hot tracking off hides nothing and leaves the sides alone.
        SetFrameVisible(true);
        // While a form is being read the sides are kept, so a FrameSides value already read is not
        // overwritten with all sides.
        if ((ComponentState() & ui::csLoading) == 0) frameSides_ = kAllSides;  // no push of its own
    }
    PushToAll(fcpFrameHotTrack);
}

// No push follows, as no control receives this reference. The free notification lets Notification
// clear the pointer when the storage component goes; the previous one is released first.
void TQzFrameController::SetRegIniFile(TQzRegIniFile* v) {
    if (regIniFile_ == v) return;
    if (regIniFile_ != nullptr) RemoveFreeNotification(regIniFile_);
    regIniFile_ = v;
    if (v != nullptr) FreeNotification(v);
}

// The old values pass through the ordinary setters, with their side effects: an old FrameFlat of
// True also makes the frame visible.
void TQzFrameController::DefineProperties(ui::TFiler& filer) {
    ui::TComponent::DefineProperties(filer);
    // Obsolete properties of older forms: read, never written.
    DefineOldFrameProperties(filer, *this);
}

// ---- obsolete property readers -------------------------------------------------------------------------------
void TQzOldPropReader::SkipOldBoolean(ui::TReader& reader) { reader.ReadBoolean(); }
// The value must be read in the form it was written, here an identifier, so that the reader stands
// at the next property afterwards.
void TQzOldPropReader::SkipOldEnum(ui::TReader& reader) { reader.ReadIdent(); }
void TQzOldPropReader::SkipOldSet(ui::TReader& reader) { reader.ReadSet(); }

void RegisterServiceClasses() {
    ui::RegisterClass<TQzRegIniFile>();
    ui::RegisterClass<TQzFrameController>();
}

}  // namespace kit

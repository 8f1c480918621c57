// The frame controller: a component holding one set of frame and colour settings that it pushes into
// every control linked to it (through the controls' published properties, or by asking a control that
// implements IFrameControllerClient to pull them). Also the settings-storage component a controller or
// toolbar may refer to, and the readers that swallow obsolete form properties.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/base/types.h"
#include "platform/base/text.h"
#include "platform/objects/filer.h"
#include "platform/objects/object.h"

namespace ui {
class TControl;
}

namespace kit {

enum TQzFrameControllerProperty {
    fcpColor, fcpFocusColor, fcpDisabledColor, fcpReadOnlyColor, fcpReadOnlyColorOnFocus, fcpParentColor,
    fcpFlatButtonColor, fcpFlatButtons, fcpFrameColor, fcpFrameHotColor, fcpFrameHotTrack, fcpFrameHotStyle,
    fcpFrameSides, fcpFrameStyle, fcpFrameVisible, fcpFramingPreference, fcpAll,
};
// The identifiers of the sixteen single properties (the members of the notification set).
inline const std::vector<std::string> kFrameControllerPropertyNames{
    "fcpColor",         "fcpFocusColor",      "fcpDisabledColor", "fcpReadOnlyColor",
    "fcpReadOnlyColorOnFocus", "fcpParentColor", "fcpFlatButtonColor", "fcpFlatButtons",
    "fcpFrameColor",    "fcpFrameHotColor",   "fcpFrameHotTrack", "fcpFrameHotStyle",
    "fcpFrameSides",    "fcpFrameStyle",      "fcpFrameVisible",  "fcpFramingPreference"};
using TQzFrameControllerNotifications = ui::Set<TQzFrameControllerProperty>;
// All sixteen single properties: the default of every framed control's FrameControllerNotifications.
inline const TQzFrameControllerNotifications kAllFrameControllerNotifications =
    TQzFrameControllerNotifications::FromBits(0xFFFF);

// A linked control implementing this pulls the controller's settings itself.
class IFrameControllerClient {
public:
    virtual ~IFrameControllerClient() = default;
    virtual void ApplyFrameController() = 0;
};

// ---- settings storage (held by reference only; nothing reads or writes through it) ------------------------
enum TQzPathType { ptIniFile, ptRegistry };
enum TQzRegKey {
    hkeyClassesRoot, hkeyCurrentUser, hkeyLocalMachine, hkeyUsers, hkeyPerformanceData, hkeyCurrentConfig,
    hkeyDynData,
};
enum TQzRegAccessKey {
    keyQueryValue, keySetValue, keyCreateSubKey, keyEnumerateSubKeys, keyNotify, keyCreateLink, keyRead,
    keyWrite, keyExecute, keyAllAccess,
};
using TQzRegAccess = ui::Set<TQzRegAccessKey>;
enum TQzSpecialFolder { sfNone, sfUserAppDataRoaming, sfUserAppDataLocal, sfUserDocuments, sfProgramData };
enum TQzIniFileEncoding { feDefault, feUTF8, feUnicode };

class TQzRegIniFile : public ui::TComponent {
    KV_OBJECT(TQzRegIniFile, ui::TComponent)
public:
    explicit TQzRegIniFile(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzRegIniFile>& c);

    std::string GetPath() const { return path_; }
    void SetPath(const std::string& v);
    TQzPathType GetPathType() const { return pathType_; }
    void SetPathType(TQzPathType v);
    TQzRegKey GetRegKey() const { return regKey_; }
    void SetRegKey(TQzRegKey v);
    TQzRegAccess GetRegAccess() const { return regAccess_; }
    void SetRegAccess(TQzRegAccess v);
    TQzSpecialFolder GetSpecialFolder() const { return specialFolder_; }
    void SetSpecialFolder(TQzSpecialFolder v);
    TQzIniFileEncoding GetFileEncoding() const { return fileEncoding_; }
    void SetFileEncoding(TQzIniFileEncoding v);
    // Set by every changed setting: the storage would be opened again on next use.
    bool RefreshNeeded() const { return refresh_; }

private:
    std::string path_;
    TQzPathType pathType_ = ptIniFile;
    TQzRegKey regKey_ = hkeyCurrentUser;
    TQzRegAccess regAccess_{keyAllAccess};
    TQzSpecialFolder specialFolder_ = sfNone;
    TQzIniFileEncoding fileEncoding_ = feDefault;
    bool refresh_ = true;
};

// ---- the controller ------------------------------------------------------------------------------------------
class TQzFrameController : public ui::TComponent {
    KV_OBJECT(TQzFrameController, ui::TComponent)
public:
    explicit TQzFrameController(ui::TComponent* owner);
    ~TQzFrameController() override;
    static void Describe(ui::ClassBuilder<TQzFrameController>& c);

    // Links a control and pushes everything to it; a control already linked gets nothing.
    void Link(ui::TControl* control);
    void Unlink(ui::TControl* control);
    bool IsLinked(const ui::TControl* control) const;
    int LinkedCount() const { return linked_ ? static_cast<int>(linked_->size()) : 0;  }
    void BeginUpdate();
    // Pushes everything once the outermost update ends.
    void EndUpdate();
    void UpdateControls();
    void Assign(const ui::TPersistent* source) override;

    virtual void PushToControl(ui::TControl* control, TQzFrameControllerProperty property);
    virtual void PushToAll(TQzFrameControllerProperty property);

    TColor GetColor() const { return color_; }
    void SetColor(TColor v);
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    TColor GetFlatButtonColor() const { return flatButtonColor_; }
    void SetFlatButtonColor(TColor v);
    bool GetFlatButtons() const { return flatButtons_; }
    void SetFlatButtons(bool v);
    TColor GetDisabledColor() const { return disabledColor_; }
    void SetDisabledColor(TColor v);
    TColor GetReadOnlyColor() const { return readOnlyColor_; }
    void SetReadOnlyColor(TColor v);
    bool GetReadOnlyColorOnFocus() const { return readOnlyColorOnFocus_; }
    void SetReadOnlyColorOnFocus(bool v);
    TColor GetFocusColor() const { return focusColor_; }
    void SetFocusColor(TColor v);
    TColor GetFrameColor() const { return frameColor_; }
    void SetFrameColor(TColor v);
    TColor GetFrameHotColor() const { return frameHotColor_; }
    void SetFrameHotColor(TColor v);
    bool GetFrameHotTrack() const { return frameHotTrack_; }
    void SetFrameHotTrack(bool v);
    TFrameStyle GetFrameHotStyle() const { return frameHotStyle_; }
    void SetFrameHotStyle(TFrameStyle v);
    TSides GetFrameSides() const { return frameSides_; }
    void SetFrameSides(TSides v);
    TFrameStyle GetFrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TFrameStyle v);
    bool GetFrameVisible() const { return frameVisible_; }
    void SetFrameVisible(bool v);
    TFramingPreference GetFramingPreference() const { return framingPreference_; }
    void SetFramingPreference(TFramingPreference v);
    TQzRegIniFile* GetRegIniFile() const { return regIniFile_; }
    void SetRegIniFile(TQzRegIniFile* v);
    bool IsColorStored() const { return !parentColor_; }
    // Written when True, and also as False beside FrameHotTrack, whose writer switches it on while the form
    // is read.
    bool IsFrameVisibleStored() const { return frameVisible_ || frameHotTrack_; }

    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void DefineProperties(ui::TFiler& filer) override;

private:
    TColor color_ = gdi::clWindow;
    TColor disabledColor_ = gdi::clBtnFace;
    TColor readOnlyColor_ = gdi::clInfoBk;
    bool readOnlyColorOnFocus_ = false;
    TColor flatButtonColor_ = gdi::clBtnFace;
    bool flatButtons_ = true;
    TColor focusColor_ = gdi::clWindow;
    TColor frameColor_ = gdi::clBtnShadow;
    TColor frameHotColor_ = gdi::clBtnShadow;
    TFrameStyle frameHotStyle_ = fsFlatBold;
    bool frameHotTrack_ = false;
    TSides frameSides_ = kAllSides;
    TFrameStyle frameStyle_ = fsFlat;
    bool frameVisible_ = false;
    TFramingPreference framingPreference_ = fpXPThemes;
    bool parentColor_ = false;
    TQzRegIniFile* regIniFile_ = nullptr;
    int updateCount_ = 0;
    // Created on the first link, freed when the last control goes.
    std::unique_ptr<std::vector<ui::TControl*>> linked_;
};

// The control's FrameControllerNotifications, or all sixteen when it publishes none.
TQzFrameControllerNotifications GetNotifications(ui::TControl& control);

// Readers of obsolete form properties: each reads its value and discards it.
class TQzOldPropReader {
public:
    static void SkipOldBoolean(ui::TReader& reader);
    static void SkipOldEnum(ui::TReader& reader);
    static void SkipOldSet(ui::TReader& reader);
};

// The frame properties of older forms, read and never written, for the controller and the framed controls
// alike (anything with the three frame setters): FrameFlat (hot tracking, with the status and lowered
// styles), FrameFocusStyle (the hot style; its identifier compared without case, as every identifier of a
// form) and FrameFlatStyle (dropped).
template <class Target>
void DefineOldFrameProperties(ui::TFiler& filer, Target& target) {
    filer.DefineProperty(
        "FrameFlat",
        [&target](ui::TReader& r) {
            const bool flat = r.ReadBoolean();
            target.SetFrameHotTrack(flat);
            if (flat) {
                target.SetFrameStyle(fsStatus);
                target.SetFrameHotStyle(fsLowered);
            }
        },
        nullptr, false);
    filer.DefineProperty(
        "FrameFocusStyle",
        [&target](ui::TReader& r) {
            const std::string id = r.ReadIdent();
            for (std::size_t i = 0; i < kFrameStyleNames.size(); ++i)
                if (plat::SameText(kFrameStyleNames[i], id)) target.SetFrameHotStyle(static_cast<TFrameStyle>(i));
        },
        nullptr, false);
    filer.DefineProperty("FrameFlatStyle", [](ui::TReader& r) { TQzOldPropReader::SkipOldEnum(r); }, nullptr,
                         false);
}

// Registers the controller and the settings component for form files (idempotent).
void RegisterServiceClasses();

}  // namespace kit

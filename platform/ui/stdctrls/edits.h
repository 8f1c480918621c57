// The class library's edit controls on the native EDIT class (platform/docs/gui-layer.md §4.2, §4.10):
// TCustomEdit and TEdit, TLabeledEdit with its bound label, TCustomMaskEdit (an empty EditMask is the
// plain edit; mask editing itself is not built), TCustomMemo and TMemo with their Lines. The text, the
// selection and the modified flag live in the window while it exists and survive a re-creation.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/lists.h"
#include "platform/ui/stdctrls/alignment.h"

namespace ui {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// ---- TCustomEdit ---------------------------------------------------------------------------------
class TCustomEdit : public TWinControl {
    KV_OBJECT(TCustomEdit, TWinControl)
public:
    explicit TCustomEdit(TComponent* owner);
    ~TCustomEdit() override;
    static void Describe(ClassBuilder<TCustomEdit>& c);

    bool GetAutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    void SetAutoSize(bool v) override;
    // bsSingle (a client edge, or a one-pixel border without Ctl3D) or bsNone.
    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    TEditCharCase GetCharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase v);
    bool GetHideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    // In characters; 0: no limit.
    int GetMaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool GetModified();
    void SetModified(bool v);
    // 0: the text shows as it is.
    char32_t GetPasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char32_t v);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // Kept for form files: the text is UTF-8 throughout, there is no OEM code page to convert through.
    bool GetOEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool v) { oemConvert_ = v; }
    void SetCtl3D(bool v) override;

    // The selection in characters.
    int GetSelStart();
    void SetSelStart(int v);
    int GetSelLength();
    void SetSelLength(int v);
    std::string GetSelText();
    void SetSelText(const std::string& v);
    void SelectAll();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Undo();
    bool CanUndo();
    void ClearUndo();
    void Clear();

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void DoEnter() override;
    // OnChange; called for every change of the text after creation.
    virtual void Change();
    // Height from the font when AutoSize (tmHeight + 8 with a client edge, + 6 with a border).
    void AdjustHeight();
    // The form-file form of PasswordChar: the character as a one-character string ("" for none).
    std::string GetPasswordCharText() const;
    void SetPasswordCharText(const std::string& v);
    bool creatingHandle_ = false;

private:
    void CNCommand(TMessage& m);
    void CNCtlColor(TMessage& m);
    void CMFontChangedEdit(TMessage& m);
    void CMEnabledChangedEdit(TMessage& m);
    void WMSetFont(TMessage& m);

    bool autoSelect_ = true;
    TFormBorderStyle borderStyle_ = bsSingle;
    TEditCharCase charCase_ = ecNormal;
    bool hideSelection_ = true;
    int maxLength_ = 0;
    bool modified_ = false;
    char32_t passwordChar_ = 0;
    bool oemConvert_ = false;
    bool readOnly_ = false;
    // The selection kept over a re-creation (-1: none kept).
    int savedSelStart_ = -1;
    int savedSelLength_ = 0;
};

class TEdit : public TCustomEdit {
    KV_OBJECT(TEdit, TCustomEdit)
public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
    static void Describe(ClassBuilder<TEdit>&) {}
};

// ---- TLabeledEdit --------------------------------------------------------------------------------
enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The label of a labeled edit: a part of it (named "SubLabel", owned by the edit, never written as a
// component of its own) placed beside it on the same parent.
class TBoundLabel : public TGraphicControl {
    KV_OBJECT(TBoundLabel, TGraphicControl)
public:
    explicit TBoundLabel(TComponent* owner);
    static void Describe(ClassBuilder<TBoundLabel>& c);
    // The size the caption needs.
    void AdjustBounds();

protected:
    void Paint() override;

private:
    void CMTextChangedLabel(TMessage& m);
    void CMFontChangedLabel(TMessage& m);
};

class TCustomLabeledEdit : public TCustomEdit {
    KV_OBJECT(TCustomLabeledEdit, TCustomEdit)
public:
    explicit TCustomLabeledEdit(TComponent* owner);
    ~TCustomLabeledEdit() override;
    static void Describe(ClassBuilder<TCustomLabeledEdit>& c);

    TBoundLabel* GetEditLabel() const { return label_; }
    TLabelPosition GetLabelPosition() const { return labelPosition_; }
    void SetLabelPosition(TLabelPosition v);
    int GetLabelSpacing() const { return labelSpacing_; }
    void SetLabelSpacing(int v);

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* parent) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TBoundLabel;
    void PlaceLabel();
    void CMVisibleChangedLabeled(TMessage& m);
    void CMEnabledChangedLabeled(TMessage& m);
    TBoundLabel* label_ = nullptr;  // owned through the component tree
    TLabelPosition labelPosition_ = lpAbove;
    int labelSpacing_ = 3;
};

class TLabeledEdit : public TCustomLabeledEdit {
    KV_OBJECT(TLabeledEdit, TCustomLabeledEdit)
public:
    explicit TLabeledEdit(TComponent* owner) : TCustomLabeledEdit(owner) {}
    static void Describe(ClassBuilder<TLabeledEdit>&) {}
};

// ---- TCustomMaskEdit -----------------------------------------------------------------------------
// Raised by ValidateError.
class EDBEditError : public plat::Exception {
public:
    using Exception::Exception;
};

class TCustomMaskEdit : public TCustomEdit {
    KV_OBJECT(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}
    static void Describe(ClassBuilder<TCustomMaskEdit>& c);

    std::string GetEditMask() const { return editMask_; }
    void SetEditMask(const std::string& v) { editMask_ = v; }
    bool IsMasked() const { return !editMask_.empty(); }
    // Checks the text against the mask when there is one (leaving the control does too); a text that
    // does not fit calls ValidateError.
    virtual void ValidateEdit();

protected:
    // Beeps and raises EDBEditError; descendants may report otherwise.
    virtual void ValidateError();
    void DoExit() override;

private:
    std::string editMask_;
};

class TMaskEdit : public TCustomMaskEdit {
    KV_OBJECT(TMaskEdit, TCustomMaskEdit)
public:
    explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
    static void Describe(ClassBuilder<TMaskEdit>&) {}
};

// Whether a text fits an edit mask: the mask's characters before its first ';' — 'L', 'A', 'C' and
// '0' need a letter, a letter or digit, any character and a digit; 'l', 'a', 'c' and '9' allow them or
// a blank; '#' a digit, sign or blank; '\' makes the next character literal; '!', '>' and '<' take no
// place; every other character is a literal. Positions count characters.
bool TextFitsMask(const std::string& text, const std::string& mask);

// ---- TCustomMemo ---------------------------------------------------------------------------------
class TCustomMemo : public TCustomEdit {
    KV_OBJECT(TCustomMemo, TCustomEdit)
public:
    explicit TCustomMemo(TComponent* owner);
    ~TCustomMemo() override;
    static void Describe(ClassBuilder<TCustomMemo>& c);

    // The lines of the text (CR LF separated); changing them changes the text.
    TStrings* GetLines() const { return lines_.get(); }
    void SetLines(TStrings* v) { lines_->Assign(v); }
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool GetWantReturns() const { return wantReturns_; }
    void SetWantReturns(bool v) { wantReturns_ = v; }
    bool GetWantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v) { wantTabs_ = v; }

protected:
    void CreateParams(TCreateParams& params) override;
    void KeyPress(char32_t& key) override;

private:
    void WMGetDlgCode(TMessage& m);
    std::unique_ptr<TStrings> lines_;
    TAlignment alignment_ = taLeftJustify;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
};

class TMemo : public TCustomMemo {
    KV_OBJECT(TMemo, TCustomMemo)
public:
    explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
    static void Describe(ClassBuilder<TMemo>&) {}
};

// Registers the classes of this header (idempotent).
void RegisterEditClasses();

}  // namespace ui

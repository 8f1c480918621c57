// The class library's list box and combo box on the native LISTBOX and COMBOBOX classes
// (platform/docs/gui-layer.md §4.2, §4.10): TCustomListBox/TListBox and TCustomComboBox/TComboBox with
// their Items (in the window while it exists, kept by the control before creation and across a
// re-creation), the selection, owner drawing through CN_DRAWITEM and CN_MEASUREITEM, and for the combo
// the subclassed edit part (EditWndProc).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/controls/controls.h"
#include "platform/objects/lists.h"
#include "platform/ui/stdctrls/edits.h"

namespace ui {

enum TOwnerDrawStateFlag { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
using TOwnerDrawState = Set<TOwnerDrawStateFlag>;
using TDrawItemEvent = Delegate<void(TWinControl* control, int index, TRect rect, TOwnerDrawState state)>;
using TMeasureItemEvent = Delegate<void(TWinControl* control, int index, int& height)>;

// The owner-draw state of a DRAWITEMSTRUCT's itemState.
TOwnerDrawState OwnerDrawState(win::UINT itemState);

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// Strings kept in a list or combo window while it exists, else in the control (the sort order held).
class TNativeListStrings;

// ---- TCustomListBox --------------------------------------------------------------------------------
class TCustomListBox : public TWinControl {
    KV_OBJECT(TCustomListBox, TWinControl)
public:
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;
    static void Describe(ClassBuilder<TCustomListBox>& c);

    TStrings* GetItems() const;
    void SetItems(TStrings* v);
    int GetItemIndex();
    void SetItemIndex(int v);
    int GetItemHeight();
    void SetItemHeight(int v);
    TListBoxStyle GetStyle() const { return style_; }
    void SetStyle(TListBoxStyle v);
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool v);
    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    int GetTopIndex();
    void SetTopIndex(int v);
    int Count() const;
    void Clear();
    // The item at a client point (-1 when none and `existing`, else the nearest).
    int ItemAtPos(TPoint p, bool existing);
    TRect ItemRect(int index);
    TCanvas* Canvas() { return canvas_.get(); }

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    // Draws an item: OnDrawItem, else the highlight (when selected) and the text 2 pixels in.
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);

private:
    friend class TNativeListStrings;
    void CNCommand(TMessage& m);
    void CNDrawItem(TMessage& m);
    void CNMeasureItem(TMessage& m);
    void CNCtlColor(TMessage& m);

    std::unique_ptr<TNativeListStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    TListBoxStyle style_ = lbStandard;
    bool sorted_ = false;
    TFormBorderStyle borderStyle_ = bsSingle;
    int itemHeight_ = 16;
    int savedIndex_ = -1;
    std::string savedItem_;  // the text of the selected item, found again after a re-creation
    int savedTop_ = 0;
};

class TListBox : public TCustomListBox {
    KV_OBJECT(TListBox, TCustomListBox)
public:
    explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
    static void Describe(ClassBuilder<TListBox>&) {}
};

// ---- TCustomComboBox -------------------------------------------------------------------------------
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
    KV_OBJECT(TCustomComboBox, TWinControl)
public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;
    static void Describe(ClassBuilder<TCustomComboBox>& c);

    TStrings* GetItems() const;
    void SetItems(TStrings* v);
    int GetItemIndex();
    void SetItemIndex(int v);
    TComboBoxStyle GetStyle() const { return style_; }
    void SetStyle(TComboBoxStyle v);
    int GetItemHeight();
    void SetItemHeight(int v);
    int GetDropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int v) { dropDownCount_ = v; }
    bool GetDroppedDown();
    void SetDroppedDown(bool v);
    int GetMaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool v);
    TEditCharCase GetCharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase v);
    // Kept for the form files; the kit's combo implements what they mean.
    bool GetAutoDropDown() const { return autoDropDown_; }
    void SetAutoDropDown(bool v) { autoDropDown_ = v; }
    bool GetAutoCloseUp() const { return autoCloseUp_; }
    void SetAutoCloseUp(bool v) { autoCloseUp_ = v; }
    // The edit part's selection (characters).
    int GetSelStart();
    void SetSelStart(int v);
    int GetSelLength();
    void SetSelLength(int v);
    std::string GetSelText();
    void SetSelText(const std::string& v);
    void SelectAll();
    void Clear();
    TCanvas* Canvas() { return canvas_.get(); }
    // The windows of the parts (0 before creation and for the parts a style has not).
    HWND EditHandle() const { return editHandle_; }
    HWND ListHandle() const { return listHandle_; }

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnSelect;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    // The edit part's messages, before its own procedure: the combo's key events, focus and mouse
    // handling, then the edit (the kit overrides this).
    virtual void EditWndProc(TMessage& m);
    // Calls the edit part's own procedure.
    void DefaultEditHandler(TMessage& m);
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    bool creatingHandle_ = false;

private:
    friend class TNativeListStrings;
    HWND EnsureEdit();
    static win::LRESULT EditProcThunk(HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l);
    void CNCommand(TMessage& m);
    void CNDrawItem(TMessage& m);
    void CNMeasureItem(TMessage& m);
    void CNCtlColor(TMessage& m);

    std::unique_ptr<TNativeListStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    TComboBoxStyle style_ = csDropDown;
    int itemHeight_ = 16;
    int dropDownCount_ = 8;
    int maxLength_ = 0;
    bool sorted_ = false;
    TEditCharCase charCase_ = ecNormal;
    bool autoDropDown_ = false;
    bool autoCloseUp_ = false;
    int savedIndex_ = -1;
    std::string savedItem_;
    int savedSelStart_ = -1;
    int savedSelLength_ = 0;
    bool refocus_ = false;
    HWND editHandle_ = 0;
    HWND listHandle_ = 0;
    win::WNDPROC editDefProc_ = nullptr;
};

class TComboBox : public TCustomComboBox {
    KV_OBJECT(TComboBox, TCustomComboBox)
public:
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
    static void Describe(ClassBuilder<TComboBox>&) {}
};

// Registers the classes of this header (idempotent).
void RegisterListClasses();

}  // namespace ui

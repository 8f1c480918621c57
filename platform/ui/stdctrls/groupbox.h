// TCustomGroupBox/TGroupBox (a container drawing the BUTTON group box's picture itself, so descendants may
// paint their own) and TCustomRadioGroup/TRadioGroup, whose radio buttons are made from Items and
// arranged in Columns (platform/docs/gui-layer.md §4.1, §4.2, §4.8).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/objects/lists.h"
#include "platform/ui/stdctrls/buttons.h"

namespace ui {

class TCustomGroupBox : public TCustomControl {
    KV_OBJECT(TCustomGroupBox, TCustomControl)
public:
    explicit TCustomGroupBox(TComponent* owner);
    static void Describe(ClassBuilder<TCustomGroupBox>& c);
    // Inside the frame: below the caption's line and one pixel (two with Ctl3D) in.
    void AdjustClientRect(TRect& r) override;

protected:
    void Paint() override;

private:
    void CMDialogChar(TMessage& m);
    void CMTextChanged(TMessage& m);
    void CMFontChanged(TMessage& m);
};

class TGroupBox : public TCustomGroupBox {
    KV_OBJECT(TGroupBox, TCustomGroupBox)
public:
    using TCustomGroupBox::TCustomGroupBox;
};

class TCustomRadioGroup;

// A radio button of a radio group: made, placed and freed by the group, never written to a form file.
class TGroupButton : public TRadioButton {
    KV_OBJECT(TGroupButton, TRadioButton)
public:
    explicit TGroupButton(TComponent* owner);
    static void Describe(ClassBuilder<TGroupButton>& c);

private:
    void CNCommand(TMessage& m);
};

class TCustomRadioGroup : public TCustomGroupBox {
    KV_OBJECT(TCustomRadioGroup, TCustomGroupBox)
public:
    explicit TCustomRadioGroup(TComponent* owner);
    ~TCustomRadioGroup() override;
    static void Describe(ClassBuilder<TCustomRadioGroup>& c);

    int GetColumns() const { return columns_; }
    void SetColumns(int v);
    int GetItemIndex() const { return itemIndex_; }
    // Clamped to [-1, count - 1]; -1 checks none. Checking a button runs the group's OnClick.
    void SetItemIndex(int v);
    TStrings* GetItems() const { return items_.get(); }
    void SetItems(TStrings* v) { items_->Assign(v); }
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TGroupButton* Buttons(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

    void Loaded() override;
    void SetBounds(int left, int top, int width, int height) override;
    // The buttons belong to the group, not to the form file.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

protected:
    // Whether a button's click may change ItemIndex.
    virtual bool CanModify() { return true; }
    void ArrangeButtons();

private:
    friend class TGroupButton;
    void ItemsChanged(TObject*);
    void ButtonClicked(TObject* sender);
    void SetButtonCount(int count);
    void UpdateButtons();
    void CMEnabledChanged(TMessage& m);
    void CMFontChanged(TMessage& m);

    std::unique_ptr<TStringList> items_;
    std::vector<TGroupButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
    KV_OBJECT(TRadioGroup, TCustomRadioGroup)
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};

}  // namespace ui

// Menus (platform/docs/gui-layer.md §1.7, §4.5, §4.9): TMenuItem trees in TMainMenu and TPopupMenu,
// the menu items' action link, the main menu's bar in a top-level's non-client area with its own
// tracking loop (the bar opens drop-downs through the menu driver, Left and Right move to the
// neighbours), and the menu commands: a chosen item is posted as CM_MENUCOMMAND and clicked on the next
// turn of the loop, after the menu call has returned.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/win/menu_driver.h"
#include "platform/objects/object.h"
#include "platform/win/win.h"

namespace ui {

class TMenu;
class TMenuItem;

class TMenuActionLink : public TActionLink {
    KV_OBJECT(TMenuActionLink, TActionLink)
public:
    explicit TMenuActionLink(TMenuItem* client);
    bool IsCaptionLinked() const override;
    bool IsCheckedLinked() const override;
    bool IsEnabledLinked() const override;
    bool IsGroupIndexLinked() const override;
    bool IsHintLinked() const override;
    bool IsImageIndexLinked() const override;
    bool IsShortCutLinked() const override;
    bool IsVisibleLinked() const override;
    bool IsOnExecuteLinked() const override;
    void SetCaption(const std::string& v) override;
    void SetChecked(bool v) override;
    void SetEnabled(bool v) override;
    void SetGroupIndex(int v) override;
    void SetHint(const std::string& v) override;
    void SetImageIndex(int v) override;
    void SetShortCut(TShortCut v) override;
    void SetVisible(bool v) override;
    void SetOnExecute(const TNotifyEvent& v) override;

private:
    TMenuItem* item_;
};

class TMenuItem : public TComponent {
    KV_OBJECT(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    static void Describe(ClassBuilder<TMenuItem>& c);

    // ---- properties ----
    TBasicAction* GetAction() const;
    void SetAction(TBasicAction* action);
    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& v);
    bool GetChecked() const { return checked_; }
    // Checking a radio item unchecks the radio items of its group among its siblings.
    void SetChecked(bool v);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool v);
    bool GetRadioItem() const { return radio_; }
    void SetRadioItem(bool v);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    TShortCut GetShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut v);
    const std::string& GetHint() const { return hint_; }
    void SetHint(const std::string& v);
    bool GetDefault() const { return default_; }
    void SetDefault(bool v);
    TNotifyEvent OnClick;

    // ---- the tree ----
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const;
    int IndexOf(const TMenuItem* item) const;
    // Add and Insert take an item without parent; Delete and Remove detach one (the caller or its owner
    // keeps its lifetime); Clear frees the sub-items that have an owner and detaches the others.
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Delete(int index);
    void Remove(TMenuItem* item);
    void Clear();
    // The menu holding the tree, or null.
    TMenu* GetParentMenu() const;
    bool IsLine() const { return caption_ == "-"; }
    // The number the menu driver's choice and CM_MENUCOMMAND carry; unique in the process.
    int Command() const { return command_; }

    // The click rule: OnClick when assigned and unlike the action's OnExecute, else the action through
    // the link, else OnClick; nothing while disabled.
    virtual void Click();
    // Updates the linked action (before a menu shows the item or a short cut runs it).
    void InitiateAction();

    // Form files: items are the children of their menu or parent item.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

protected:
    virtual void ActionChange(TObject* sender, bool checkDefaults);

private:
    friend class TMenu;
    friend class TMenuActionLink;
    bool IsCaptionStored() const;
    bool IsCheckedStored() const;
    bool IsEnabledStored() const;
    bool IsHintStored() const;
    bool IsImageIndexStored() const;
    bool IsShortCutStored() const;
    bool IsVisibleStored() const;
    bool IsOnClickStored() const;
    const TNotifyEvent& GetOnClick() const { return OnClick; }
    void SetOnClick(const TNotifyEvent& e) { OnClick = e; }
    void DoActionChange(TObject* sender);
    void Changed();
    void TurnSiblingsOff();

    std::string caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool radio_ = false;
    bool default_ = false;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    TShortCut shortCut_ = 0;
    std::string hint_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;  // set on a menu's root item
    std::unique_ptr<TMenuActionLink> link_;
    int command_ = 0;
};

class TMenu : public TComponent {
    KV_OBJECT(TMenu, TComponent)
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    static void Describe(ClassBuilder<TMenu>& c);

    // The root item; the menu's items are its sub-items.
    TMenuItem* Items() const { return items_.get(); }
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* images);

    // Clicks the first visible, enabled item with this short cut (after updating its action); true when
    // one was found.
    bool IsShortCut(TShortCut shortCut);
    TMenuItem* FindItem(int command) const;
    // Clicks the item of a menu command of this menu; false when it is not one of its items.
    bool DispatchCommand(int command);
    // The driver's model of an item's visible sub-items.
    MenuModel ModelOf(TMenuItem* parent);

    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    friend class TMenuItem;
    // An item of the tree changed (the main menu repaints its bar).
    virtual void MenuChanged() {}

private:
    void MenuChangedEvent(TObject* sender);
    std::unique_ptr<TMenuItem> items_;
    TCustomImageList* images_ = nullptr;
    TChangeLink imageLink_;
};

class TMainMenu : public TMenu, public IFormMenu, public IShortCutHandler {
    KV_OBJECT(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    // The top-level showing the menu as its bar (the form sets it); 0 removes it.
    win::HWND GetWindowHandle() const { return window_; }
    void SetWindowHandle(win::HWND h) override;
    // Opens the bar's visible item `index` (F10: the first) and runs the bar's loop until the menu closes.
    // From the keyboard the menu shows with its first enabled item highlighted.
    void OpenBarItem(int index, bool fromKeyboard) override;
    // Alt pressed and released with no other key between selects the bar (SelectBar).
    bool BarKey(win::UINT message, win::WPARAM key, win::LPARAM flags) override;
    // The bar selected from the keyboard, as Alt alone does: the first title highlighted, no menu open,
    // the focus where it was. Left and Right move along the bar; Down, Up, Enter or a title's accelerator
    // open that menu (first item highlighted); Esc, Alt, F10, a press anywhere or another active window
    // leave the bar. Returns when the bar is left or its menu has closed.
    void SelectBar();
    // Alt + character: opens the bar item with that accelerator; false when none has it.
    bool DispatchAccel(char32_t ch) override;
    bool HandleShortCut(WORD key, TShiftState shift) override;
    // The bar's item at a point of the bar (window coordinates of the top-level), or -1.
    int BarItemAt(int x, int y);
    // The bar item open at the moment, or -1.
    int OpenItem() const { return open_; }
    // The rectangle of a bar item in window coordinates; a bar too narrow for its items wraps them onto
    // further lines of the same height.
    gdi::RECT BarItemRect(int index);

protected:
    void MenuChanged() override;

private:
    class Bar;
    std::vector<TMenuItem*> BarItems() const;
    // The visible items' rectangles, the bar's first line being `firstLine`.
    std::vector<gdi::RECT> BarLayout(const gdi::RECT& firstLine) const;
    std::unique_ptr<Bar> bar_;
    win::HWND window_ = 0;
    int open_ = -1;
    bool altAlone_ = false;  // Alt is down and no other key came since
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu, public IPopupMenu, public IShortCutHandler {
    KV_OBJECT(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
    ~TPopupMenu() override;
    static void Describe(ClassBuilder<TPopupMenu>& c);

    TPopupAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment a) { alignment_ = a; }
    bool GetAutoPopup() const override { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }
    // The component whose context menu this is while it pops up (the control sets it).
    TComponent* PopupComponent = nullptr;
    gdi::POINT PopupPoint() const { return popupPoint_; }
    TNotifyEvent OnPopup;

    // OnPopup, then the menu at the screen point; returns when it has closed. A chosen item is clicked
    // on the next turn of the message loop.
    virtual void Popup(int x, int y);
    // Popup for a control that drops the menu: `from` is the control's rectangle on the screen, where a
    // press while the menu is up only closes it (it does not drop it again).
    void DropDown(int x, int y, const gdi::RECT& from);
    void PopupFor(TComponent* component, int x, int y) override;
    bool HandleShortCut(WORD key, TShiftState shift) override;

    void Notification(TComponent* component, TOperation operation) override;

private:
    TPopupAlignment alignment_ = paLeft;
    bool autoPopup_ = true;
    gdi::POINT popupPoint_;
    gdi::RECT dropFrom_{};  // while DropDown runs
};

// Posts the menu command of an item chosen in the driver: CM_MENUCOMMAND to the menus' command window.
void PostMenuCommand(int command);
// Clicks the item of a menu command (what CM_MENUCOMMAND does); false for an unknown command.
bool DispatchMenuCommand(int command);
// The short cut of a key message's virtual key with the Shift, Ctrl and Alt state now.
TShortCut ShortCutFromKey(int vk);
// The short cut of a key with explicit modifiers.
TShortCut ShortCut(int vk, bool shift, bool ctrl, bool alt);
// The main menu's short cuts (items and their actions), then the form's action lists: what the key
// pipeline runs for a key before anything else sees it. True when one ran.
bool IsFormShortCut(TComponent& form, TMainMenu* menu, TShortCut shortCut);

}  // namespace ui

// Menus, the menu bar and the menu commands: see menus.h.
#include "platform/ui/menus/menus.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"
#include "platform/objects/typinfo.h"

namespace ui {

// Turns trees of menu items into MenuModel snapshots, has the current menu driver show them, and
// runs the item behind the number that comes back. An item enters a process-wide table under its
// number when it is built and leaves it when destroyed; a choice is posted to a hidden window,
// whose procedure looks the number up and clicks the item. Short cuts take a shorter path: the
// tree is searched and the item clicked at once. Action links copy an action's values into an item
// while the two still agree. A change to an item climbs to the root, whose menu is told through
// MenuChanged; the main menu then redraws its bar.
class EMenuError : public plat::Exception {
public:
    using Exception::Exception;
};

namespace {

// Menu commands: the process-wide numbers of the items, as the platform's menu ids are.
std::unordered_map<int, TMenuItem*>& Commands() {
    // Items add themselves in their constructor and erase themselves in their destructor, so a
    // number found here belongs to an item that still exists.
    static std::unordered_map<int, TMenuItem*> commands;
    return commands;
}
int NextCommand() {
    // The first number is 1, which leaves 0 free for separator lines in ModelOf. Numbers are not
    // handed out again, so a command posted for an item since destroyed finds nothing instead of a
    // newer item.
    static int next = 0;
    return ++next;
}

constexpr const char* kCommandClass = "KvMenuCommands";

// Shows a menu and returns once it has closed. A menu has the mouse while it is up, as the platform's
// menus take the capture: the window that held it (a menu button or a drop-down tool button dropping the
// menu in its press) hears WM_CAPTURECHANGED and holds it no longer, so the press ends there and the next
// click reaches the control under the pointer. The press's release goes to the menu, also when it came
// with the press (a tap) and waits in the queue already: the control under the pointer would take it for a
// click of its own while the menu is up (a menu button would drop its menu a second time).
MenuChoice TrackMenu(const MenuModel& model, gdi::POINT at) {
    if (win::GetCapture() != 0) win::ReleaseCapture();
    win::DropQueuedMouseInput();
    return CurrentMenuDriver().Popup(model, at);
}

// The command number travels in wParam. The result of the dispatch is dropped: a number whose item
// has gone in the meantime is consumed without effect.
win::LRESULT CommandProc(win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::CM_MENUCOMMAND) {
        DispatchMenuCommand(int(wp));
        return 0;
    }
    return win::DefWindowProc(h, msg, wp, lp);
}

// The hidden window the chosen items' commands are posted to, made again after a new start of the
// window system (which may give its old number to another window).
win::HWND CommandWindow() {
    static win::HWND window = 0;
    if (window && win::IsWindow(window) && win::GetClassName(window) == kCommandClass) return window;
    win::WNDCLASS c;
    // The class can still be registered when only the window is gone, so it is registered just
    // when the lookup fails.
    if (!win::GetClassInfo(kCommandClass, c)) {
        c.lpszClassName = kCommandClass;
        c.lpfnWndProc = CommandProc;
        c.background = gdi::clNone;
        win::RegisterClass(c);
    }
    window = win::CreateWindowEx(0, kCommandClass, "", win::WS_POPUP, 0, 0, 0, 0, 0);
    return window;
}

// The menu font (Screen.MenuFont): "Tahoma" -11.
gdi::HFONT MenuFont() {
    gdi::LOGFONT lf;
    lf.lfFaceName = "Tahoma";
    lf.lfHeight = -11;
    // The caller owns the font: it must select it out of its device context and delete it, as
    // TextWidth and Paint do.
    return gdi::CreateFontIndirect(lf);
}

// Measures with the menu font in a memory device context, so the bar can be laid out without a
// window to draw on. The text should come without its accelerator marks, or they would be counted
// in the width.
int TextWidth(const std::string& text) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HFONT font = MenuFont();
    gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
    gdi::SIZE size;
    gdi::GetTextExtentPoint32(dc, text, size);
    // The old font goes back first, because GDI objects must not be deleted while they are
    // selected in a device context.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
    gdi::DeleteDC(dc);
    return size.cx;
}

// The height of one line of the bar, in pixels. Titles that wrap add whole lines: a bar of three
// lines is 57 high.
constexpr int kBarHeight = 19;
// Space on each side of a title, so a caption 30 pixels wide takes 42 on the bar.
constexpr int kBarItemPadding = 6;

}  // namespace

// The key code sits in the low byte and the modifiers are flags added to it: ShortCut(0x41, false,
// true, false) gives 0x41 | scCtrl. Higher bits of vk are masked off so they cannot pass for
// modifiers.
TShortCut ShortCut(int vk, bool shift, bool ctrl, bool alt) {
    return TShortCut((vk & 0xFF) | (shift ? scShift : 0) | (ctrl ? scCtrl : 0) | (alt ? scAlt : 0));
}

TShortCut ShortCutFromKey(int vk) {
    // GetKeyState returns a negative value while a key is held down; the low bit, which tells the
    // toggle state, is of no interest here.
    return ShortCut(vk, win::GetKeyState(win::VK_SHIFT) < 0, win::GetKeyState(win::VK_CONTROL) < 0,
                    win::GetKeyState(win::VK_MENU) < 0);
}

// Posting lets the menu code unwind first: the item's handler runs from a later message, when the
// menu has closed and the bar is no longer marked open.
void PostMenuCommand(int command) { win::PostMessage(CommandWindow(), win::CM_MENUCOMMAND, win::WPARAM(command), 0); }

bool DispatchMenuCommand(int command) {
    // False tells the caller that no living item has this number. A disabled item still counts as
    // found, though its Click does nothing.
    auto it = Commands().find(command);
    if (it == Commands().end()) return false;
    it->second->Click();
    return true;
}

bool IsFormShortCut(TComponent& form, TMainMenu* menu, TShortCut shortCut) {
    // Zero means no short cut. Without this test it would match the items that have none.
    if (shortCut == 0) return false;
    // The main menu is asked before the form's action lists, and the search ends at the first that
    // accepts. For the menu this is more than a question: TMenu::IsShortCut clicks the item it
    // finds.
    if (menu && menu->IsShortCut(shortCut)) return true;
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TActionList*>(form.Components(i)))
            if (list->IsShortCut(shortCut)) return true;
    return false;
}

// ---- TMenuActionLink -------------------------------------------------------------------------------

TMenuActionLink::TMenuActionLink(TMenuItem* client) : TActionLink(client), item_(client) {}

// Linked: the action is a TCustomAction and the item still shows the action's value.
bool TMenuActionLink::IsCaptionLinked() const {
    // Links are judged by value, property by property. With an action captioned "Open", an item
    // also showing "Open" follows it; once the item is given "Open file", its caption stays its
    // own while its other properties go on following.
    return TActionLink::IsCaptionLinked() && item_->caption_ == Custom()->GetCaption();
}
bool TMenuActionLink::IsCheckedLinked() const {
    return TActionLink::IsCheckedLinked() && item_->checked_ == Custom()->GetChecked();
}
bool TMenuActionLink::IsEnabledLinked() const {
    return TActionLink::IsEnabledLinked() && item_->enabled_ == Custom()->GetEnabled();
}
bool TMenuActionLink::IsGroupIndexLinked() const {
    return TActionLink::IsGroupIndexLinked() && item_->groupIndex_ == Custom()->GetGroupIndex();
}
bool TMenuActionLink::IsHintLinked() const {
    return TActionLink::IsHintLinked() && item_->hint_ == Custom()->GetHint();
}
bool TMenuActionLink::IsImageIndexLinked() const {
    return TActionLink::IsImageIndexLinked() && item_->imageIndex_ == Custom()->GetImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const {
    return TActionLink::IsShortCutLinked() && item_->shortCut_ == Custom()->GetShortCut();
}
bool TMenuActionLink::IsVisibleLinked() const {
    return TActionLink::IsVisibleLinked() && item_->visible_ == Custom()->GetVisible();
}
bool TMenuActionLink::IsOnExecuteLinked() const {
    // Compares the two handlers. Click makes the same comparison to decide between the item's own
    // handler and the action.
    return TActionLink::IsOnExecuteLinked() && item_->OnClick == action_->GetOnExecute();
}
// The setters of this link rely on the action still holding its old value when they are called.
// The linked test compares the item with that old value; were the new one stored already, the item
// would look as if it had been changed by hand and would not follow.
void TMenuActionLink::SetCaption(const std::string& v) {
    if (IsCaptionLinked()) item_->SetCaption(v);
}
void TMenuActionLink::SetChecked(bool v) {
    if (IsCheckedLinked()) item_->SetChecked(v);
}
void TMenuActionLink::SetEnabled(bool v) {
    if (IsEnabledLinked()) item_->SetEnabled(v);
}
void TMenuActionLink::SetGroupIndex(int v) {
    if (IsGroupIndexLinked()) item_->SetGroupIndex(v);
}
void TMenuActionLink::SetHint(const std::string& v) {
    if (IsHintLinked()) item_->SetHint(v);
}
void TMenuActionLink::SetImageIndex(int v) {
    if (IsImageIndexLinked()) item_->SetImageIndex(v);
}
void TMenuActionLink::SetShortCut(TShortCut v) {
    if (IsShortCutLinked()) item_->SetShortCut(v);
}
void TMenuActionLink::SetVisible(bool v) {
    if (IsVisibleLinked()) item_->SetVisible(v);
}
void TMenuActionLink::SetOnExecute(const TNotifyEvent& v) {
    if (IsOnExecuteLinked()) item_->OnClick = v;
}

// ---- TMenuItem -------------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NextCommand()) {
    Commands()[command_] = this;
}

// The number leaves the table first, so a command still in the queue cannot reach an item being
// torn down. Then the item leaves its parent, whose list would otherwise keep a dangling pointer.
TMenuItem::~TMenuItem() {
    Commands().erase(command_);
    link_.reset();
    if (parent_) parent_->Remove(this);
    // Sub-items go with their parent (their owner frees them); those without owner are only let go.
    std::vector<TMenuItem*> items;
    // The list is emptied before the sub-items are freed, and each loses its parent pointer first.
    // Their destructors would otherwise call Remove on this item while it is being destroyed.
    items.swap(items_);
    for (TMenuItem* item : items) {
        item->parent_ = nullptr;
        if (item->Owner()) Free(item);
    }
}

void TMenuItem::Describe(ClassBuilder<TMenuItem>& c) {
    // Action first: its values are the defaults the other properties are compared with.
    c.Property("Action", &TMenuItem::GetAction, &TMenuItem::SetAction);
    // The Stored conditions keep values that merely follow the action out of the form file;
    // loading takes them from the action again.
    c.Property("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption).Stored(&TMenuItem::IsCaptionStored);
    c.Property("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked)
        .Default(false)
        .Stored(&TMenuItem::IsCheckedStored);
    c.Property("Default", &TMenuItem::GetDefault, &TMenuItem::SetDefault).Default(false);
    c.Property("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled)
        .Default(true)
        .Stored(&TMenuItem::IsEnabledStored);
    c.Property("GroupIndex", &TMenuItem::GetGroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    c.Property("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint).Stored(&TMenuItem::IsHintStored);
    c.Property("ImageIndex", &TMenuItem::GetImageIndex, &TMenuItem::SetImageIndex)
        .Default(-1)
        .Stored(&TMenuItem::IsImageIndexStored);
    c.Property("RadioItem", &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem).Default(false);
    c.Property("ShortCut", &TMenuItem::GetShortCut, &TMenuItem::SetShortCut)
        .ShortCut()
        .Default(0)
        .Stored(&TMenuItem::IsShortCutStored);
    c.Property("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible)
        .Default(true)
        .Stored(&TMenuItem::IsVisibleStored);
    c.Property("OnClick", &TMenuItem::GetOnClick, &TMenuItem::SetOnClick).Stored(&TMenuItem::IsOnClickStored);
}

// An item without a link stores its value as usual. With one, the value is stored only if it
// differs from the action's.
bool TMenuItem::IsCaptionStored() const { return !link_ || !link_->IsCaptionLinked(); }
bool TMenuItem::IsCheckedStored() const { return !link_ || !link_->IsCheckedLinked(); }
bool TMenuItem::IsEnabledStored() const { return !link_ || !link_->IsEnabledLinked(); }
bool TMenuItem::IsHintStored() const { return !link_ || !link_->IsHintLinked(); }
bool TMenuItem::IsImageIndexStored() const { return !link_ || !link_->IsImageIndexLinked(); }
bool TMenuItem::IsShortCutStored() const { return !link_ || !link_->IsShortCutLinked(); }
bool TMenuItem::IsVisibleStored() const { return !link_ || !link_->IsVisibleLinked(); }
bool TMenuItem::IsOnClickStored() const { return !link_ || !link_->IsOnExecuteLinked(); }

TBasicAction* TMenuItem::GetAction() const { return link_ ? link_->GetAction() : nullptr; }

// Replaces the action the item follows. Setting the same one again does nothing, and null drops
// the link but leaves the values last copied from the action in place.
void TMenuItem::SetAction(TBasicAction* action) {
    if (action == GetAction()) return;
    if (TBasicAction* old = GetAction()) old->RemoveFreeNotification(this);
    if (!action) {
        link_.reset();
        return;
    }
    // One link object serves the item for successive actions; only its target changes.
    if (!link_) link_ = std::make_unique<TMenuActionLink>(this);
    link_->SetAction(action);
    link_->OnChange = TNotifyEvent::Of(this, &TMenuItem::DoActionChange);
    // While loading, only the properties still at their defaults take the action's values.
    ActionChange(action, (ComponentState() & csLoading) != 0);
    // Asks to be told when the action is destroyed; Notification then drops the link, so GetAction
    // cannot return a dead action.
    action->FreeNotification(this);
}

void TMenuItem::DoActionChange(TObject* sender) {
    // Ignores senders other than the action linked now.
    if (link_ && sender == link_->GetAction()) ActionChange(sender, false);
}

// Copies the action's values into the item. With checkDefaults, a property is overwritten only
// while it has its default: an item loaded with its own caption and no short cut keeps the caption
// and takes the action's short cut. An action that is not a TCustomAction has no such values, and
// nothing is copied.
void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!checkDefaults || caption_.empty()) SetCaption(a->GetCaption());
    if (!checkDefaults || !checked_) SetChecked(a->GetChecked());
    if (!checkDefaults || enabled_) SetEnabled(a->GetEnabled());
    if (!checkDefaults || hint_.empty()) SetHint(a->GetHint());
    if (!checkDefaults || imageIndex_ == -1) SetImageIndex(a->GetImageIndex());
    if (!checkDefaults || shortCut_ == 0) SetShortCut(a->GetShortCut());
    if (!checkDefaults || visible_) SetVisible(a->GetVisible());
    if (!checkDefaults || !OnClick) OnClick = a->GetOnExecute();
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == GetAction()) link_.reset();
}

// Applies the action once more when loading is over, which covers an action whose own properties
// were read after the item was linked to it. Values read for the item itself survive, since only
// defaults are replaced.
void TMenuItem::Loaded() {
    TComponent::Loaded();
    if (TBasicAction* a = GetAction()) ActionChange(a, true);
}

// An item in a tree that belongs to no menu has nobody to tell, so building a detached submenu
// causes no redraws.
void TMenuItem::Changed() {
    if (TMenu* m = GetParentMenu()) m->MenuChanged();
}

void TMenuItem::SetCaption(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;
    Changed();
}

// Siblings are switched off before the change is announced, so the menu never hears of two checked
// radio items in one group.
void TMenuItem::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    if (v && radio_) TurnSiblingsOff();
    Changed();
}

// Looks only at radio items under the same parent with the same group index. The field is written
// directly instead of through SetChecked, and the callers announce the change themselves
// afterwards.
void TMenuItem::TurnSiblingsOff() {
    if (!parent_) return;
    for (TMenuItem* other : parent_->items_)
        if (other != this && other->radio_ && other->groupIndex_ == groupIndex_ && other->checked_) {
            other->checked_ = false;
            if (other->link_ && other->link_->IsCheckedLinked()) {
                if (auto* a = dynamic_cast<TCustomAction*>(other->GetAction())) a->SetChecked(false);
            }
        }
}

void TMenuItem::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Changed();
}

void TMenuItem::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Changed();
}

void TMenuItem::SetRadioItem(bool v) {
    if (v == radio_) return;
    radio_ = v;
    if (checked_ && radio_) TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetGroupIndex(int v) {
    if (v == groupIndex_) return;
    groupIndex_ = v;
    // Moving a checked radio item into another group makes it that group's choice: the item
    // checked there before is switched off.
    if (checked_ && radio_) TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetImageIndex(int v) {
    if (v == imageIndex_) return;
    imageIndex_ = v;
    Changed();
}

void TMenuItem::SetShortCut(TShortCut v) {
    if (v == shortCut_) return;
    shortCut_ = v;
    Changed();
}

// Does not call Changed, because the hint is neither drawn on the bar nor copied into a MenuModel.
void TMenuItem::SetHint(const std::string& v) { hint_ = v; }

void TMenuItem::SetDefault(bool v) {
    if (v == default_) return;
    default_ = v;
    Changed();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) throw plat::EListError::IndexOutOfBounds(index);
    return items_[std::size_t(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// A null item is ignored. An item must be out of its old parent before it goes into a new one, and
// an index equal to Count() appends. The checks come before the first change, so a throw leaves
// both items as they were.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    if (item->parent_) throw EMenuError("Menu inserted twice");
    if (index < 0 || index > Count()) throw plat::EListError::IndexOutOfBounds(index);
    // Walks from this item up to the root. Finding the new item there would close a loop, and
    // GetParentMenu and the recursive searches would not end.
    for (const TMenuItem* p = this; p; p = p->parent_)
        if (p == item) throw EMenuError("A menu item cannot hold itself");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // A checked radio item that arrives takes over its group from the sibling checked until now.
    if (item->checked_ && item->radio_) item->TurnSiblingsOff();
    Changed();
}

// Only detaches the item. It is not freed and can be inserted elsewhere, unlike the owned items
// that Clear destroys.
void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
    int index = IndexOf(item);
    if (index < 0) throw EMenuError("Sub-menu is not in menu");
    Delete(index);
}

// Detaches all sub-items and frees those that have an owner. As in the destructor, the list is
// swapped out first, so the dying items do not come back to Remove themselves from it.
void TMenuItem::Clear() {
    std::vector<TMenuItem*> items;
    items.swap(items_);
    for (TMenuItem* item : items) {
        item->parent_ = nullptr;
        if (item->Owner()) Free(item);
    }
    Changed();
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* p = this;
    while (p->parent_) p = p->parent_;
    // Only a menu's root item has menu_ set, so the result is null for a tree that is not part of
    // a menu.
    return p->menu_;
}

// Gives the action a chance to bring its state up to date. Callers do this before they read
// whether the item is visible or enabled.
void TMenuItem::InitiateAction() {
    if (link_) link_->Update();
}

// A disabled item ignores the click. A handler set on the item itself, different from the
// action's, wins over the action. If the item merely carries the handler copied from the action,
// the action is executed through the link instead, and an item without an action calls its own
// handler.
void TMenuItem::Click() {
    if (!enabled_) return;
    TBasicAction* action = GetAction();
    if (OnClick && action && !(OnClick == action->GetOnExecute())) OnClick(this);
    else if (link_ && action) link_->Execute(this);
    else if (OnClick) OnClick(this);
}

// The root item is internal to its menu, so a top-level item names the menu as its parent.
// SetParentComponent is the counterpart and puts an item given a menu under that menu's root.
TComponent* TMenuItem::GetParentComponent() const {
    if (parent_ && parent_->menu_) return parent_->menu_;
    return parent_;
}

// The item leaves its old parent first, since Insert refuses one that has a parent. A null parent,
// or one that is neither menu nor item, leaves it detached.
void TMenuItem::SetParentComponent(TComponent* parent) {
    if (parent_) parent_->Remove(this);
    if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    for (TMenuItem* item : items_)
        if (item->Owner() == root) proc(item);
}

// ---- TMenu -----------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
    // The root has no owner and lives as long as the menu holds it. This back pointer is what
    // GetParentMenu finds at the top of the tree.
    items_->menu_ = this;
    imageLink_.OnChange = TNotifyEvent::Of(this, &TMenu::MenuChangedEvent);
}

TMenu::~TMenu() {
    // The root item goes first, while the menu is whole; it frees the items its owner owns.
    items_->menu_ = nullptr;
    // With the back pointer cleared, changes made while the tree comes apart find no menu and do
    // not call MenuChanged on one that is being destroyed.
    items_.reset();
}

void TMenu::Describe(ClassBuilder<TMenu>& c) { c.Property("Images", &TMenu::GetImages, &TMenu::SetImages); }

void TMenu::MenuChangedEvent(TObject*) { MenuChanged(); }

void TMenu::SetImages(TCustomImageList* images) {
    // Redraws only if the list is really another one. The swap also moves the change link and the
    // free notification, so later changes in the images arrive through MenuChangedEvent.
    if (SwapImageList(images_, images, imageLink_, *this)) MenuChanged();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        MenuChanged();
    }
}

namespace {
// Searches depth first, an item before its sub-items and these before its next sibling. If two
// items share a short cut, the first in that order is found and the other is not tried.
TMenuItem* FindShortCut(TMenuItem* parent, TShortCut sc) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (item->GetShortCut() == sc) return item;
        if (TMenuItem* found = FindShortCut(item, sc)) return found;
    }
    return nullptr;
}

TMenuItem* FindCommand(TMenuItem* parent, int command) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (item->Command() == command) return item;
        if (TMenuItem* found = FindCommand(item, command)) return found;
    }
    return nullptr;
}
}  // namespace

bool TMenu::IsShortCut(TShortCut shortCut) {
    if (shortCut == 0) return false;
    TMenuItem* item = FindShortCut(items_.get(), shortCut);
    if (!item) return false;
    // The item and every parent above it must be visible and enabled once their actions are updated.
    std::vector<TMenuItem*> chain;
    // Inserting at the front puts the outermost item first: for Clear under Recent under File the
    // chain is File, Recent, Clear. The root is left out, as it is never shown.
    for (TMenuItem* p = item; p && p != items_.get(); p = p->Parent()) chain.insert(chain.begin(), p);
    for (TMenuItem* p : chain) {
        // Parents are updated before their sub-items, and the walk stops at the first that is
        // hidden or disabled. The caller then gets false and may offer the key elsewhere.
        p->InitiateAction();
        if (!p->GetVisible() || !p->GetEnabled()) return false;
    }
    // The update may have moved the short cut elsewhere.
    if (item->GetShortCut() != shortCut) return false;
    item->Click();
    return true;
}

TMenuItem* TMenu::FindItem(int command) const { return FindCommand(items_.get(), command); }

// Like DispatchMenuCommand, but finds only items of this menu.
bool TMenu::DispatchCommand(int command) {
    TMenuItem* item = FindItem(command);
    if (!item) return false;
    item->Click();
    return true;
}

// Builds a snapshot of the sub-items of one item, with captions and images copied in, so the
// driver needs no access to the items. Submenus are built at once by recursion, which updates the
// actions of the visible branches before the menu appears.
MenuModel TMenu::ModelOf(TMenuItem* parent) {
    MenuModel model;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        // Must come before the visibility test, because the update may show or hide the item.
        item->InitiateAction();
        if (!item->GetVisible()) continue;
        MenuEntry e;
        e.command = item->IsLine() ? 0 : item->Command();
        e.caption = item->GetCaption();
        e.shortCut = item->GetShortCut() ? ShortCutToText(item->GetShortCut()) : "";
        e.enabled = item->GetEnabled();
        e.checked = item->GetChecked();
        e.radio = item->GetRadioItem();
        e.isDefault = item->GetDefault();
        // An index outside the list, such as the default -1, gives an entry without an image.
        if (images_ && item->GetImageIndex() >= 0 && item->GetImageIndex() < images_->Count()) {
            e.hasImage = true;
            gdi::Surface raw;
            images_->GetBitmap(item->GetImageIndex(), raw);
            images_->GetMask(item->GetImageIndex(), e.imageMask);
            e.image = std::move(raw);
        }
        if (item->Count() > 0) e.items = ModelOf(item).items;
        model.items.push_back(std::move(e));
    }
    // Separators never lead, trail or double (the platform's menus drop them).
    std::vector<MenuEntry> cleaned;
    for (auto& e : model.items) {
        // Drops a separator that would come first or follow another; the loop below takes one left
        // at the end. With - for a separator, the row - Open - - Exit - becomes Open - Exit.
        if (e.Separator() && (cleaned.empty() || cleaned.back().Separator())) continue;
        cleaned.push_back(std::move(e));
    }
    while (!cleaned.empty() && cleaned.back().Separator()) cleaned.pop_back();
    model.items = std::move(cleaned);
    return model;
}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->Items(i)->Owner() == root) proc(items_->Items(i));
}

// ---- TMainMenu and its bar -------------------------------------------------------------------------

class TMainMenu::Bar final : public win::MenuBar {
public:
    explicit Bar(TMainMenu* menu) : menu_(menu) {}
    // Lays the titles out for the given width and takes the bottom of the last one, so the bar
    // grows by a line whenever they wrap. Without a usable width, or without titles, it is one
    // line high.
    int Height(int width) override {
        if (width <= 0) return kBarHeight;
        const std::vector<gdi::RECT> items = menu_->BarLayout({0, 0, width, kBarHeight});
        return items.empty() ? kBarHeight : items.back().bottom;
    }
    void Paint(win::HWND, gdi::HDC dc, const gdi::RECT& bar) override {
        gdi::HBRUSH back = gdi::CreateSolidBrush(gdi::ColorToRGB(gdi::clMenu));
        gdi::FillRect(dc, bar, back);
        gdi::DeleteObject(back);
        gdi::HFONT font = MenuFont();
        gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        std::vector<TMenuItem*> items = menu_->BarItems();
        for (int i = 0; i < int(items.size()); ++i) {
            gdi::RECT r = menu_->BarItemRect(i);
            // The open index counts visible titles, as BarItems lists them. It is -1 while the bar
            // is idle, so no title is highlighted then.
            bool open = i == menu_->open_;
            if (open) {
                gdi::HBRUSH hi = gdi::CreateSolidBrush(gdi::ColorToRGB(gdi::clHighlight));
                gdi::FillRect(dc, r, hi);
                gdi::DeleteObject(hi);
            }
            // Disabled wins over open: such a title keeps its grey text even on the highlight.
            gdi::TColor text = !items[i]->GetEnabled() ? gdi::clGrayText : open ? gdi::clHighlightText : gdi::clMenuText;
            gdi::SetTextColor(dc, gdi::ColorToRGB(text));
            gdi::RECT tr = r;
            gdi::DrawText(dc, items[i]->GetCaption(), -1, tr, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER);
        }
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(font);
    }
    void Press(win::HWND h, gdi::POINT screen) override {
        gdi::RECT wr;
        win::GetWindowRect(h, wr);
        // The title rectangles are relative to the window's top left corner, so the screen point
        // is shifted before the test. OpenBarItem adds the same offset back for the driver.
        int index = menu_->BarItemAt(screen.x - wr.left, screen.y - wr.top);
        if (index >= 0) menu_->OpenBarItem(index, false);
    }

private:
    TMainMenu* menu_;
};

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner), bar_(std::make_unique<Bar>(this)) {}

// The window was given a plain pointer to the bar, so the bar is taken off the window before it is
// destroyed with the menu.
TMainMenu::~TMainMenu() { SetWindowHandle(0); }

void TMainMenu::SetWindowHandle(win::HWND h) {
    if (h == window_) return;
    // Takes the bar off only if it is still this menu's own; another menu may have put its bar on
    // the window since.
    if (window_ && win::IsWindow(window_) && win::GetMenuBar(window_) == bar_.get()) win::SetMenuBar(window_, nullptr);
    window_ = h;
    if (window_) win::SetMenuBar(window_, bar_.get());
}

void TMainMenu::MenuChanged() {
    if (window_ && win::IsWindow(window_)) win::DrawMenuBar(window_);
}

// The visible top-level items in order. The bar's indices (open_, BarItemRect, BarItemAt,
// OpenBarItem) refer to this list and not to Items(), so hiding an item shifts those after it.
std::vector<TMenuItem*> TMainMenu::BarItems() const {
    std::vector<TMenuItem*> out;
    for (int i = 0; i < Items()->Count(); ++i)
        if (Items()->Items(i)->GetVisible()) out.push_back(Items()->Items(i));
    return out;
}

std::vector<gdi::RECT> TMainMenu::BarLayout(const gdi::RECT& firstLine) const {
    // Items go left to right; one that would pass the bar's right edge starts the next line (unless it is
    // the first of its line, which it then fills alone).
    std::vector<gdi::RECT> out;
    int x = firstLine.left, top = firstLine.top;
    for (TMenuItem* item : BarItems()) {
        const int w = TextWidth(StripAccelerators(item->GetCaption())) + 2 * kBarItemPadding;
        // On a bar 150 wide, three titles of 60 start at 0, 60 and 120; the third would end at
        // 180, so it goes to x 0, top 19. A title of 200 at the start of a line stays there and
        // runs past the edge, since a new line would not help.
        if (x > firstLine.left && x + w > firstLine.right) {
            x = firstLine.left;
            top += kBarHeight;
        }
        out.push_back({x, top, x + w, top + kBarHeight});
        x += w;
    }
    return out;
}

gdi::RECT TMainMenu::BarItemRect(int index) {
    gdi::RECT bar;
    if (!window_ || !win::GetMenuBarRect(window_, bar)) return {};
    // Passes only the first line; BarLayout adds further lines below it. The result is in window
    // coordinates, and an unknown index gives an empty rectangle, which holds no point.
    const std::vector<gdi::RECT> items = BarLayout({bar.left, bar.top, bar.right, bar.top + kBarHeight});
    return index >= 0 && index < int(items.size()) ? items[std::size_t(index)] : gdi::RECT{};
}

int TMainMenu::BarItemAt(int x, int y) {
    int n = int(BarItems().size());
    for (int i = 0; i < n; ++i) {
        gdi::RECT r = BarItemRect(i);
        // Right and bottom edges are exclusive, so a point on the border of two neighbouring
        // titles belongs to the right one.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

void TMainMenu::OpenBarItem(int index, bool fromKeyboard) {
    // Runs on each way out, exceptions included, so the title does not stay highlighted after its
    // menu has closed.
    struct Close {
        TMainMenu* m;
        ~Close() {
            m->open_ = -1;
            m->MenuChanged();
        }
    } close{this};
    int i = index;
    bool keyboard = fromKeyboard;
    // Each turn opens one title's menu and ends with the choice made there. Moving to a
    // neighbouring title takes another turn, and the bound keeps the loop finite.
    for (int guard = 0; guard < 1000; ++guard) {
        std::vector<TMenuItem*> items = BarItems();
        if (i < 0 || i >= int(items.size())) return;
        TMenuItem* item = items[std::size_t(i)];
        open_ = i;
        MenuChanged();
        // The update may enable or disable the item, so it comes before the tests below.
        item->InitiateAction();
        if (item->Count() == 0) {
            // A bar item without sub-items is a command itself.
            if (item->GetEnabled()) PostMenuCommand(item->Command());
            return;
        }
        if (!item->GetEnabled()) return;
        MenuModel model = ModelOf(item);
        model.fromBar = true;
        model.selectFirst = keyboard;
        gdi::RECT wr;
        win::GetWindowRect(window_, wr);
        const int n = int(items.size());
        for (int t = 0; t < n; ++t) {
            const gdi::RECT r = BarItemRect(t);
            // The driver gets all titles in screen coordinates, so it can tell when the pointer
            // moves onto another one.
            model.barTitles.push_back({wr.left + r.left, wr.top + r.top, wr.left + r.right, wr.top + r.bottom});
        }
        model.barOpen = i;
        model.title = model.barTitles[std::size_t(i)];
        MenuChoice choice = TrackMenu(model, {model.title.left, model.title.bottom});
        if (choice.kind == MenuChoice::Left || choice.kind == MenuChoice::Right) {
            // Wraps around at both ends: with three titles, left from 0 gives (0 + 3 - 1) % 3 = 2
            // and right from 2 gives 0. Adding n keeps the left step from going negative.
            i = choice.kind == MenuChoice::Left ? (i + n - 1) % n : (i + 1) % n;
            keyboard = true;
        } else if (choice.kind == MenuChoice::Switch) {
            // The pointer moved onto another title: its menu opens, unless it has none (a command of the
            // bar itself runs only when clicked).
            i = choice.command;
            // For a switch, the choice's command field holds the index of the title and not a
            // command number.
            if (i < 0 || i >= n || items[std::size_t(i)]->Count() == 0) return;
            keyboard = false;
        } else {
            // The command is only posted here, so it runs after the highlight has been taken back.
            // Any other outcome closes the menu without effect.
            if (choice.kind == MenuChoice::Command) PostMenuCommand(choice.command);
            return;
        }
    }
}

bool TMainMenu::BarKey(win::UINT message, win::WPARAM key, win::LPARAM flags) {
    // Bit 30 of the flags is set when the key was already down. A fresh Alt press sets altAlone_,
    // a repeat leaves it as it is, so in Alt, F, Alt repeating the F still counts and the release
    // will not select the bar. False lets the key go on to its usual handling.
    if (message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN) {
        // Alt's own repeats keep it alone; any other key (Alt + letter, Ctrl + Alt) does not.
        if (key != win::VK_MENU) altAlone_ = false;
        else if ((std::uint32_t(flags) & (1u << 30)) == 0) altAlone_ = true;
        return false;
    }
    // Selecting the bar waits for Alt's release, since only then is it known that no other key
    // came with it. True is returned only when the bar was entered.
    if ((message == win::WM_KEYUP || message == win::WM_SYSKEYUP) && key == win::VK_MENU && altAlone_) {
        altAlone_ = false;
        if (!window_ || BarItems().empty()) return false;
        SelectBar();
        return true;
    }
    return false;
}

namespace {
// Double-click messages count too, because the second press of a quick pair arrives as one. The
// non-client ones cover presses on the window's frame and caption.
bool IsPress(win::UINT m) {
    switch (m) {
    case win::WM_LBUTTONDOWN: case win::WM_LBUTTONDBLCLK: case win::WM_RBUTTONDOWN: case win::WM_RBUTTONDBLCLK:
    case win::WM_MBUTTONDOWN: case win::WM_MBUTTONDBLCLK: case win::WM_NCLBUTTONDOWN: case win::WM_NCLBUTTONDBLCLK:
    case win::WM_NCRBUTTONDOWN: case win::WM_NCRBUTTONDBLCLK: case win::WM_NCMBUTTONDOWN: case win::WM_NCMBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}
}  // namespace

// Runs a message loop of its own while a title is selected without its menu open. It ends when a
// menu has been opened and closed, on Escape, Alt or F10, on a press, or when the window is no
// longer active.
void TMainMenu::SelectBar() {
    if (!window_ || BarItems().empty()) return;
    struct Leave {
        TMainMenu* m;
        ~Leave() {
            m->open_ = -1;
            m->MenuChanged();
        }
    } leave{this};
    altAlone_ = false;
    int i = 0;
    open_ = i;
    MenuChanged();
    TApplication& app = Application();
    while (!app.Terminated()) {
        const int n = int(BarItems().size());
        // Checked anew each turn, since the messages and idle work handled below can close the
        // window, move the activation or hide items.
        if (n == 0 || !win::IsWindow(window_) || win::GetActiveWindow() != window_) return;
        // Fewer titles may be visible than a moment ago; the selection then moves to the last one.
        i = std::min(i, n - 1);
        win::MSG msg;
        // Only looks at the message, so that a press or a quit can stay in the queue for the loop
        // outside.
        if (!win::PeekMessage(msg, 0, 0, 0, win::PM_NOREMOVE)) {
            app.Idle();
            continue;
        }
        // A press leaves the bar and then goes where it was made (on a title it opens that menu).
        if (IsPress(msg.message) || msg.message == win::WM_QUIT) return;
        // Paints, timers and mouse moves are handled as usual, so the program stays alive while
        // the bar is selected.
        if (msg.message < win::WM_KEYFIRST || msg.message > win::WM_KEYLAST) {
            app.HandleMessage();
            continue;
        }
        // Keys are taken out here and not dispatched, so the focused control does not receive what
        // is typed to select a title.
        win::PeekMessage(msg, 0, msg.message, msg.message, win::PM_REMOVE);
        if (msg.message == win::WM_KEYDOWN || msg.message == win::WM_SYSKEYDOWN) {
            switch (msg.wParam) {
            case win::VK_LEFT:
            case win::VK_RIGHT:
                i = msg.wParam == win::VK_LEFT ? (i + n - 1) % n : (i + 1) % n;
                open_ = i;
                MenuChanged();
                break;
            case win::VK_DOWN:
            case win::VK_UP:
            case win::VK_RETURN:
                // Up opens the menu as Down and Return do, with its first entry selected. The bar
                // is left once that menu has closed.
                OpenBarItem(i, true);
                return;
            case win::VK_ESCAPE:
            case win::VK_MENU:
            case win::VK_F10:
                return;
            default:
                // Its character may be a title's accelerator.
                win::TranslateMessage(msg);
                break;
            }
        } else if (msg.message == win::WM_CHAR || msg.message == win::WM_SYSCHAR) {
            const std::vector<TMenuItem*> items = BarItems();
            // The first visible title that matches opens. A character that matches none is
            // dropped, and the bar stays selected.
            for (int t = 0; t < int(items.size()); ++t)
                if (IsAccel(char32_t(msg.wParam), items[std::size_t(t)]->GetCaption())) {
                    OpenBarItem(t, true);
                    return;
                }
        }
    }
}

bool TMainMenu::HandleShortCut(WORD key, TShiftState shift) { return IsShortCut(ShortCutOf(key, shift)); }

// True means that a title matched, whatever followed: a disabled title also uses up the key,
// though no menu opens.
bool TMainMenu::DispatchAccel(char32_t ch) {
    std::vector<TMenuItem*> items = BarItems();
    for (int i = 0; i < int(items.size()); ++i)
        if (IsAccel(ch, items[std::size_t(i)]->GetCaption())) {
            OpenBarItem(i, true);
            return true;
        }
    return false;
}

// ---- TPopupMenu ------------------------------------------------------------------------------------

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Describe(ClassBuilder<TPopupMenu>& c) {
    c.Property("Alignment", &TPopupMenu::GetAlignment, &TPopupMenu::SetAlignment)
        .Enum({"paLeft", "paRight", "paCenter"})
        .Default(paLeft);
    c.Property("AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
    c.Event("OnPopup", &TPopupMenu::OnPopup);
}

void TPopupMenu::Popup(int x, int y) {
    popupPoint_ = {x, y};
    // The handler runs before the model is built, so items it adds, hides or renames appear
    // correctly in this very popup.
    if (OnPopup) OnPopup(this);
    MenuModel model = ModelOf(Items());
    // With no visible items nothing is shown, and the mouse capture is left alone.
    if (model.items.empty()) return;
    model.align = alignment_ == paRight ? MenuAlign::Right : alignment_ == paCenter ? MenuAlign::Center : MenuAlign::Left;
    // Empty for a plain popup; DropDown fills it with the rectangle of the control the menu drops
    // from.
    model.title = dropFrom_;
    MenuChoice choice = TrackMenu(model, {x, y});
    if (choice.kind == MenuChoice::Command) PostMenuCommand(choice.command);
}

// Popup returns only after the menu has closed, so the rectangle can be kept for just that time.
// The guard clears it even if a handler throws, and a later plain popup does not inherit it.
void TPopupMenu::DropDown(int x, int y, const gdi::RECT& from) {
    struct Reset {
        gdi::RECT& r;
        ~Reset() { r = {}; }
    } reset{dropFrom_};
    dropFrom_ = from;
    Popup(x, y);
}

// Remembers the component the menu was opened for, and keeps it after the menu closes, because the
// chosen command runs later and its handler may ask for it. The free notification clears the
// pointer if the component is destroyed; null is accepted and means no component.
void TPopupMenu::PopupFor(TComponent* component, int x, int y) {
    if (PopupComponent && PopupComponent != component) PopupComponent->RemoveFreeNotification(this);
    PopupComponent = component;
    if (component) component->FreeNotification(this);
    Popup(x, y);
}

bool TPopupMenu::HandleShortCut(WORD key, TShiftState shift) { return IsShortCut(ShortCutOf(key, shift)); }

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TMenu::Notification(component, operation);
    if (operation == opRemove && component == PopupComponent) PopupComponent = nullptr;
}

}  // namespace ui

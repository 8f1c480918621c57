// Actions and action links: see actions.h.
#include "platform/ui/actions/actions.h"

#include <algorithm>

#include "platform/ui/controls/forms.h"
#include "platform/objects/typinfo.h"

namespace ui {

// ---- TBasicActionLink ------------------------------------------------------------------------------

TBasicActionLink::~TBasicActionLink() { SetAction(nullptr); }

// Keeps both ends in step: a link stands in the clients_ of the action it points to and in no
// other. The destructor passes null, so an action is never left with a pointer to a dead link. No
// values are copied here; for controls, MakeControlLink does that afterwards with ApplyTo.
void TBasicActionLink::SetAction(TBasicAction* action) {
    if (action == action_) return;
    if (action_) {
        auto& c = action_->clients_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    action_ = action;
    if (action_) action_->clients_.push_back(this);
}

bool TBasicActionLink::Execute(TComponent* target) {
    if (!action_) return false;
    TBasicAction* action = action_;
    action->ActionComponent = target;
    // ActionComponent is set only while the action runs. The guard holds the action itself rather
    // than reading action_ again, because a handler may give this link another action; the one
    // that was set is still cleared, also when the handler throws.
    struct Reset {
        TBasicAction* a;
        ~Reset() { a->ActionComponent = nullptr; }
    } reset{action};
    return action->Execute();
}

bool TBasicActionLink::Update() { return action_ && action_->Update(); }

void TBasicActionLink::Change() {
    if (OnChange) OnChange(action_);
}

// ---- the links of controls ------------------------------------------------------------------------

namespace {
// Becomes the maker of control links when the first action is constructed. A component that is no
// action gives null. SetAction must come before ApplyTo, which reads the action. While the control
// is loading, ApplyTo fills in only what still has its default, so values already loaded for the
// control are kept.
std::unique_ptr<IControlActionLink> MakeControlLink(TControl& control, TComponent& action) {
    auto* a = dynamic_cast<TBasicAction*>(&action);
    if (!a) return nullptr;
    std::unique_ptr<TControlActionLink> link;
    if (dynamic_cast<TWinControl*>(&control)) link = std::make_unique<TWinControlActionLink>(&control);
    else link = std::make_unique<TControlActionLink>(&control);
    link->SetAction(a);
    link->ApplyTo((control.ComponentState() & csLoading) != 0);
    return link;
}
}  // namespace

TControlActionLink::TControlActionLink(TControl* client) : TActionLink(client), control_(client) {
    OnChange = TNotifyEvent::Of(this, &TControlActionLink::Changed);
}

void TControlActionLink::Changed(TObject*) { ApplyTo(false); }

// With checkDefaults, a value is taken from the action only where the control still has its
// default: empty caption or hint, enabled, visible, no OnClick. A control with the caption "Save
// now" keeps it, while an enabled control takes Enabled = false from the action. Without
// checkDefaults the action's values replace the control's.
void TControlActionLink::ApplyTo(bool checkDefaults) {
    if (auto* a = Custom()) {
        if (!checkDefaults || control_->GetCaption().empty()) control_->SetCaption(a->GetCaption());
        if (!checkDefaults || control_->GetEnabled()) control_->SetEnabled(a->GetEnabled());
        if (!checkDefaults || control_->GetHint().empty()) control_->SetHint(a->GetHint());
        if (!checkDefaults || control_->GetVisible()) control_->SetVisible(a->GetVisible());
    }
    // Stands outside the block above because OnExecute belongs to TBasicAction: an action without
    // a caption or hint still supplies the click handler.
    if (action_ && (!checkDefaults || !control_->OnClick)) control_->OnClick = action_->GetOnExecute();
    control_->ActionChange(action_, checkDefaults);
}

// This and the tests below call a property linked while the control's value equals the action's.
// The base test must come first: it makes sure that Custom() is not null before it is
// dereferenced.
bool TControlActionLink::IsCaptionLinked() const {
    return TActionLink::IsCaptionLinked() && control_->GetCaption() == Custom()->GetCaption();
}
bool TControlActionLink::IsEnabledLinked() const {
    return TActionLink::IsEnabledLinked() && control_->GetEnabled() == Custom()->GetEnabled();
}
bool TControlActionLink::IsHintLinked() const {
    return TActionLink::IsHintLinked() && control_->GetHint() == Custom()->GetHint();
}
bool TControlActionLink::IsVisibleLinked() const {
    return TActionLink::IsVisibleLinked() && control_->GetVisible() == Custom()->GetVisible();
}
bool TControlActionLink::IsOnExecuteLinked() const {
    return TActionLink::IsOnExecuteLinked() && control_->OnClick == action_->GetOnExecute();
}
void TControlActionLink::SetCaption(const std::string& v) {
    if (IsCaptionLinked()) control_->SetCaption(v);
}
void TControlActionLink::SetEnabled(bool v) {
    if (IsEnabledLinked()) control_->SetEnabled(v);
}
void TControlActionLink::SetHint(const std::string& v) {
    if (IsHintLinked()) control_->SetHint(v);
}
void TControlActionLink::SetVisible(bool v) {
    if (IsVisibleLinked()) control_->SetVisible(v);
}
void TControlActionLink::SetOnExecute(const TNotifyEvent& v) {
    if (IsOnExecuteLinked()) control_->OnClick = v;
}

// True means that the click was taken, not that a handler ran: the result of Execute is dropped,
// so a click whose action turns out to be disabled still counts as handled. False leaves the click
// to the caller.
bool TControlActionLink::Click() {
    if (!action_) return false;
    // OnClick assigned and unlike the action's OnExecute runs itself.
    if (control_->OnClick && !(control_->OnClick == action_->GetOnExecute())) return false;
    Execute(control_);
    return true;
}

// Packs a key and its modifiers into one value that can be compared with an action's ShortCut.
// Only the low byte of the key is kept, so 0x153 counts as 0x53; with Ctrl held the result is 0x53
// | scCtrl. Other members of the shift state are ignored.
TShortCut ShortCutOf(WORD key, TShiftState shift) {
    return TShortCut((key & 0xFF) | (shift.Contains(ssShift) ? scShift : 0) | (shift.Contains(ssCtrl) ? scCtrl : 0) |
                     (shift.Contains(ssAlt) ? scAlt : 0));
}

// ---- TBasicAction ----------------------------------------------------------------------------------

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {
    // Controls make their links through the maker once an action exists.
    SetControlActionLinkMaker(&MakeControlLink);
}

// Writes action_ directly instead of calling SetAction(nullptr), which would erase from clients_
// while this loop walks it.
TBasicAction::~TBasicAction() {
    // The clients' links lose the action; their clients clear their Action by free notification.
    for (TBasicActionLink* link : clients_) link->action_ = nullptr;
    clients_.clear();
}

void TBasicAction::Describe(ClassBuilder<TBasicAction>& c) {
    // OnExecute goes through its setter because links copy the handler and must be told of a new
    // one. OnUpdate is read only at the moment Update runs, so the plain field is enough.
    c.Property("OnExecute", &TBasicAction::GetOnExecute, &TBasicAction::SetOnExecute);
    c.Event("OnUpdate", &TBasicAction::OnUpdate);
}

// The result says whether a handler was there to run, not whether it succeeded.
bool TBasicAction::Execute() {
    if (!onExecute_) return false;
    onExecute_(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

void TBasicAction::SetOnExecute(const TNotifyEvent& handler) {
    if (handler == onExecute_) return;
    onExecute_ = handler;
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetOnExecute(handler);
    Change();
}

// Walks a copy, since a link's OnChange may attach or detach links and so alter clients_ during
// the loop.
void TBasicAction::Change() {
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->Change();
}

// ---- TContainedAction ------------------------------------------------------------------------------

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::Describe(ClassBuilder<TContainedAction>& c) {
    c.Property("Category", &TContainedAction::GetCategory, &TContainedAction::SetCategory);
}

// Moves the action between lists, adding it at the end of the new one. Each list's OnChange runs
// after its own actions_ has changed, so a handler sees the new contents. Only membership changes
// here; the action's owner stays the same.
void TContainedAction::SetActionList(TActionList* list) {
    if (list == list_) return;
    if (list_) {
        auto& a = list_->actions_;
        a.erase(std::remove(a.begin(), a.end(), this), a.end());
        if (list_->OnChange) list_->OnChange(list_);
    }
    list_ = list;
    if (list_) {
        list_->actions_.push_back(this);
        if (list_->OnChange) list_->OnChange(list_);
    }
}

// Gives -1 without a list, otherwise the position in the order in which the actions joined. It
// relies on list_ being set only while the action stands in that list's actions_.
int TContainedAction::GetIndex() const {
    if (!list_) return -1;
    auto it = std::find(list_->actions_.begin(), list_->actions_.end(), this);
    return int(it - list_->actions_.begin());
}

// The list's OnExecute is asked first and can take the call by setting its handled flag; only
// otherwise does the action's own handler run. Update follows the same order with OnUpdate.
bool TContainedAction::Execute() {
    if (list_ && list_->ExecuteAction(this)) return true;
    return TBasicAction::Execute();
}

bool TContainedAction::Update() {
    if (list_ && list_->UpdateAction(this)) return true;
    return TBasicAction::Update();
}

TComponent* TContainedAction::GetParentComponent() const { return list_; }

// A parent that is not an action list is ignored, and the action stays in the list it had.
void TContainedAction::SetParentComponent(TComponent* parent) {
    if (auto* list = dynamic_cast<TActionList*>(parent)) SetActionList(list);
}

// ---- TCustomAction ---------------------------------------------------------------------------------

template <class V, class Apply> void TCustomAction::Set(V& field, const V& value, Apply apply) {
    // Assigning the value already held tells no link and raises no change, which also keeps an
    // OnUpdate handler that sets the same state at every idle step cheap.
    if (field == value) return;
    // Each link is told while the action still holds the old value, so it can ask whether its client
    // still follows the action (Is…Linked compares the client's value with the action's).
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_))
        if (auto* l = dynamic_cast<TActionLink*>(link)) apply(*l);
    // The new value must be stored before Change, because links then read it back through the
    // action's getters.
    field = value;
    Change();
}

void TCustomAction::SetCaption(const std::string& v) {
    Set(caption_, v, [&](TActionLink& l) { l.SetCaption(v); });
}

void TCustomAction::SetChecked(bool v) {
    Set(checked_, v, [&](TActionLink& l) { l.SetChecked(v); });
    // Checking an action unchecks the others of its group in the same list; index 0 or below means
    // no group. With group indexes 1, 1 and 2, checking the second clears the first and leaves the
    // third. The nested SetChecked(false) skips this block, so the recursion ends after one level.
    // Unchecking may leave a group with nothing checked.
    if (v && groupIndex_ > 0 && GetActionList()) {
        for (int i = 0; i < GetActionList()->ActionCount(); ++i) {
            auto* other = dynamic_cast<TCustomAction*>(GetActionList()->Actions(i));
            if (other && other != this && other->groupIndex_ == groupIndex_) other->SetChecked(false);
        }
    }
}

void TCustomAction::SetEnabled(bool v) {
    Set(enabled_, v, [&](TActionLink& l) { l.SetEnabled(v); });
}

void TCustomAction::SetGroupIndex(int v) {
    Set(groupIndex_, v, [&](TActionLink& l) { l.SetGroupIndex(v); });
}

void TCustomAction::SetHint(const std::string& v) {
    Set(hint_, v, [&](TActionLink& l) { l.SetHint(v); });
}

void TCustomAction::SetImageIndex(int v) {
    Set(imageIndex_, v, [&](TActionLink& l) { l.SetImageIndex(v); });
}

void TCustomAction::SetShortCut(TShortCut v) {
    Set(shortCut_, v, [&](TActionLink& l) { l.SetShortCut(v); });
}

void TCustomAction::SetVisible(bool v) {
    Set(visible_, v, [&](TActionLink& l) { l.SetVisible(v); });
}

// Update comes first so that an OnUpdate handler can set Enabled before it is tested; a click or
// shortcut then does not depend on the state left by the last idle step. A disabled action returns
// false and reaches neither the list's handler nor its own.
bool TCustomAction::Execute() {
    Update();
    return enabled_ && TContainedAction::Execute();
}

// Every property here goes through its setter, so a value assigned by property tells the links
// just as an assignment in code does.
void TAction::Describe(ClassBuilder<TAction>& c) {
    c.Property("Caption", &TAction::GetCaption, &TAction::SetCaption);
    c.Property("Checked", &TAction::GetChecked, &TAction::SetChecked).Default(false);
    c.Property("Enabled", &TAction::GetEnabled, &TAction::SetEnabled).Default(true);
    c.Property("GroupIndex", &TAction::GetGroupIndex, &TAction::SetGroupIndex).Default(0);
    c.Property("Hint", &TAction::GetHint, &TAction::SetHint);
    c.Property("ImageIndex", &TAction::GetImageIndex, &TAction::SetImageIndex).Default(-1);
    c.Property("ShortCut", &TAction::GetShortCut, &TAction::SetShortCut).ShortCut().Default(0);
    c.Property("Visible", &TAction::GetVisible, &TAction::SetVisible).Default(true);
}

// ---- TActionLink -----------------------------------------------------------------------------------

bool TActionLink::IsCaptionLinked() const { return Custom() != nullptr; }
// The base tests ask only whether there is a custom action to follow. TControlActionLink narrows
// those for caption, enabled, hint and visible by comparing values.
bool TActionLink::IsCheckedLinked() const { return Custom() != nullptr; }
bool TActionLink::IsEnabledLinked() const { return Custom() != nullptr; }
bool TActionLink::IsGroupIndexLinked() const { return Custom() != nullptr; }
bool TActionLink::IsHintLinked() const { return Custom() != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return Custom() != nullptr; }
bool TActionLink::IsShortCutLinked() const { return Custom() != nullptr; }
bool TActionLink::IsVisibleLinked() const { return Custom() != nullptr; }
// Needs any action at all, not a custom one, since OnExecute belongs to TBasicAction.
bool TActionLink::IsOnExecuteLinked() const { return action_ != nullptr; }

// ---- TActionList -----------------------------------------------------------------------------------

namespace {
// The application's idle step for actions, made once per application object and gone with it: every
// action of the action lists of each visible form is updated.
class TActionIdle : public TComponent {
    KV_OBJECT(TActionIdle, TComponent)
public:
    TActionIdle(TComponent* owner, TApplication* app) : TComponent(owner), app_(app) {
        // EnsureIdleUpdates looks the component up by this name, so the two strings must stay the
        // same; otherwise every new list would add another hook.
        SetName("KvActionIdle");
        hook_ = app_->AddIdleHook([] {
            TScreen& screen = Screen();
            for (int i = 0; i < screen.FormCount(); ++i) {
                TCustomForm* form = screen.Forms(i);
                // HandleAllocated is asked first, so a form that has no window yet is passed over
                // without its handle being requested.
                if (form->HandleAllocated() && win::IsWindowVisible(form->Handle())) UpdateActionLists(*form);
            }
        });
    }
    // The application is being destroyed when its components go: its own pointer, not Application().
    ~TActionIdle() override { app_->RemoveHook(hook_); }

private:
    TApplication* app_;
    int hook_ = 0;
};

// Runs for each new action list, but only the first one finds the name missing and creates the
// component. The application owns it, so a later application object gets one of its own.
void EnsureIdleUpdates() {
    TApplication& app = Application();
    if (!app.FindComponent("KvActionIdle")) NewComponent<TActionIdle>(&app, &app);
}
}  // namespace

TActionList::TActionList(TComponent* owner) : TComponent(owner) { EnsureIdleUpdates(); }

// The actions outlive the list and are merely left without one. list_ is cleared directly because
// SetActionList(nullptr) would erase from actions_ during the loop and call OnChange on a list
// that is being destroyed.
TActionList::~TActionList() {
    for (TContainedAction* a : actions_) a->list_ = nullptr;
    actions_.clear();
}

void TActionList::Describe(ClassBuilder<TActionList>& c) {
    c.Property("Images", &TActionList::GetImages, &TActionList::SetImages);
    c.Event("OnChange", &TActionList::OnChange);
    c.Event("OnExecute", &TActionList::OnExecute);
    c.Event("OnUpdate", &TActionList::OnUpdate);
}

// The image list is not owned. The free notification lets Notification clear images_ when the
// image list goes first, so it has to move along with the pointer.
void TActionList::SetImages(TCustomImageList* images) {
    if (images_ == images) return;
    if (images_) images_->RemoveFreeNotification(this);
    images_ = images;
    if (images_) images_->FreeNotification(this);
}

bool TActionList::ExecuteAction(TBasicAction* action) {
    // Stays false when there is no handler or the handler leaves it alone, and the action's own
    // OnExecute then gets its turn.
    bool handled = false;
    if (OnExecute) OnExecute(action, handled);
    return handled;
}

bool TActionList::UpdateAction(TBasicAction* action) {
    bool handled = false;
    if (OnUpdate) OnUpdate(action, handled);
    return handled;
}

// Runs the matching action, not just a test. The first match in list order takes the key even if
// it is disabled, so a later action with the same shortcut is not tried. Zero is refused at once,
// since it would match every action that has no shortcut.
bool TActionList::IsShortCut(TShortCut shortCut) {
    if (shortCut == 0) return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) {
        auto* c = dynamic_cast<TCustomAction*>(a);
        if (c && c->GetShortCut() == shortCut) {
            c->Execute();
            return true;
        }
    }
    return false;
}

bool TActionList::HandleShortCut(WORD key, TShiftState shift) { return IsShortCut(ShortCutOf(key, shift)); }

void TActionList::UpdateActions() {
    // Walks a copy, because an OnUpdate handler may add actions to the list or take them out.
    for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) a->Update();
}

// Reports only the actions owned by root; an action in this list that belongs to another owner is
// passed over.
void TActionList::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    for (TContainedAction* a : actions_)
        if (a->Owner() == root) proc(a);
}

// Drops pointers to a component that is going away, whether it is the image list or one of the
// actions. Clearing list_ as well makes the action's later SetActionList(nullptr) return at once.
// Unlike that method, this path does not call OnChange.
void TActionList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove) {
        if (component == images_) images_ = nullptr;
        auto it = std::find(actions_.begin(), actions_.end(), component);
        if (it != actions_.end()) {
            (*it)->list_ = nullptr;
            actions_.erase(it);
        }
    }
}

// Looks only at the form's direct components, so an action list owned by a component within the
// form is not reached. The count is read again in each round, as update handlers may add or remove
// components.
void UpdateActionLists(TComponent& form) {
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TActionList*>(form.Components(i))) list->UpdateActions();
}

}  // namespace ui

// Actions (platform/docs/gui-layer.md §4.5, §4.9): TBasicAction with its execute and update events,
// TContainedAction in a TActionList, TCustomAction/TAction with the properties its clients show, and
// the action links through which menu items and controls follow an action (TBasicActionLink,
// TActionLink with the Is…Linked queries and Set… methods). The client-specific links live with their
// clients (TMenuActionLink in menus/); the links of controls are here, made for the core's TControl
// through its link maker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/objects/object.h"

namespace ui {

class TBasicAction;
class TActionList;
using TShortCut = std::uint16_t;

// The client side of an action: the client owns its link; the action tells its links of changes.
class TBasicActionLink : public TObject {
    KV_OBJECT(TBasicActionLink, TObject)
public:
    explicit TBasicActionLink(TObject* client) : client_(client) {}
    ~TBasicActionLink() override;

    TBasicAction* GetAction() const { return action_; }
    void SetAction(TBasicAction* action);
    TObject* Client() const { return client_; }
    // Executes the action for `target` (its ActionComponent while it runs); false when it did not run.
    virtual bool Execute(TComponent* target = nullptr);
    virtual bool Update();
    // The action's properties changed (the client copies them in ActionChange).
    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void Change();
    virtual bool IsOnExecuteLinked() const { return true; }
    virtual void SetOnExecute(const TNotifyEvent&) {}
    TBasicAction* action_ = nullptr;
    TObject* client_;
};

class TBasicAction : public TComponent {
    KV_OBJECT(TBasicAction, TComponent)
public:
    explicit TBasicAction(TComponent* owner);
    ~TBasicAction() override;
    static void Describe(ClassBuilder<TBasicAction>& c);

    // The OnExecute handler when assigned (true), else false.
    virtual bool Execute();
    // The OnUpdate handler when assigned (true), else false.
    virtual bool Update();

    const TNotifyEvent& GetOnExecute() const { return onExecute_; }
    void SetOnExecute(const TNotifyEvent& handler);
    TNotifyEvent OnUpdate;
    // The client executing the action, while its link runs it.
    TComponent* ActionComponent = nullptr;
    int ClientCount() const { return int(clients_.size()); }
    TBasicActionLink* Clients(int index) const { return clients_.at(std::size_t(index)); }

protected:
    friend class TBasicActionLink;
    // Tells every link's client.
    void Change();
    std::vector<TBasicActionLink*> clients_;

private:
    TNotifyEvent onExecute_;
};

class TContainedAction : public TBasicAction {
    KV_OBJECT(TContainedAction, TBasicAction)
public:
    explicit TContainedAction(TComponent* owner) : TBasicAction(owner) {}
    ~TContainedAction() override;
    static void Describe(ClassBuilder<TContainedAction>& c);

    TActionList* GetActionList() const { return list_; }
    void SetActionList(TActionList* list);
    const std::string& GetCategory() const { return category_; }
    void SetCategory(const std::string& category) { category_ = category; }
    int GetIndex() const;

    // The list's OnExecute first (it may handle it), then the action's own.
    bool Execute() override;
    // The list's OnUpdate first, then the action's own.
    bool Update() override;

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

private:
    friend class TActionList;
    TActionList* list_ = nullptr;
    std::string category_;
};

class TCustomAction : public TContainedAction {
    KV_OBJECT(TCustomAction, TContainedAction)
public:
    explicit TCustomAction(TComponent* owner) : TContainedAction(owner) {}

    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& v);
    bool GetChecked() const { return checked_; }
    // Checking an action of a group (GroupIndex > 0) unchecks the others of its list in that group.
    void SetChecked(bool v);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool v);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    const std::string& GetHint() const { return hint_; }
    void SetHint(const std::string& v);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    TShortCut GetShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut v);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool v);

    // Updates the action, then runs it only when enabled.
    bool Execute() override;

private:
    template <class V, class Apply> void Set(V& field, const V& value, Apply apply);
    std::string caption_;
    bool checked_ = false;
    bool enabled_ = true;
    int groupIndex_ = 0;
    std::string hint_;
    int imageIndex_ = -1;
    TShortCut shortCut_ = 0;
    bool visible_ = true;
};

// The action with its properties published.
class TAction : public TCustomAction {
    KV_OBJECT(TAction, TCustomAction)
public:
    explicit TAction(TComponent* owner) : TCustomAction(owner) {}
    static void Describe(ClassBuilder<TAction>& c);
};

// The link of a client that shows a TCustomAction's properties. Is…Linked: the action is a
// TCustomAction (the client links override them with "and the client still shows the action's value");
// Set…: what the client does when the action's property changes (nothing here).
class TActionLink : public TBasicActionLink {
    KV_OBJECT(TActionLink, TBasicActionLink)
public:
    using TBasicActionLink::TBasicActionLink;
    virtual bool IsCaptionLinked() const;
    virtual bool IsCheckedLinked() const;
    virtual bool IsEnabledLinked() const;
    virtual bool IsGroupIndexLinked() const;
    virtual bool IsHintLinked() const;
    virtual bool IsImageIndexLinked() const;
    virtual bool IsShortCutLinked() const;
    virtual bool IsVisibleLinked() const;
    bool IsOnExecuteLinked() const override;
    virtual void SetCaption(const std::string&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetGroupIndex(int) {}
    virtual void SetHint(const std::string&) {}
    virtual void SetImageIndex(int) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}
    void SetOnExecute(const TNotifyEvent&) override {}

protected:
    TCustomAction* Custom() const { return dynamic_cast<TCustomAction*>(action_); }
    friend class TCustomAction;
    friend class TBasicAction;
};

using TActionEvent = Delegate<void(TBasicAction*, bool&)>;

class TActionList : public TComponent, public IShortCutHandler {
    KV_OBJECT(TActionList, TComponent)
public:
    // The first list of an application object installs its idle step (every visible form's lists).
    explicit TActionList(TComponent* owner);
    ~TActionList() override;
    static void Describe(ClassBuilder<TActionList>& c);

    int ActionCount() const { return int(actions_.size()); }
    TContainedAction* Actions(int index) const { return actions_.at(std::size_t(index)); }
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* images);

    // OnExecute/OnUpdate of the list; true when its handler set Handled.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);
    // Runs the first action with this short cut (Execute, so once and only when enabled after its
    // update); true when one was found.
    bool IsShortCut(TShortCut shortCut);
    // Updates every action of the list (the application does it at idle).
    void UpdateActions();
    bool HandleShortCut(WORD key, TShiftState shift) override;

    TActionEvent OnExecute;
    TActionEvent OnUpdate;
    TNotifyEvent OnChange;

    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> actions_;
    TCustomImageList* images_ = nullptr;
};

// Updates every action of the action lists among `form`'s components (the idle step for each visible
// form).
void UpdateActionLists(TComponent& form);

// The short cut of a key with its shift state.
TShortCut ShortCutOf(WORD key, TShiftState shift);

// A control's link: linked while the control shows the action's Caption, Enabled, Hint, Visible and
// OnClick; the action's changes are copied to the control and then its ActionChange runs.
class TControlActionLink : public TActionLink, public IControlActionLink {
    KV_OBJECT(TControlActionLink, TActionLink)
public:
    explicit TControlActionLink(TControl* client);
    bool IsCaptionLinked() const override;
    bool IsEnabledLinked() const override;
    bool IsHintLinked() const override;
    bool IsVisibleLinked() const override;
    bool IsOnExecuteLinked() const override;
    void SetCaption(const std::string& v) override;
    void SetEnabled(bool v) override;
    void SetHint(const std::string& v) override;
    void SetVisible(bool v) override;
    void SetOnExecute(const TNotifyEvent& v) override;
    bool Click() override;
    // The control takes the action's values (only those still at their defaults while loading).
    void ApplyTo(bool checkDefaults);

protected:
    TControl* control_;

private:
    void Changed(TObject* sender);
};

class TWinControlActionLink : public TControlActionLink {
    KV_OBJECT(TWinControlActionLink, TControlActionLink)
public:
    using TControlActionLink::TControlActionLink;
};

}  // namespace ui

// The object model: class descriptions, the class registry, message dispatch,
// assignment and component ownership with its notifications.
#include "platform/objects/object.h"

#include "platform/base/text.h"
#include "platform/objects/filer.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace ui {

void Abort() { throw EAbort(); }

// ---- ClassInfo ----

ClassInfo::ClassInfo() = default;
ClassInfo::ClassInfo(ClassInfo&&) noexcept = default;
ClassInfo& ClassInfo::operator=(ClassInfo&&) noexcept = default;
// The destructor and the moves are defined here because PropInfo is only forward-declared where
// the struct is, and destroying the unique_ptr elements needs the complete type.
ClassInfo::~ClassInfo() = default;

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent)
        if (c == &other) return true;
    return false;
}

const PropInfo* ClassInfo::FindProperty(std::string_view propName) const {
    // The most derived declaration wins, as a redeclared property hides its base's.
    for (const ClassInfo* c = this; c != nullptr; c = c->parent)
        for (const auto& p : c->properties)
            if (plat::SameText(p->name, propName)) return p.get();
    return nullptr;
}

std::vector<const PropInfo*> ClassInfo::PropList() const {
    // The chain is gathered from this class upwards and then walked backwards, to list base
    // properties first. If the base publishes A and B and the derived class redeclares A and adds
    // C, the result is the derived A, then B, then C.
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = this; c != nullptr; c = c->parent) chain.push_back(c);
    std::vector<const PropInfo*> list;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& p : (*it)->properties) {
            // A redeclaration keeps the place of the first declaration and takes the new description.
            auto same = std::find_if(list.begin(), list.end(),
                                     [&](const PropInfo* q) { return plat::SameText(q->name, p->name); });
            if (same != list.end()) *same = p.get();
            else list.push_back(p.get());
        }
    }
    return list;
}

const FieldInfo* ClassInfo::FindField(std::string_view fieldName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent)
        for (const auto& f : c->fields)
            if (plat::SameText(f.name, fieldName)) return &f;
    return nullptr;
}

const HandlerInfo* ClassInfo::FindHandler(std::string_view handlerName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent)
        for (const auto& h : c->handlers)
            if (plat::SameText(h.name, handlerName)) return &h;
    return nullptr;
}

std::string ClassInfo::HandlerName(TObject& root, const DelegateBase& d) const {
    // An unassigned delegate, or one bound to another object, has no name in this root's tables.
    if (!d || d.Object() != &root) return {};
    for (const ClassInfo* c = this; c != nullptr; c = c->parent)
        for (const auto& h : c->handlers)
            if (h.make(root) == d) return h.name;
    return {};
}

// ---- Registry ----

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, const ClassInfo*> classes;  // by upper-case name
};
Registry& TheRegistry() {
    // A local static is built on first use, so registration also works from the initialization of
    // other static objects.
    static Registry registry;
    return registry;
}
}  // namespace

void RegisterClassInfo(const ClassInfo& info) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto key = plat::UpperCase(info.name);
    auto it = r.classes.find(key);
    if (it != r.classes.end()) {
        // Registering the same description again is harmless, but a second description under the
        // same name throws. Keys are upper case, so names that differ only in case collide too.
        // The map keeps a pointer, so the description must outlive its registration.
        if (it->second == &info) return;
        throw EFilerError("Class " + info.name + " already registered");
    }
    r.classes.emplace(std::move(key), &info);
}

const ClassInfo* GetClass(std::string_view name) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(plat::UpperCase(name));
    return it == r.classes.end() ? nullptr : it->second;
}

const ClassInfo& FindClass(std::string_view name) {
    const ClassInfo* info = GetClass(name);
    if (info == nullptr) throw EClassNotFound("Class " + std::string(name) + " not found");
    return *info;
}

// ---- TObject ----

const ClassInfo& TObject::StaticClass() {
    // TObject is the root and writes out by hand what KV_OBJECT supplies elsewhere. Its parent
    // stays null, which ends every walk up the ancestors.
    static const ClassInfo info = [] {
        ClassInfo i;
        i.name = "TObject";
        return i;
    }();
    return info;
}

void TObject::Dispatch(TMessage& m) { DispatchFrom(&ClassType(), m); }

void TObject::DispatchFrom(const ClassInfo* info, TMessage& m) {
    for (; info != nullptr; info = info->parent) {
        for (const auto& entry : info->messages) {
            if (entry.msg != m.Msg) continue;
            // The former handlerClass comes back when the handler returns or throws. Suppose C
            // derives from B and both handle the message: C's handler calls Inherited, B's handler
            // runs with handlerClass set to B, and afterwards it is C again. Without this, a
            // second Inherited call in C's handler would start above B and miss it.
            struct Restore {
                TMessage& m;
                const ClassInfo* saved;
                ~Restore() { m.handlerClass = saved; }
            } restore{m, m.handlerClass};
            m.handlerClass = info;
            entry.handler(*this, m);
            return;
        }
    }
    DefaultHandler(m);
}

void TObject::Inherited(TMessage& m) {
    // Outside a running handler there is no class to continue from, so only the default handling
    // is left.
    if (m.handlerClass == nullptr) {
        DefaultHandler(m);
        return;
    }
    DispatchFrom(m.handlerClass->parent, m);
}

void TObject::DefaultHandler(TMessage&) {}

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr) {
        // An Assign override that does not know the source ends up here, and the source gets its
        // turn through AssignTo. If it has no override either, the base AssignTo throws, naming
        // both classes.
        source->AssignTo(this);
        return;
    }
    throw plat::EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
    throw plat::EConvertError("Cannot assign a " + ClassName() + " to a " + dest->ClassName());
}

void TPersistent::DefineProperties(TFiler&) {}

// ---- TComponent ----

bool IsValidIdent(std::string_view name) {
    if (name.empty()) return false;
    // The ranges are spelled out to accept ASCII letters only, whatever the locale. "Button1" and
    // "_x" pass; "1Button" and "a.b" do not.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void TComponent::Describe(ClassBuilder<TComponent>& c) {
    c.Property("Name", &TComponent::GetName, nullptr).Stored(false);
    c.Property("Tag", &TComponent::GetTag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* owner) {
    // This runs before the constructors of derived classes, so an owner notified of opInsert sees
    // a plain TComponent with an empty name.
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    state_ |= csDestroying;
    // Each link is removed on both sides before the other component is told, and the list is read
    // anew on each pass, so a Notification override may change these lists. The owned components
    // go next, and the owner is told last.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = other->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) throw plat::EListError::IndexOutOfBounds(index);
    return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Unnamed components hold an empty name, so an empty search would otherwise match the first of
    // them.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (plat::SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const std::string& oldName, const std::string& newName) const {
    // Changing only the case, as from button1 to Button1, is no conflict, because names are
    // compared without regard to case.
    if (newName.empty() || plat::SameText(oldName, newName)) return;
    TComponent* existing = FindComponent(newName);
    if (existing != nullptr && existing != component)
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    // All checks come before the assignment, so a refused name leaves the old one in place.
    // Uniqueness is checked among the owner's components; without an owner there is nothing to
    // compare with.
    if (owner_ != nullptr) owner_->ValidateRename(this, name_, name);
    name_ = name;
}

void TComponent::Loaded() { state_ &= ~csLoading; }

void TComponent::Notification(TComponent* component, TOperation operation) {
    // The links to a departing component are dropped first, so that neither side keeps a pointer
    // to it.
    if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
    // Passed on to every owned component; indexes are re-checked because a handler may free one.
    for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    // The link is entered on both sides, so whichever component is destroyed first notifies the
    // other and removes itself from its list. The searches keep one entry per pair, and so one
    // notification.
    auto& theirs = component->freeNotifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
    // This ends the link in both directions, including a request made by the other side. The
    // component is dereferenced, so it must still exist.
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // Only the root lists its owned components here; for any other component this default reports
    // none. The first pass takes those displayed directly in the root, the second those without a
    // display parent. A component placed inside another one appears in neither.
    if (root != this) return;
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (components_[i]->GetParentComponent() == this) proc(components_[i]);
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (!components_[i]->HasParent()) proc(components_[i]);
}

void TComponent::SetChildOrder(TComponent*, int) {}

void TComponent::ReadState(TReader& reader) { reader.ReadData(this); }

void TComponent::InsertComponent(TComponent* component) {
    // A name clash throws before anything is changed. The notification comes last, when the
    // component is already listed and knows its owner.
    ValidateRename(component, "", component->name_);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    // The others are told while the component is still in the list and still has its owner.
    Notification(component, opRemove);
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
    component->owner_ = nullptr;
}

TComponent* TComponent::TakeOwnership(std::unique_ptr<TComponent> component) {
    if (!component) return nullptr;
    // The component joined components_ in its constructor; only its lifetime is handed over here.
    // One that was never handed over is merely detached by DestroyComponents, not freed.
    if (component->owner_ != this)
        throw EInvalidOperation("Component " + component->name_ + " is not owned by " + name_);
    owned_.push_back(std::move(component));
    return owned_.back().get();
}

void TComponent::DestroyComponent(TComponent* component) {
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](auto& p) { return p.get() == component; });
    if (it == owned_.end()) throw EInvalidOperation("Component " + component->name_ + " is not owned by " + name_);
    // The pointer leaves owned_ before the destructor runs, because notifications sent from there
    // may free further components and so change the vector.
    std::unique_ptr<TComponent> victim = std::move(*it);
    owned_.erase(it);
    // Destroying is called while the object is still whole, so overrides in derived classes run;
    // from the base destructor they no longer would.
    victim->Destroying();
    victim.reset();  // its destructor removes it from this owner with the notifications
}

void TComponent::DestroyComponents() {
    // Last created first; removed without notifications, as the whole set goes.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        // With no owner set, the destructor skips RemoveComponent, so the siblings hear nothing.
        // Components linked through FreeNotification are still told by the destructor itself.
        c->owner_ = nullptr;
        auto it = std::find_if(owned_.begin(), owned_.end(), [&](auto& p) { return p.get() == c; });
        if (it != owned_.end()) {
            std::unique_ptr<TComponent> victim = std::move(*it);
            owned_.erase(it);
            victim->Destroying();
            victim.reset();
        }
    }
    owned_.clear();
}

void Free(TComponent* component) {
    if (component == nullptr) return;
    // Lifetime is held by the owner's list, so a component without an owner cannot be freed
    // through this function.
    if (component->Owner() == nullptr)
        throw EInvalidOperation("Component " + component->GetName() + " has no owner to free it");
    component->Owner()->DestroyComponent(component);
}

}  // namespace ui

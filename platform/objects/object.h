// The object model under every window class and form: class descriptions
// (ClassInfo) built once per class, TObject with run-time class queries and
// message dispatch by number, TPersistent with assignment and form-file hooks,
// TComponent with ownership, names, notifications and the loading states.
#pragma once

#include "platform/base/exceptions.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace ui {

// ---- Exceptions of the object model (in the run time's hierarchy) ----
class EInvalidOperation : public plat::Exception { public: using Exception::Exception; };
class EComponentError : public plat::Exception { public: using Exception::Exception; };
class EFilerError : public plat::Exception { public: using Exception::Exception; };
class EReadError : public EFilerError { public: using EFilerError::EFilerError; };
class EWriteError : public EFilerError { public: using EFilerError::EFilerError; };
class EClassNotFound : public EFilerError { public: using EFilerError::EFilerError; };
class EInvalidCast : public plat::Exception { public: using Exception::Exception; };
class EResNotFound : public plat::Exception { public: using Exception::Exception; };
class EOutOfResources : public plat::Exception { public: using Exception::Exception; };
class EStreamError : public plat::Exception { public: using Exception::Exception; };
// Silent at the message loop: ends the current operation without a message.
class EAbort : public plat::Exception { public: EAbort() : Exception("Operation aborted") {} };
[[noreturn]] void Abort();

class TObject;
class TPersistent;
class TComponent;
class TFiler;
class TReader;
struct ClassInfo;
struct PropInfo;

// ---- Delegates ----
// An event: an object and one of its member functions. Two delegates are equal
// when both the object and the member are; a default delegate is "unassigned".
// All delegate types share one layout, so the property tables handle them alike.
class DelegateBase {
public:
    using Storage = std::array<unsigned char, 2 * sizeof(void*)>;

    explicit operator bool() const { return object_ != nullptr; }
    TObject* Object() const { return object_; }
    bool operator==(const DelegateBase& other) const {
        return object_ == other.object_ && thunk_ == other.thunk_ && member_ == other.member_;
    }

protected:
    TObject* object_ = nullptr;
    void* thunk_ = nullptr;  // the call adapter; distinguishes the member's class and signature
    Storage member_{};
};

template <class Sig> class Delegate;

template <class R, class... A> class Delegate<R(A...)> : public DelegateBase {
public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    template <class C> static Delegate Of(C* object, R (C::*member)(A...)) {
        static_assert(sizeof(member) <= sizeof(Storage), "member pointer does not fit");
        Delegate d;
        if (object == nullptr) return d;
        d.object_ = object;
        std::memcpy(d.member_.data(), &member, sizeof(member));
        d.thunk_ = reinterpret_cast<void*>(&Call<C>);
        return d;
    }
    // A delegate with the layout of this type (used by the handler tables).
    static Delegate FromBase(const DelegateBase& base) {
        Delegate d;
        static_cast<DelegateBase&>(d) = base;
        return d;
    }

    R operator()(A... args) const {
        using Thunk = R (*)(TObject*, const Storage&, A...);
        return reinterpret_cast<Thunk>(thunk_)(object_, member_, std::forward<A>(args)...);
    }

private:
    template <class C> static R Call(TObject* object, const Storage& storage, A... args) {
        R (C::*member)(A...);
        std::memcpy(&member, storage.data(), sizeof(member));
        return (static_cast<C*>(object)->*member)(std::forward<A>(args)...);
    }
};

using TNotifyEvent = Delegate<void(TObject*)>;

// ---- Messages ----
struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
    // The class whose handler is running, so that Inherited continues above it.
    const ClassInfo* handlerClass = nullptr;
};

// ---- Class descriptions ----
using ComponentFactory = std::unique_ptr<TComponent> (*)(TComponent* owner);

struct FieldInfo {
    std::string name;
    // Stores the component in the root's field; false when its type does not fit the field.
    std::function<bool(TObject& root, TComponent* component)> assign;
};

struct HandlerInfo {
    std::string name;
    std::type_index signature = typeid(void);
    std::function<DelegateBase(TObject& root)> make;
};

struct MessageEntry {
    std::uint32_t msg = 0;
    std::function<void(TObject&, TMessage&)> handler;
};

struct ClassInfo {
    std::string name;
    const ClassInfo* parent = nullptr;
    ComponentFactory factory = nullptr;  // set for creatable components
    std::vector<std::unique_ptr<PropInfo>> properties;  // this class's own, in published order
    std::vector<FieldInfo> fields;
    std::vector<HandlerInfo> handlers;
    std::vector<MessageEntry> messages;

    ClassInfo();
    ClassInfo(ClassInfo&&) noexcept;
    ClassInfo& operator=(ClassInfo&&) noexcept;
    ~ClassInfo();
    bool InheritsFrom(const ClassInfo& other) const;
    // Lookups through the class and its ancestors; names match case-insensitively.
    const PropInfo* FindProperty(std::string_view propName) const;
    std::vector<const PropInfo*> PropList() const;  // base class first, in published order
    const FieldInfo* FindField(std::string_view fieldName) const;
    const HandlerInfo* FindHandler(std::string_view handlerName) const;
    // The name of the handler that `d` was made from for `root`, or "".
    std::string HandlerName(TObject& root, const DelegateBase& d) const;
};

// ---- The class registry (process-wide: the classes a form file may name) ----
void RegisterClassInfo(const ClassInfo& info);
const ClassInfo* GetClass(std::string_view name);   // null when unknown
const ClassInfo& FindClass(std::string_view name);  // EClassNotFound "Class X not found"
template <class T> void RegisterClass() { RegisterClassInfo(T::StaticClass()); }

template <class T> class ClassBuilder;

namespace detail {
template <class T, class Base> ClassInfo MakeClassInfo(const char* name);
}

// Declares a class's description: put KV_OBJECT(TFoo, TBase) in the class body and,
// when it publishes anything, `static void Describe(ui::ClassBuilder<TFoo>& c)`.
#define KV_OBJECT(Class, Base)                                                              \
public:                                                                                     \
    static const ::ui::ClassInfo& StaticClass() {                                           \
        static const ::ui::ClassInfo info = ::ui::detail::MakeClassInfo<Class, Base>(#Class); \
        return info;                                                                        \
    }                                                                                       \
    const ::ui::ClassInfo& ClassType() const override { return StaticClass(); }            \
                                                                                            \
private:

// ---- TObject ----
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static const ClassInfo& StaticClass();
    virtual const ClassInfo& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType().name; }
    bool InheritsFrom(const ClassInfo& info) const { return ClassType().InheritsFrom(info); }

    // Runs the handler registered for m.Msg nearest to the object's class, else DefaultHandler.
    virtual void Dispatch(TMessage& m);
    // Inside a message handler: the handling above the handler's own class.
    void Inherited(TMessage& m);
    virtual void DefaultHandler(TMessage& m);

private:
    void DispatchFrom(const ClassInfo* info, TMessage& m);
};

// Checked down-cast in the run time's manner (EInvalidCast "Invalid class typecast").
template <class T> T& As(TObject& object) {
    auto* p = dynamic_cast<T*>(&object);
    if (p == nullptr) throw EInvalidCast("Invalid class typecast");
    return *p;
}

// ---- TPersistent ----
class TPersistent : public TObject {
    KV_OBJECT(TPersistent, TObject)
public:
    // Copies source into this object through source.AssignTo; EConvertError
    // "Cannot assign a X to a Y" when neither side knows the other.
    virtual void Assign(const TPersistent* source);
    // The form-file properties beyond the published ones (DefineProperty).
    virtual void DefineProperties(TFiler& filer);
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    virtual void AssignTo(TPersistent* dest) const;
};

// ---- TComponent ----
enum TComponentStateFlag : std::uint32_t {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,  // never set at run time
    csInline = 1u << 5,     // embedded from its own form file (an "inline" block)
};
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    KV_OBJECT(TComponent, TPersistent)
public:
    // With an owner, the component registers with it; the owner takes the
    // lifetime through NewComponent (or TakeOwnership) and frees it last-created-first.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    static void Describe(ClassBuilder<TComponent>& c);

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(std::string_view name) const;

    const std::string& GetName() const { return name_; }
    // An identifier unique among the owner's components (case-insensitive), or "".
    virtual void SetName(const std::string& name);
    std::intptr_t GetTag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    std::uint32_t ComponentState() const { return state_; }
    void SetState(std::uint32_t flags) { state_ |= flags; }
    void ClearState(std::uint32_t flags) { state_ &= ~flags; }

    // End of loading; overrides call the base first.
    virtual void Loaded();
    // A component of the owner's tree was inserted or is going away.
    virtual void Notification(TComponent* component, TOperation operation);
    // Asks `component` to send Notification(component, opRemove) to this one when it goes.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // The components written as this one's children in a form file, in order.
    // The root's default: its owned components, those whose parent is the root first.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
    virtual void SetChildOrder(TComponent* child, int order);
    // Display parentage (the enclosing block in a form file); none for a plain component.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent*) {}
    // Reads this component's block: its properties, then its children.
    virtual void ReadState(TReader& reader);

    // Moves ownership of a component that names this one as owner; returns it.
    TComponent* TakeOwnership(std::unique_ptr<TComponent> component);
    // Frees an owned component now.
    void DestroyComponent(TComponent* component);
    void DestroyComponents();

protected:
    // Called first in the destruction of an owned component (and by DestroyComponent).
    virtual void Destroying() { state_ |= csDestroying; }

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void ValidateRename(TComponent* component, const std::string& oldName, const std::string& newName) const;

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;                 // creation order
    std::vector<std::unique_ptr<TComponent>> owned_;       // lifetime of the owned ones
    std::vector<TComponent*> freeNotifies_;
    std::string name_;
    std::intptr_t tag_ = 0;
    std::uint32_t state_ = 0;
};

// Creates a component owned by `owner` (not null), as the run time's `T.Create(Owner)`.
template <class T, class... Args> T* NewComponent(TComponent* owner, Args&&... args) {
    if (owner == nullptr) throw EInvalidOperation("A component made by NewComponent needs an owner");
    auto made = std::make_unique<T>(owner, std::forward<Args>(args)...);
    T* raw = made.get();
    owner->TakeOwnership(std::move(made));
    return raw;
}
// Frees an owned component; null is accepted.
void Free(TComponent* component);

bool IsValidIdent(std::string_view name);

}  // namespace ui

// The table builders complete the class descriptions declared above.
#include "platform/objects/classbuilder.h"

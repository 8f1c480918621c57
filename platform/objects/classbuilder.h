// Published-property, field, handler and message tables. Each class describes
// itself once in a static Describe(ClassBuilder<T>&); the form reader, the form
// writer and the RTTI functions work only through these tables.
#pragma once

#include "platform/objects/object.h"

#include <algorithm>
#include <concepts>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace ui {

// A set of an enumeration (at most 64 members), as the form files know it.
template <class E> class Set {
public:
    // An empty set. Members are kept as bits of one 64-bit word, so an enumerator's ordinal is its
    // bit number and the set can travel through the ordinal accessors of PropInfo.
    Set() = default;
    Set(std::initializer_list<E> members) {
        for (E e : members) Include(e);
    }
    // Takes the bits as they are, including bits that have no enumerator; FromOrd and the set
    // operators build their results through it.
    static Set FromBits(std::uint64_t bits) {
        Set s;
        s.bits_ = bits;
        return s;
    }
    std::uint64_t Bits() const { return bits_; }
    // The shift is defined only for ordinals 0 to 63, here and in Include and Exclude. The member
    // with ordinal 3 is bit 3, mask value 8.
    bool Contains(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1u; }
    Set& Include(E e) {
        bits_ |= std::uint64_t{1} << static_cast<unsigned>(e);
        return *this;
    }
    Set& Exclude(E e) {
        bits_ &= ~(std::uint64_t{1} << static_cast<unsigned>(e));
        return *this;
    }
    bool Empty() const { return bits_ == 0; }
    friend bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }
    friend Set operator|(Set a, Set b) { return FromBits(a.bits_ | b.bits_); }
    friend Set operator&(Set a, Set b) { return FromBits(a.bits_ & b.bits_); }
    friend Set operator-(Set a, Set b) { return FromBits(a.bits_ & ~b.bits_); }

private:
    std::uint64_t bits_ = 0;
};

// The kind decides two things: which accessor pair of PropInfo is filled in, and which form values
// the reader accepts and the writer produces. Several kinds share one C++ type and one accessor
// pair and differ only in how the value is spelled.
enum class PropKind {
    Boolean, Integer, Cardinal, Enum, Set, Color, Cursor, ShortCut, Float, String,
    Component,  // a reference to another component, written by name
    Object,     // an owned persistent sub-object (font, strings, collection), written by dotted paths
    Event,
};

// One published property.
struct PropInfo {
    std::string name;
    PropKind kind = PropKind::Integer;
    std::vector<std::string> names;  // identifiers of an enumeration or of a set's members
    // SetValue checks the range only when minValue is below maxValue, so leaving both at 0 means
    // unchecked. Integral and bool types get their range in Property, enumerations and sets in
    // Enum().
    std::int64_t minValue = 0, maxValue = 0;  // range of an ordinal's C++ type

    // Property() fills only the pair that matches the kind; the other slots stay empty. Each takes
    // a plain TObject and casts it down without a check, so the object must be of the class that
    // registered the property.
    std::function<std::int64_t(TObject&)> getOrd;
    std::function<void(TObject&, std::int64_t)> setOrd;
    std::function<long double(TObject&)> getFloat;
    std::function<void(TObject&, long double)> setFloat;
    std::function<std::string(TObject&)> getStr;
    std::function<void(TObject&, const std::string&)> setStr;
    std::function<TObject*(TObject&)> getObj;
    // False when the object's type does not fit the property.
    std::function<bool(TObject&, TObject*)> setObj;
    std::function<DelegateBase(TObject&)> getEvent;
    std::function<void(TObject&, const DelegateBase&)> setEvent;
    // The typeid of the exact delegate type. The reader compares it with a handler's signature
    // before binding, because DelegateBase alone does not carry the argument types to the setter.
    std::type_index eventSignature = typeid(void);

    // Implicit takes 0 for a float, the empty string for a string and null for a reference or
    // event, but gives an ordinal no default at all. Value uses the fields below for floats,
    // strings and ordinals. None makes IsDefault return false whatever the value is.
    enum class DefaultKind { Implicit, Value, None };
    DefaultKind defaultKind = DefaultKind::Implicit;
    std::int64_t defaultOrd = 0;
    long double defaultFloat = 0;
    std::string defaultStr;
    std::function<bool(TObject&)> stored;  // null: always stored

    // These kinds all go through getOrd and setOrd, whatever their spelling in a form.
    bool IsOrdinal() const {
        return kind == PropKind::Boolean || kind == PropKind::Integer || kind == PropKind::Cardinal ||
               kind == PropKind::Enum || kind == PropKind::Set || kind == PropKind::Color ||
               kind == PropKind::Cursor || kind == PropKind::ShortCut;
    }
    // One setter is enough, since a property has at most the one of its kind. An Object property
    // without a setter is still usable: the reader changes the sub-object in place.
    bool Writable() const {
        return setOrd || setFloat || setStr || setObj || setEvent;
    }
    bool IsStored(TObject& object) const { return !stored || stored(object); }
    // True when the value equals the default and so is not written.
    bool IsDefault(TObject& object) const;
};

namespace detail {
// Lets KindOf, ToOrd and FromOrd tell a Set from the other types, as a set needs its bits taken
// out rather than a plain cast.
template <class V> struct IsSet : std::false_type {};
template <class E> struct IsSet<Set<E>> : std::true_type {};

// Maps a C++ type to its default kind; the order of the tests matters. bool is also an unsigned
// integral type and would become Cardinal if tested later, and a component pointer must become a
// reference by name before the TPersistent test is reached. A TColor comes out as Integer here and
// becomes Color only through PropertyBuilder::Color().
template <class V> constexpr PropKind KindOf() {
    if constexpr (std::is_same_v<V, bool>) return PropKind::Boolean;
    else if constexpr (std::is_enum_v<V>) return PropKind::Enum;
    else if constexpr (IsSet<V>::value) return PropKind::Set;
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) return PropKind::Integer;
    else if constexpr (std::is_integral_v<V>) return PropKind::Cardinal;
    else if constexpr (std::is_floating_point_v<V>) return PropKind::Float;
    else if constexpr (std::is_same_v<V, std::string>) return PropKind::String;
    else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TComponent, std::remove_pointer_t<V>>)
        return PropKind::Component;
    else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TPersistent, std::remove_pointer_t<V>>)
        return PropKind::Object;
    else if constexpr (std::is_base_of_v<DelegateBase, V>) return PropKind::Event;
    else static_assert(sizeof(V) == 0, "a published property of a type the form files do not know");
}

// The signed result carries all 64 bits of a set, so a set holding member 63 appears as a negative
// number; FromOrd casts back to the same bits.
template <class V> std::int64_t ToOrd(const V& v) {
    if constexpr (IsSet<V>::value) return static_cast<std::int64_t>(v.Bits());
    else return static_cast<std::int64_t>(v);
}
template <class V> V FromOrd(std::int64_t n) {
    if constexpr (IsSet<V>::value) return V::FromBits(static_cast<std::uint64_t>(n));
    else return static_cast<V>(n);
}
}  // namespace detail

// Refines a property that ClassBuilder has just added. Calls can be chained, and each changes the
// PropInfo in place. The builder holds only a reference, so it must not outlive the class table.
template <class T> class PropertyBuilder {
public:
    PropertyBuilder(PropInfo& info) : info_(info) {}
    // The position in the list is the ordinal, so the identifiers must stand in the order of the
    // enumerators and without gaps. With three names an enumeration ranges from 0 to 2 and a set
    // from 0 to 7, all three low bits.
    PropertyBuilder& Enum(std::vector<std::string> identifiers) {
        info_.names = std::move(identifiers);
        if (info_.kind == PropKind::Enum) {
            info_.minValue = 0;
            info_.maxValue = static_cast<std::int64_t>(info_.names.size()) - 1;
        } else if (info_.kind == PropKind::Set) {
            info_.minValue = 0;
            // Shifting a signed 1 by 63 or more would not fit the type, so from 63 names on the
            // largest int64 is the upper bound.
            info_.maxValue = info_.names.size() >= 63 ? std::numeric_limits<std::int64_t>::max()
                                                      : (std::int64_t{1} << info_.names.size()) - 1;
        }
        return *this;
    }
    // The slot is chosen by the type of the argument, not by the kind of the property. That is why
    // an integer fills defaultFloat too: Default(5) on a float property then compares against 5.0.
    // A string literal counts as convertible to std::string.
    template <class V> PropertyBuilder& Default(const V& v) {
        info_.defaultKind = PropInfo::DefaultKind::Value;
        if constexpr (std::is_convertible_v<V, std::string>) info_.defaultStr = std::string(v);
        else if constexpr (std::is_floating_point_v<V>) info_.defaultFloat = v;
        else {
            info_.defaultOrd = detail::ToOrd(v);
            info_.defaultFloat = static_cast<long double>(info_.defaultOrd);
        }
        return *this;
    }
    PropertyBuilder& NoDefault() {
        info_.defaultKind = PropInfo::DefaultKind::None;
        return *this;
    }
    // IsStored reads a null predicate as true, so Stored(true) also removes a predicate set
    // earlier in the chain.
    PropertyBuilder& Stored(bool stored) {
        if (stored) info_.stored = nullptr;
        else info_.stored = [](TObject&) { return false; };
        return *this;
    }
    // The predicate may be a member of a base of T (&T::f names the base's member): the call converts the
    // object to that base, so a member of a second base is called on the right subobject.
    template <class B> PropertyBuilder& Stored(bool (B::*predicate)() const) {
        // Holds for T's own members as well, since a class counts as its own base here.
        static_assert(std::is_base_of_v<B, T>);
        info_.stored = [predicate](TObject& o) { return (static_cast<T&>(o).*predicate)(); };
        return *this;
    }
    // An integer property holding a TColor ($00BBGGRR or a system colour), written by identifier.
    PropertyBuilder& Color() { return Retype(PropKind::Color); }
    PropertyBuilder& Cursor() { return Retype(PropKind::Cursor); }
    PropertyBuilder& ShortCut() { return Retype(PropKind::ShortCut); }
    // A component owned by the object and written as its part, by dotted paths (a labeled edit's label),
    // not as a reference by name.
    PropertyBuilder& SubComponent() { return Retype(PropKind::Object); }

private:
    // Changes only the spelling of the value. The accessors and the range that Property chose from
    // the C++ type stay, so the new kind must use the same accessor pair: an ordinal for Color,
    // Cursor and ShortCut, an object pointer for SubComponent.
    PropertyBuilder& Retype(PropKind kind) {
        info_.kind = kind;
        return *this;
    }
    PropInfo& info_;
};

// Passed to T::Describe by MakeClassInfo; each call appends one entry to the ClassInfo. The stored
// lambdas hide T behind TObject or TComponent and cast back with static_cast, which requires that
// these are not virtual bases of T.
template <class T> class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // A published property from its read accessor and write accessor (nullptr: read-only).
    template <class G, class S> PropertyBuilder<T> Property(std::string name, G getter, S setter) {
        using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
        // V is the getter's result without const and reference, so a getter returning const
        // std::string& gives a String property.
        auto& p = Add(std::move(name), detail::KindOf<V>());
        constexpr PropKind kind = detail::KindOf<V>();
        if constexpr (kind == PropKind::Float) {
            // All floating types travel as long double; the setter narrows back to V.
            p.getFloat = [getter](TObject& o) { return static_cast<long double>((static_cast<T&>(o).*getter)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.setFloat = [setter](TObject& o, long double v) { (static_cast<T&>(o).*setter)(static_cast<V>(v)); };
        } else if constexpr (kind == PropKind::String) {
            // Copies the text, so the caller holds no reference into the object.
            p.getStr = [getter](TObject& o) { return std::string((static_cast<T&>(o).*getter)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.setStr = [setter](TObject& o, const std::string& v) { (static_cast<T&>(o).*setter)(v); };
        } else if constexpr (kind == PropKind::Component || kind == PropKind::Object) {
            using P = std::remove_pointer_t<V>;
            p.getObj = [getter](TObject& o) -> TObject* { return (static_cast<T&>(o).*getter)(); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.setObj = [setter](TObject& o, TObject* v) {
                    P* typed = nullptr;
                    // Null is accepted and reaches the setter as null. An object of another class
                    // returns false before the setter runs, which ResolveFixups reports as a
                    // component of the wrong class.
                    if (v != nullptr && (typed = dynamic_cast<P*>(v)) == nullptr) return false;
                    (static_cast<T&>(o).*setter)(typed);
                    return true;
                };
        } else if constexpr (kind == PropKind::Event) {
            p.eventSignature = typeid(V);
            p.getEvent = [getter](TObject& o) -> DelegateBase { return (static_cast<T&>(o).*getter)(); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.setEvent = [setter](TObject& o, const DelegateBase& d) {
                    (static_cast<T&>(o).*setter)(V::FromBase(d));
                };
        } else {
            // Integral types get their full C++ range, for example 0 to 255 for an unsigned 8-bit
            // type. An enumeration or a set passes both branches by and keeps 0 and 0 until Enum()
            // is called.
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
                p.minValue = static_cast<std::int64_t>(std::numeric_limits<V>::min());
                // The comparison is made unsigned, because the maximum of a 64-bit unsigned type
                // does not fit into int64; such a property is capped at the largest int64.
                p.maxValue = static_cast<std::int64_t>(
                    std::min<std::uint64_t>(std::numeric_limits<V>::max(), std::numeric_limits<std::int64_t>::max()));
            } else if constexpr (std::is_same_v<V, bool>) {
                p.minValue = 0;
                p.maxValue = 1;
            }
            p.getOrd = [getter](TObject& o) { return detail::ToOrd<V>((static_cast<T&>(o).*getter)()); };
            if constexpr (!std::is_null_pointer_v<S>)
                p.setOrd = [setter](TObject& o, std::int64_t v) { (static_cast<T&>(o).*setter)(detail::FromOrd<V>(v)); };
        }
        return PropertyBuilder<T>(p);
    }

    // A published event held in a public member (OnClick).
    template <class Sig> PropertyBuilder<T> Event(std::string name, Delegate<Sig> T::*member) {
        // Works on the data member itself instead of accessors, so the event can be both read and
        // written. Reading gives a DelegateBase copy, and FromBase restores the typed delegate on
        // writing.
        auto& p = Add(std::move(name), PropKind::Event);
        p.eventSignature = typeid(Delegate<Sig>);
        p.getEvent = [member](TObject& o) -> DelegateBase { return static_cast<T&>(o).*member; };
        p.setEvent = [member](TObject& o, const DelegateBase& d) {
            static_cast<T&>(o).*member = Delegate<Sig>::FromBase(d);
        };
        return PropertyBuilder<T>(p);
    }

    // A form's field, set when the reader creates the component of that name.
    template <class F> void Field(std::string name, F* T::*member) {
        // Returns false and leaves the member untouched when the component is not an F;
        // ReadComponent turns that into a read error. The name given here must be the component's
        // name in the form.
        info_.fields.push_back({std::move(name), [member](TObject& root, TComponent* c) {
                                    auto* typed = dynamic_cast<F*>(c);
                                    if (typed == nullptr) return false;
                                    static_cast<T&>(root).*member = typed;
                                    return true;
                                }});
    }

    // A form's handler, bound by name from the events of its form file.
    template <class R, class... A> void Handler(std::string name, R (T::*member)(A...)) {
        using D = Delegate<R(A...)>;
        // The typeid covers the result and every parameter type exactly. A handler taking const
        // std::string& therefore does not fit an event declared with std::string.
        info_.handlers.push_back({std::move(name), typeid(D), [member](TObject& root) -> DelegateBase {
                                      return D::Of(&static_cast<T&>(root), member);
                                  }});
    }

    // The handler returns nothing, so any result has to be left in the TMessage, which is passed
    // by reference.
    void Message(std::uint32_t msg, void (T::*handler)(TMessage&)) {
        info_.messages.push_back({msg, [handler](TObject& o, TMessage& m) { (static_cast<T&>(o).*handler)(m); }});
    }

private:
    // Each PropInfo is allocated on its own so that its address survives growth of the vector. The
    // PropertyBuilder returned to Describe and the reader's fixups both hold on to that address.
    // Nothing checks for an equal name; a second one is simply appended.
    PropInfo& Add(std::string name, PropKind kind) {
        auto p = std::make_unique<PropInfo>();
        p->name = std::move(name);
        p->kind = kind;
        info_.properties.push_back(std::move(p));
        return *info_.properties.back();
    }
    ClassInfo& info_;
};

namespace detail {
template <class T, class Base> ClassInfo MakeClassInfo(const char* name) {
    static_assert(std::is_base_of_v<Base, T>, "KV_OBJECT names a base the class does not derive from");
    ClassInfo info;
    info.name = name;
    info.parent = &Base::StaticClass();
    // Leaves the factory null for an abstract class, for one without a constructor from
    // TComponent*, and for one that is no component. ReadComponent then reports that the class
    // cannot be created from a form.
    if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                  std::is_constructible_v<T, TComponent*>) {
        info.factory = [](TComponent* owner) -> std::unique_ptr<TComponent> { return std::make_unique<T>(owner); };
    }
    // A class that declares no Describe of its own still finds its base's, but that one takes a
    // ClassBuilder of the base, so the test fails and the base's entries are not added twice. A
    // Describe that is not accessible here is passed over in the same way, without a compile
    // error.
    if constexpr (requires(ClassBuilder<T>& b) { T::Describe(b); }) {
        ClassBuilder<T> builder(info);
        T::Describe(builder);
    }
    return info;
}
}  // namespace detail

}  // namespace ui

// TReader and TWriter over the parsed form tree.
#include "platform/objects/filer.h"

#include "platform/base/text.h"
#include "platform/objects/resources.h"
#include "platform/objects/typinfo.h"

#include <cmath>
#include <limits>

namespace ui {

// Used by the writer to leave out values that a fresh object would have anyway. Object properties
// never count as default; WriteProperties deals with them before it asks.
bool PropInfo::IsDefault(TObject& object) const {
    if (defaultKind == DefaultKind::None) return false;
    bool implicit = defaultKind == DefaultKind::Implicit;
    switch (kind) {
    // A NaN equals nothing, so it never counts as the default.
    case PropKind::Float: return getFloat(object) == (implicit ? 0.0L : defaultFloat);
    case PropKind::String: return getStr(object) == (implicit ? std::string() : defaultStr);
    case PropKind::Component: return getObj(object) == nullptr;
    case PropKind::Event: return !getEvent(object);
    case PropKind::Object: return false;
    default:
        // An ordinal without Default() is always written.
        return !implicit && getOrd(object) == defaultOrd;
    }
}

// ---------------------------------------------------------------- TReader

void TReader::ErrorAt(int line, const std::string& message) const {
    // Always throws, and callers rely on that: functions such as ReadBoolean end in an error call
    // with no return after it. The number is a line for text forms and a byte offset for binary
    // ones, as in "name:12: ..." and "name:offset 12: ...".
    throw EReadError(file_ + ":" + (offsets_ ? "offset " : "") + std::to_string(line) + ": " + message);
}

// For the reading primitives, which know no position of their own: line_ is that of the value,
// property or block last looked at.
void TReader::Error(const std::string& message) const { ErrorAt(line_, message); }

// Reads a parsed form into an existing root. The stages depend on each other: the tree is read
// first, then references between components are resolved, and only then is Loaded called, so
// Loaded finds the references in place.
void TReader::ReadRoot(const form::Object& form) {
    line_ = form.line;
    if (form.isInline) ErrorAt(form.line, "The root of a form cannot be inline");
    if (!plat::SameText(form.className, root_->ClassName()))
        ErrorAt(form.line, "The form is of class " + form.className + ", not " + root_->ClassName());
    // Set before the name and the properties, so that setters called from here on can see that the
    // values come from a form.
    root_->SetState(csLoading | csReading);
    loaded_.push_back(root_);
    try {
        // The name is needed by ResolveFixups, which lets components refer to the root by it. A
        // refused name is reported at the form's position.
        root_->SetName(form.name);
    } catch (const plat::Exception& e) {
        ErrorAt(form.line, e.what());
    }
    // ReadData takes its block from block_, so this must be set before ReadState is called.
    block_ = &form;
    parent_ = nullptr;
    root_->ReadState(*this);
    root_->ClearState(csReading);
    ResolveFixups();
    // Every component read gets Loaded once, in the order its reading began, the root first.
    for (TComponent* c : loaded_) c->Loaded();
}

// Sets a component's properties before creating its children, so each child is made inside a
// parent that already has its values. Properties that name a child still work, because references
// wait for ResolveFixups.
void TReader::ReadData(TComponent* component) {
    // Bound to the object, not to the pointer: block_ is moved to each child's block while the
    // loop below is running.
    const form::Object& block = *block_;
    for (const auto& p : block.properties) ReadProperty(*component, p, component->GetName());
    for (const auto& child : block.children) ReadComponent(child, component);
}

// Creates one component, hooks it into the root and its parent, then lets it read its own block.
// ReadState can come back here through ReadData for children, so nesting in the form becomes
// recursion.
void TReader::ReadComponent(const form::Object& block, TComponent* parent) {
    line_ = block.line;
    const ClassInfo* info = GetClass(block.className);
    if (info == nullptr) ErrorAt(block.line, "Class " + block.className + " not found");
    // A class can be registered and still have no factory, for instance when it is abstract.
    if (info->factory == nullptr) ErrorAt(block.line, "Class " + block.className + " cannot be created from a form");
    if (block.isInline && !block.children.empty())
        ErrorAt(block.children.front().line, "An inline block sets the frame's own properties only");
    std::unique_ptr<TComponent> made;
    try {
        // The root is the owner of every component of the form, however deeply nested; `parent` is
        // only the visual or logical container.
        made = info->factory(root_);
    } catch (const EFilerError&) {
        // Filer errors already carry a position and message, so they pass unchanged; other
        // exceptions are given the block's position below.
        throw;
    } catch (const plat::Exception& e) {
        ErrorAt(block.line, "Cannot create " + block.name + ": " + e.what());
    }
    // Ownership goes to the root at once, so a failure in any later step leaves no component
    // without an owner.
    TComponent* c = root_->TakeOwnership(std::move(made));
    // The writer looks at this flag to write the block as inline again and without children.
    if (block.isInline) c->SetState(csInline);
    c->SetState(csLoading | csReading);
    try {
        c->SetName(block.name);
    } catch (const plat::Exception& e) {
        ErrorAt(block.line, e.what());
    }
    // A component without a matching field is normal and passes silently. A field of that name
    // with an unsuitable type is an error.
    if (const FieldInfo* field = root_->ClassType().FindField(block.name)) {
        if (!field->assign(*root_, c))
            ErrorAt(block.line, "Field " + block.name + " of " + root_->ClassName() + " cannot hold a " + block.className);
    }
    // Added before its children are read, so Loaded reaches a parent ahead of its children.
    loaded_.push_back(c);
    // The parent is set before the properties, so setters that depend on it find it.
    c->SetParentComponent(parent);
    // Saved because the nested read overwrites both. Without the restore, the next sibling's
    // ReadData would work on the wrong block. After an error they stay as they are, since the
    // whole read is abandoned.
    const form::Object* savedBlock = block_;
    TComponent* savedParent = parent_;
    block_ = &block;
    parent_ = parent;
    c->ReadState(*this);
    block_ = savedBlock;
    parent_ = savedParent;
    // Cleared as soon as this block is done, although references to other components may still be
    // waiting in fixups_.
    c->ClearState(csReading);
}

// Sets one property, whose name may be a dotted path. For the target Label1 and "Font.Name" the
// path in messages is "Label1.Font.Name" and the parts are "Font" and "Name"; the loop steps into
// Font and the last part is set there.
void TReader::ReadProperty(TObject& target, const form::Property& property, const std::string& ownerPath) {
    line_ = property.line;
    std::string path = ownerPath.empty() ? property.name : ownerPath + "." + property.name;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        auto dot = property.name.find('.', start);
        parts.push_back(property.name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    try {
        TObject* object = &target;
        // Walks all parts but the last. A plain name has one part, so the loop does not run and
        // the target itself is used.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const PropInfo* p = object->ClassType().FindProperty(parts[i]);
            // Only owned sub-objects can be stepped into. A component reference is refused here,
            // because its target has a block of its own and may not have been read yet.
            if (p == nullptr || p->kind != PropKind::Object) ErrorAt(property.line, "Property " + path + " does not exist");
            TObject* sub = p->getObj(*object);
            if (sub == nullptr) ErrorAt(property.line, "Property " + path + " has no object to set");
            object = sub;
        }
        const PropInfo* p = object->ClassType().FindProperty(parts.back());
        // Published properties come first; the names an object handles in DefineProperties are
        // tried only when there is no published one.
        if (p != nullptr) {
            SetValue(*object, *p, property.value, path);
        } else if (auto* persistent = dynamic_cast<TPersistent*>(object)) {
            ReadDefined(*persistent, parts.back(), property.value, path);
        } else {
            ErrorAt(property.line, "Property " + path + " does not exist");
        }
    } catch (const EFilerError&) {
        // Keeps the position of an error raised deeper down, for example in an item of a
        // collection.
        throw;
    } catch (const plat::Exception& e) {
        // A write accessor refused the value.
        ErrorAt(property.line, "Error setting " + path + ": " + e.what());
    }
}

// Checks that the form value suits the property's kind, converts it and calls the setter.
// Component references are the exception: they are only noted down here.
void TReader::SetValue(TObject& object, const PropInfo& prop, const form::Value& value, const std::string& path) {
    using form::ValueKind;
    line_ = value.line;
    // Throws, so `return bad(...)` never actually returns to the caller; the return only makes the
    // end of the branch plain.
    auto bad = [&](const std::string& detail = {}) {
        ErrorAt(value.line, "Invalid property value for " + path + (detail.empty() ? "" : ": " + detail));
    };
    // An Object property may lack a setter, since a collection is filled in place.
    if (!prop.Writable() && prop.kind != PropKind::Object) ErrorAt(value.line, "Property " + path + " is read-only");
    auto setOrd = [&](std::int64_t v) {
        // Equal bounds mean that no range was declared, so the value is passed on unchecked.
        if (prop.minValue < prop.maxValue && (v < prop.minValue || v > prop.maxValue)) bad("out of range");
        prop.setOrd(object, v);
    };
    switch (prop.kind) {
    case PropKind::Boolean:
        if (value.kind == ValueKind::True) return setOrd(1);
        if (value.kind == ValueKind::False) return setOrd(0);
        return bad("True or False expected");
    case PropKind::Integer:
    case PropKind::Cardinal:
        if (value.kind != ValueKind::Integer) return bad("integer expected");
        return setOrd(value.integer);
    case PropKind::Enum:
        if (value.kind == ValueKind::Ident) {
            // The position found is the ordinal: with the names a, b, c the identifier c sets 2.
            for (std::size_t i = 0; i < prop.names.size(); ++i)
                if (plat::SameText(prop.names[i], value.text)) return setOrd(static_cast<std::int64_t>(i));
            return bad("unknown identifier " + value.text);
        }
        return bad("identifier expected");
    case PropKind::Set: {
        if (value.kind != ValueKind::Set) return bad("set expected");
        // With the names a, b, c the set [a, c] gives bits 1 and 4, so 5. A repeated member
        // changes nothing, and an empty set gives 0.
        std::uint64_t bits = 0;
        for (const auto& m : value.members) {
            std::size_t i = 0;
            while (i < prop.names.size() && !plat::SameText(prop.names[i], m)) ++i;
            // The test against 64 keeps the shift below within the width of the word.
            if (i >= prop.names.size() || i >= 64) return bad("unknown identifier " + m);
            bits |= std::uint64_t{1} << i;
        }
        return setOrd(static_cast<std::int64_t>(bits));
    }
    case PropKind::Color:
        if (value.kind == ValueKind::Ident) {
            auto c = IdentToColor(value.text);
            if (!c) return bad("unknown colour " + value.text);
            return setOrd(*c);
        }
        if (value.kind == ValueKind::Integer) {
            // $00BBGGRR and system colours $FF0000nn: 32 bits, taken as the signed TColor.
            if (value.integer < std::numeric_limits<std::int32_t>::min() ||
                value.integer > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
                return bad("out of range");
            // The two casts fold both spellings of a colour into one: $FF00000F arrives as
            // 4278190095 and becomes -16777201, the same 32 bits as a TColor. Without them the
            // range check of the signed property would refuse every system colour in hex.
            return setOrd(static_cast<std::int32_t>(static_cast<std::uint32_t>(value.integer)));
        }
        return bad("colour expected");
    case PropKind::Cursor:
        if (value.kind == ValueKind::Ident) {
            auto c = IdentToCursor(value.text);
            if (!c) return bad("unknown cursor " + value.text);
            return setOrd(*c);
        }
        if (value.kind == ValueKind::Integer) return setOrd(value.integer);
        return bad("cursor expected");
    case PropKind::ShortCut:
        if (value.kind == ValueKind::String) {
            std::uint16_t sc = TextToShortCut(value.text);
            // Zero is also the result for text that could not be understood, so only blank text
            // may give it; blank text clears the short cut.
            if (sc == 0 && !plat::Trim(value.text).empty()) return bad("unknown short cut " + value.text);
            return setOrd(sc);
        }
        if (value.kind == ValueKind::Integer) return setOrd(value.integer);
        return bad("short cut expected");
    case PropKind::Float:
        if (value.kind == ValueKind::Float) return prop.setFloat(object, value.real);
        // Whole numbers may be written without a decimal point.
        if (value.kind == ValueKind::Integer) return prop.setFloat(object, static_cast<long double>(value.integer));
        return bad("number expected");
    case PropKind::String:
        if (value.kind != ValueKind::String) return bad("string expected");
        return prop.setStr(object, value.text);
    case PropKind::Component:
        // Nil needs no lookup and is set at once, unlike a name.
        if (value.kind == ValueKind::Nil) {
            prop.setObj(object, nullptr);
            return;
        }
        if (value.kind != ValueKind::Ident) return bad("component name expected");
        // Resolved by name once the whole root is read, so later components can be named.
        fixups_.push_back({&object, &prop, value.text, path, value.line});
        return;
    case PropKind::Object: {
        // A null sub-object makes the cast give null too, so it ends in the error below rather
        // than in ReadCollection.
        TObject* sub = prop.getObj(object);
        auto* collection = dynamic_cast<TCollection*>(sub);
        if (value.kind == ValueKind::Collection && collection != nullptr) {
            // ReadCollection reads from the cursor: give it this value alone.
            const form::Value* savedValue = pendingValue_;
            std::string savedPath = pendingPath_;
            auto savedCursors = std::move(cursors_);
            // A list of exactly one value: ReadCollection takes it and can run no further into the
            // surrounding data.
            cursors_ = {Cursor{&value, 1, 0}};
            pendingPath_ = path;
            ReadCollection(*collection);
            cursors_ = std::move(savedCursors);
            pendingValue_ = savedValue;
            pendingPath_ = savedPath;
            return;
        }
        return bad(collection != nullptr ? "collection expected" : "a sub-object is set through its properties");
    }
    case PropKind::Event: {
        if (value.kind == ValueKind::Nil) return prop.setEvent(object, DelegateBase{});
        if (value.kind != ValueKind::Ident) return bad("handler name expected");
        // Handlers are looked up in the root's class only, even when the event belongs to a nested
        // component or a collection item.
        const HandlerInfo* h = root_->ClassType().FindHandler(value.text);
        if (h == nullptr) ErrorAt(value.line, "Handler " + value.text + " not found in " + root_->ClassName() + " for " + path);
        // The delegate is stored without its types, so this comparison is what keeps a handler
        // from being called with the wrong arguments.
        if (h->signature != prop.eventSignature)
            ErrorAt(value.line, "Handler " + value.text + " does not fit the event " + path);
        // The handler is bound to the root object, not to the component that raises the event.
        return prop.setEvent(object, h->make(*root_));
    }
    }
}

// Offers a property without a published entry to the object. The pending fields hold the name and
// value, then DefineProperties calls back into DefineProperty or DefineBinaryProperty once for
// each name it knows, and the one that matches claims the value.
void TReader::ReadDefined(TPersistent& object, const std::string& name, const form::Value& value, const std::string& path) {
    std::string savedName = std::move(pendingName_);
    const form::Value* savedValue = pendingValue_;
    std::string savedPath = std::move(pendingPath_);
    // All pending state is saved, because a callback may read a collection whose items have
    // defined properties of their own and so enter this function again.
    bool savedClaimed = claimed_;
    auto savedCursors = std::move(cursors_);
    pendingName_ = name;
    pendingValue_ = &value;
    pendingPath_ = path;
    claimed_ = false;
    cursors_.clear();
    object.DefineProperties(*this);
    // Taken before claimed_ is put back to the value of the outer call.
    bool claimed = claimed_;
    pendingName_ = std::move(savedName);
    pendingValue_ = savedValue;
    pendingPath_ = std::move(savedPath);
    claimed_ = savedClaimed;
    cursors_ = std::move(savedCursors);
    // No callback matched, so the name is unknown to both the tables and the object.
    if (!claimed) ErrorAt(value.line, "Property " + path + " does not exist");
}

// Called from an object's DefineProperties while reading. Names other than the pending one are
// passed over, and after a first match later ones with the same name are ignored too.
void TReader::DefineProperty(const std::string& name, const ReaderProc& read, const WriterProc&, bool) {
    if (claimed_ || pendingValue_ == nullptr || !plat::SameText(name, pendingName_)) return;
    // Set even when there is no read callback, so a known but unreadable property is dropped
    // without an error.
    claimed_ = true;
    const form::Value* value = pendingValue_;
    cursors_ = {Cursor{value, 1, 0}};
    if (read) {
        read(*this);
        // The callback must take exactly one value and close every list it opened. An unclosed
        // list leaves a second cursor on the stack; a callback that read nothing leaves pos at 0.
        if (cursors_.size() != 1 || cursors_[0].pos != 1)
            ErrorAt(value->line, "Property " + pendingPath_ + " was not read completely");
    }
    cursors_.clear();
}

// The counterpart of DefineProperty for raw bytes. The callback gets a stream over a copy, and it
// is not checked how much of it is read.
void TReader::DefineBinaryProperty(const std::string& name, const StreamProc& read, const StreamProc&, bool) {
    if (claimed_ || pendingValue_ == nullptr || !plat::SameText(name, pendingName_)) return;
    claimed_ = true;
    const form::Value* value = pendingValue_;
    cursors_ = {Cursor{value, 1, 0}};
    // Done before looking at the callback, so a value that is not binary is an error even if
    // nobody wants the bytes.
    std::string bytes = ReadBinary();
    cursors_.clear();
    if (read) {
        TMemoryStream stream(std::move(bytes));
        read(stream);
    }
}

// Looks only at the innermost list; null means that this list is used up or that there is no
// cursor.
const form::Value* TReader::Peek() const {
    if (cursors_.empty()) return nullptr;
    const Cursor& c = cursors_.back();
    return c.pos < c.count ? &c.items[c.pos] : nullptr;
}

// The one place that moves a cursor past a value. The reference points into the parsed form, not
// into cursors_, so it stays valid when the caller pushes another cursor.
const form::Value& TReader::Take(const char* what) {
    const form::Value* v = Peek();
    if (v == nullptr) Error(std::string(what) + " expected in " + pendingPath_ + ", found the end of the list");
    ++cursors_.back().pos;
    line_ = v->line;
    return *v;
}

// Tells the kind of the next value without taking it, with vaNull for the end of the list.
// Integers get the smallest type that holds them: 127 is vaInt8, 200 is vaInt16 and 40000 is
// vaInt32.
TValueType TReader::NextValue() const {
    using form::ValueKind;
    const form::Value* v = Peek();
    if (v == nullptr) return vaNull;
    switch (v->kind) {
    case ValueKind::Integer:
        if (v->integer >= -128 && v->integer <= 127) return vaInt8;
        if (v->integer >= -32768 && v->integer <= 32767) return vaInt16;
        if (v->integer >= std::numeric_limits<std::int32_t>::min() && v->integer <= std::numeric_limits<std::int32_t>::max())
            return vaInt32;
        return vaInt64;
    case ValueKind::Float: return vaExtended;
    // The limit is counted in bytes of the stored text, not in characters.
    case ValueKind::String: return v->text.size() <= 255 ? vaString : vaLString;
    case ValueKind::Ident: return vaIdent;
    case ValueKind::False: return vaFalse;
    case ValueKind::True: return vaTrue;
    case ValueKind::Nil: return vaNil;
    case ValueKind::Set: return vaSet;
    case ValueKind::List: return vaList;
    case ValueKind::Collection: return vaCollection;
    case ValueKind::Binary: return vaBinary;
    }
    return vaNull;
}

// Unlike NextValue this consumes. A list is entered and its end is left, so repeated calls walk
// through nested lists; sets, collections and binary data are passed as one value.
TValueType TReader::ReadValue() {
    TValueType t = NextValue();
    if (t == vaNull) {
        ReadListEnd();
    } else if (t == vaList) {
        ReadListBegin();
    } else {
        Take("Value");
    }
    return t;
}

// The outer cursor has already moved past the list when the inner one is pushed, so after
// ReadListEnd reading goes on with the value that follows.
void TReader::ReadListBegin() {
    const form::Value& v = Take("List");
    if (v.kind != form::ValueKind::List) Error("List expected in " + pendingPath_);
    cursors_.push_back(Cursor{v.items.data(), v.items.size(), 0});
}

void TReader::ReadListEnd() {
    // The bottom cursor stands for the property's own value and belongs to no list, so it must not
    // be popped here.
    if (cursors_.size() <= 1) Error("End of list outside a list in " + pendingPath_);
    // Values left unread are an error and are not skipped.
    if (Peek() != nullptr) Error("End of list expected in " + pendingPath_);
    cursors_.pop_back();
}

bool TReader::ReadBoolean() {
    const form::Value& v = Take("Boolean");
    if (v.kind == form::ValueKind::True) return true;
    if (v.kind == form::ValueKind::False) return false;
    Error("True or False expected in " + pendingPath_);
}

std::int64_t TReader::ReadInt64() {
    const form::Value& v = Take("Integer");
    if (v.kind != form::ValueKind::Integer) Error("Integer expected in " + pendingPath_);
    return v.integer;
}

// Narrower than ReadInt64: a number that does not fit into int is refused instead of cut off.
int TReader::ReadInteger() {
    std::int64_t v = ReadInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        Error("Integer out of range in " + pendingPath_);
    return static_cast<int>(v);
}

long double TReader::ReadFloat() {
    const form::Value& v = Take("Number");
    if (v.kind == form::ValueKind::Float) return v.real;
    if (v.kind == form::ValueKind::Integer) return static_cast<long double>(v.integer);
    Error("Number expected in " + pendingPath_);
}

std::string TReader::ReadString() {
    const form::Value& v = Take("String");
    if (v.kind != form::ValueKind::String) Error("String expected in " + pendingPath_);
    return v.text;
}

// The parser gives True, False and nil kinds of their own, so they are turned back into words for
// callers that accept any identifier. WriteIdent does the reverse.
std::string TReader::ReadIdent() {
    const form::Value& v = Take("Identifier");
    switch (v.kind) {
    case form::ValueKind::Ident: return v.text;
    case form::ValueKind::True: return "True";
    case form::ValueKind::False: return "False";
    case form::ValueKind::Nil: return "nil";
    default: Error("Identifier expected in " + pendingPath_);
    }
}

std::vector<std::string> TReader::ReadSet() {
    const form::Value& v = Take("Set");
    if (v.kind != form::ValueKind::Set) Error("Set expected in " + pendingPath_);
    return v.members;
}

// The value holds either the bytes themselves or the name of a resource, which is looked up here.
std::string TReader::ReadBinary() {
    const form::Value& v = Take("Binary data");
    if (v.kind != form::ValueKind::Binary) Error("Binary data expected in " + pendingPath_);
    // Also set to empty for literal bytes, so it describes the last binary value read and never an
    // earlier one.
    lastResource_ = v.resource;
    if (v.resource.empty()) return v.text;
    auto found = FindResource(v.resource);
    if (!found) Error("Resource " + v.resource + " not found for " + pendingPath_);
    return std::string(*found);
}

// Replaces the contents of the collection with the items of the form. Item properties go through
// ReadProperty, so dotted paths, references and events work in them as they do in components.
void TReader::ReadCollection(TCollection& collection) {
    const form::Value& v = Take("Collection");
    if (v.kind != form::ValueKind::Collection) Error("Collection expected in " + pendingPath_);
    // A copy, because reading an item's defined properties moves pendingPath_ away for a time.
    std::string path = pendingPath_;
    collection.BeginUpdate();
    // Items the collection already had, such as ones made by a constructor, are removed rather
    // than merged with those of the form.
    collection.Clear();
    for (std::size_t i = 0; i < v.collection.size(); ++i) {
        TCollectionItem* item = collection.Add();
        // Counted from 0, so a message about the second item reads like "Grid1.Columns[1].Width".
        std::string itemPath = path + "[" + std::to_string(i) + "]";
        for (const auto& p : v.collection[i].properties) ReadProperty(*item, p, itemPath);
    }
    collection.EndUpdate();
}

void TReader::SkipValue() { Take("Value"); }

// Sets the references noted by SetValue, in the order in which they were read. Each fixup holds
// plain pointers to the object and its PropInfo, so an object that received a reference must still
// exist at this point.
void TReader::ResolveFixups() {
    for (const Fixup& f : fixups_) {
        line_ = f.line;
        // The root is tested first by its own name, then the components it knows.
        TComponent* target = plat::SameText(f.name, root_->GetName()) ? root_ : root_->FindComponent(f.name);
        if (target == nullptr) ErrorAt(f.line, "Component " + f.name + " not found for " + f.path);
        bool fits = false;
        try {
            // The setter runs here for the first time, so its exceptions are reported at the line
            // where the reference stood.
            fits = f.prop->setObj(*f.object, target);
        } catch (const EFilerError&) {
            throw;
        } catch (const plat::Exception& e) {
            ErrorAt(f.line, "Error setting " + f.path + ": " + e.what());
        }
        // False means that the cast to the property's class failed and nothing was set.
        if (!fits) ErrorAt(f.line, "Component " + f.name + " is of the wrong class for " + f.path);
    }
    fixups_.clear();
}

// ---------------------------------------------------------------- TWriter

form::Object TWriter::WriteRoot() { return WriteComponent(root_); }

// Turns a component and its children into a form tree, properties first, in the same shape that
// ReadComponent expects.
form::Object TWriter::WriteComponent(TComponent* component) {
    // Only a cycle in GetChildren or in sub-objects gets this deep: the reader refuses deeper forms long before.
    if (++depth_ > 4 * form::kMaxNesting) throw EWriteError("Components nested too deep to write");
    form::Object o;
    o.className = component->ClassName();
    o.name = component->GetName();
    // The root is never inline, even if it carries the flag, so a frame written on its own comes
    // out in full.
    o.isInline = component != root_ && (component->ComponentState() & csInline) != 0;
    // Remembered so that a component already being written further out keeps its flag when this
    // call ends.
    bool wasWriting = (component->ComponentState() & csWriting) != 0;
    component->SetState(csWriting);
    WriteProperties(*component, "", o.properties);
    // An inline block is written without children, since the reader refuses one that has them.
    if (!o.isInline)
        component->GetChildren([&](TComponent* child) { o.children.push_back(WriteComponent(child)); }, root_);
    if (!wasWriting) component->ClearState(csWriting);
    --depth_;
    return o;
}

// Appends the properties of an object to `out`. Sub-objects go into the same flat list under a
// longer prefix, so a font's name becomes "Font.Name", which ReadProperty takes apart again.
void TWriter::WriteProperties(TObject& object, const std::string& prefix, std::vector<form::Property>& out) {
    // The counter is shared with WriteComponent, so components and sub-objects count together
    // towards the limit.
    if (++depth_ > 4 * form::kMaxNesting) throw EWriteError("Sub-objects nested too deep to write");
    for (const PropInfo* p : object.ClassType().PropList()) {
        if (!p->IsStored(object)) continue;
        // Handled before the Writable test, because a sub-object is written through its own
        // properties and needs no setter of its own.
        if (p->kind == PropKind::Object) {
            TObject* sub = p->getObj(object);
            if (sub == nullptr) continue;
            if (auto* collection = dynamic_cast<TCollection*>(sub)) {
                // An empty collection is left out, so reading the form leaves that collection as
                // its owner made it.
                if (collection->Count() == 0) continue;
                // The 0 is the source position, which a generated tree does not have.
                out.push_back({prefix + p->name, CollectionValue(*collection), 0});
                continue;
            }
            WriteProperties(*sub, prefix + p->name + ".", out);
            continue;
        }
        if (!p->Writable() || p->IsDefault(object)) continue;
        auto value = ValueOf(object, *p);
        // No value means that the property cannot be expressed in a form, and it is left out.
        if (value) out.push_back({prefix + p->name, std::move(*value), 0});
    }
    // Defined properties follow the published ones. They reach this list through props_ and
    // prefix_, which are saved because a callback that writes a collection comes back into this
    // function.
    if (auto* persistent = dynamic_cast<TPersistent*>(&object)) {
        auto* savedProps = props_;
        std::string savedPrefix = prefix_;
        props_ = &out;
        prefix_ = prefix;
        persistent->DefineProperties(*this);
        props_ = savedProps;
        prefix_ = savedPrefix;
    }
    --depth_;
}

form::Value TWriter::CollectionValue(TCollection& collection) {
    form::Value v;
    v.kind = form::ValueKind::Collection;
    for (int i = 0; i < collection.Count(); ++i) {
        form::Item item;
        // Items start with an empty prefix, as ReadCollection resolves their property names from
        // the item itself.
        WriteProperties(*collection.Items(i), "", item.properties);
        v.collection.push_back(std::move(item));
    }
    return v;
}

// Converts one property into the form value that SetValue would accept for it. Returns nothing
// when there is no way to name the value, and throws when an enumeration or a set holds something
// outside its identifiers.
std::optional<form::Value> TWriter::ValueOf(TObject& object, const PropInfo& prop) {
    using form::ValueKind;
    form::Value v;
    auto ident = [&](std::string text) {
        v.kind = ValueKind::Ident;
        v.text = std::move(text);
        return v;
    };
    auto integer = [&](std::int64_t n, bool hex = false) {
        v.kind = ValueKind::Integer;
        v.integer = n;
        v.hex = hex;
        return v;
    };
    switch (prop.kind) {
    case PropKind::Boolean:
        v.kind = prop.getOrd(object) ? ValueKind::True : ValueKind::False;
        return v;
    case PropKind::Integer:
    case PropKind::Cardinal: return integer(prop.getOrd(object));
    case PropKind::Enum: {
        std::int64_t n = prop.getOrd(object);
        // With three identifiers only 0 to 2 can be written; any other number would be lost on
        // reading.
        if (n < 0 || n >= static_cast<std::int64_t>(prop.names.size()))
            throw EWriteError("Value " + std::to_string(n) + " of " + prop.name + " has no identifier");
        return ident(prop.names[static_cast<std::size_t>(n)]);
    }
    case PropKind::Set: {
        v.kind = ValueKind::Set;
        auto bits = static_cast<std::uint64_t>(prop.getOrd(object));
        // Goes through all 64 bits, not just the named ones, so that a bit without an identifier
        // raises an error instead of vanishing. Bits 5 give the first and the third name.
        for (std::size_t i = 0; i < 64; ++i) {
            if (!((bits >> i) & 1u)) continue;
            if (i >= prop.names.size()) throw EWriteError("Set " + prop.name + " holds a member without identifier");
            v.members.push_back(prop.names[i]);
        }
        return v;
    }
    case PropKind::Color: {
        auto color = static_cast<std::int32_t>(prop.getOrd(object));
        if (auto name = ColorToIdent(color)) return ident(*name);
        // The unsigned cast keeps a system colour in its usual look: -16777201 becomes 4278190095,
        // printed in hex as $FF00000F. SetValue folds it back.
        return integer(static_cast<std::uint32_t>(color), true);
    }
    case PropKind::Cursor: {
        std::int64_t n = prop.getOrd(object);
        if (auto name = CursorToIdent(static_cast<int>(n))) return ident(*name);
        return integer(n);
    }
    case PropKind::ShortCut: {
        std::int64_t n = prop.getOrd(object);
        std::string text = ShortCutToText(static_cast<std::uint16_t>(n));
        // The cast above keeps only 16 bits, so 65601 would give the text for 65. A number outside
        // that range, or one without a text, is written as an integer.
        if (text.empty() || n < 0 || n > 0xFFFF) return integer(n);
        v.kind = ValueKind::String;
        v.text = std::move(text);
        return v;
    }
    case PropKind::Float:
        v.kind = ValueKind::Float;
        v.real = prop.getFloat(object);
        return v;
    case PropKind::String:
        v.kind = ValueKind::String;
        v.text = prop.getStr(object);
        return v;
    case PropKind::Component: {
        auto* target = dynamic_cast<TComponent*>(prop.getObj(object));
        // Reached only with NoDefault(), since a null reference otherwise counts as the default.
        // The same goes for an unassigned event below.
        if (target == nullptr) {
            v.kind = ValueKind::Nil;
            return v;
        }
        // A component without a name cannot be referred to in a form file.
        if (target->GetName().empty()) return std::nullopt;
        return ident(target->GetName());
    }
    case PropKind::Event: {
        DelegateBase d = prop.getEvent(object);
        if (!d) {
            v.kind = ValueKind::Nil;
            return v;
        }
        // Only the root's published handlers have names a form can hold.
        std::string name = root_->ClassType().HandlerName(*root_, d);
        if (name.empty()) return std::nullopt;
        return ident(name);
    }
    case PropKind::Object: return std::nullopt;
    }
    return std::nullopt;
}

// Adds a value to the innermost open list, or to the property itself when no list is open. The
// stack is filled by AddDefined, so writing outside a DefineProperties callback fails.
void TWriter::Put(form::Value value) {
    if (stack_.empty()) throw EWriteError("A value written outside a property");
    stack_.back()->push_back(std::move(value));
}

void TWriter::WriteListBegin() {
    form::Value v;
    v.kind = form::ValueKind::List;
    Put(std::move(v));
    // Points into the value just added. The pointer stays good because, until WriteListEnd, every
    // value goes to the inner list and the outer vector does not grow.
    stack_.push_back(&stack_.back()->back().items);
}

void TWriter::WriteListEnd() {
    // The bottom entry is the property's own slot, set up by AddDefined, and has no list to end.
    if (stack_.size() <= 1) throw EWriteError("End of list outside a list");
    stack_.pop_back();
}

void TWriter::WriteInteger(std::int64_t value) {
    form::Value v;
    v.kind = form::ValueKind::Integer;
    v.integer = value;
    Put(std::move(v));
}

void TWriter::WriteFloat(long double value) {
    // Infinity and NaN are refused before anything is added to the list.
    if (!std::isfinite(value)) throw plat::EInvalidOp();
    form::Value v;
    v.kind = form::ValueKind::Float;
    v.real = value;
    Put(std::move(v));
}

void TWriter::WriteString(const std::string& value) {
    form::Value v;
    v.kind = form::ValueKind::String;
    v.text = value;
    Put(std::move(v));
}

void TWriter::WriteIdent(const std::string& value) {
    form::Value v;
    // The three words have kinds of their own and must not be stored as identifiers, or they would
    // not match what the reader expects for a Boolean or nil.
    if (plat::SameText(value, "True")) v.kind = form::ValueKind::True;
    else if (plat::SameText(value, "False")) v.kind = form::ValueKind::False;
    else if (plat::SameText(value, "nil")) v.kind = form::ValueKind::Nil;
    else {
        if (!IsValidIdent(value)) throw EWriteError("\"" + value + "\" is not an identifier");
        v.kind = form::ValueKind::Ident;
        v.text = value;
    }
    Put(std::move(v));
}

void TWriter::WriteBoolean(bool value) {
    form::Value v;
    v.kind = value ? form::ValueKind::True : form::ValueKind::False;
    Put(std::move(v));
}

// The members are taken as given; unlike WriteIdent this does not check them as identifiers.
void TWriter::WriteSet(const std::vector<std::string>& members) {
    form::Value v;
    v.kind = form::ValueKind::Set;
    v.members = members;
    Put(std::move(v));
}

void TWriter::WriteBinary(const std::string& bytes) {
    form::Value v;
    v.kind = form::ValueKind::Binary;
    v.text = bytes;
    Put(std::move(v));
}

// Stores only the name, so a text form refers to the resource. ReadBinary looks the bytes up again
// on reading.
void TWriter::WriteResource(const std::string& name) {
    form::Value v;
    v.kind = form::ValueKind::Binary;
    v.resource = name;
    Put(std::move(v));
}

void TWriter::WriteCollection(TCollection& collection) { Put(CollectionValue(collection)); }

// Collects what a write callback produces and adds it as one property. A fresh stack keeps it
// apart from an outer property that may still be in the middle of writing.
void TWriter::AddDefined(const std::string& name, const std::function<void()>& produce) {
    std::vector<form::Value> top;
    auto savedStack = std::move(stack_);
    stack_ = {&top};
    // Both are taken before the callback runs, so the property goes to the list and under the
    // prefix that were current when it was defined.
    auto* props = props_;
    std::string prefix = prefix_;
    produce();
    // Tested before the old stack comes back; more than one entry means that a list was begun and
    // not ended.
    bool balanced = stack_.size() == 1;
    stack_ = std::move(savedStack);
    if (!balanced) throw EWriteError("Unbalanced list in property " + prefix + name);
    // The reader gives a callback exactly one value, so several values must be wrapped in a list,
    // and writing none is an error rather than an omission.
    if (top.size() != 1) throw EWriteError("Property " + prefix + name + " must write exactly one value");
    props->push_back({prefix + name, std::move(top.front()), 0});
}

void TWriter::DefineProperty(const std::string& name, const ReaderProc&, const WriterProc& write, bool hasData) {
    // hasData is how an object leaves out a property that holds nothing worth writing. A null
    // props_ means that no WriteProperties call is active.
    if (!hasData || !write || props_ == nullptr) return;
    AddDefined(name, [&] { write(*this); });
}

void TWriter::DefineBinaryProperty(const std::string& name, const StreamProc&, const StreamProc& write, bool hasData) {
    if (!hasData || !write || props_ == nullptr) return;
    // The callback writes to memory first, and the whole stream then becomes a single binary
    // value.
    AddDefined(name, [&] {
        TMemoryStream stream;
        write(stream);
        WriteBinary(stream.Bytes());
    });
}

// ---------------------------------------------------------------- whole roots

namespace {
// The binary form has no resource references: their bytes are written instead.
void InlineResources(form::Value& v) {
    // Lists and collections can hold binary values at any depth, so both are followed below.
    if (v.kind == form::ValueKind::Binary && !v.resource.empty()) {
        v.text = std::string(LoadResource(v.resource));
        v.resource.clear();
    }
    for (auto& item : v.items) InlineResources(item);
    for (auto& item : v.collection)
        for (auto& p : item.properties) InlineResources(p.value);
}
void InlineResources(form::Object& o) {
    for (auto& p : o.properties) InlineResources(p.value);
    for (auto& c : o.children) InlineResources(c);
}
}  // namespace

// Fills a root that the caller has already created. The parsed tree must live until ReadRoot
// returns, because the reader's cursors point into it.
void ReadComponentText(TComponent& root, std::string_view text, const std::string& fileName) {
    form::Object tree = form::ParseText(text, fileName);
    TReader reader(&root, fileName);
    reader.ReadRoot(tree);
}

void ReadComponentBinary(TComponent& root, std::string_view bytes, const std::string& fileName) {
    form::Object tree = form::ParseBinary(bytes, fileName);
    TReader reader(&root, fileName);
    // A binary form has no lines, so the positions in its tree are byte offsets and messages must
    // say so.
    reader.SetPositionsAreOffsets(true);
    reader.ReadRoot(tree);
}

std::string WriteComponentText(TComponent& root) {
    TWriter writer(&root);
    return form::PrintText(writer.WriteRoot());
}

std::string WriteComponentBinary(TComponent& root) {
    TWriter writer(&root);
    form::Object tree = writer.WriteRoot();
    // Changes only this temporary tree; the components themselves are not touched.
    InlineResources(tree);
    return form::PrintBinary(tree);
}

// Reads the text form stored under the resource name into the root; that name also stands in for
// the file name in error messages.
void InitInheritedComponent(TComponent& root, std::string_view resourceName) {
    std::string_view text = LoadResource(resourceName);
    ReadComponentText(root, text, std::string(resourceName));
}

}  // namespace ui

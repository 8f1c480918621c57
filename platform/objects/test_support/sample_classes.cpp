// Sample component classes for the form-file tests and the fuzz harness.
#include "platform/objects/test_support/sample_classes.h"

#include <algorithm>

namespace kvtest {

using namespace ui;

// The defaults here repeat the member initializers in the header, and the style names follow the
// order of TSampleStyle. Change them together.
void TSampleFont::Describe(ClassBuilder<TSampleFont>& c) {
    c.Property("Color", &TSampleFont::GetColor, &TSampleFont::SetColor).Color().Default(kClWindowText);
    c.Property("Height", &TSampleFont::GetHeight, &TSampleFont::SetHeight).Default(-11);
    c.Property("Name", &TSampleFont::GetName, &TSampleFont::SetName).Default("MS Sans Serif");
    c.Property("Style", &TSampleFont::GetStyle, &TSampleFont::SetStyle)
        .Enum({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
        .Default(TSampleStyles{});
}

void TSampleFont::Assign(const TPersistent* source) {
    // The cast gives null both for a null source and for an object of another class; both go to
    // the base Assign.
    if (auto* other = dynamic_cast<const TSampleFont*>(source)) {
        color_ = other->color_;
        height_ = other->height_;
        name_ = other->name_;
        style_ = other->style_;
        return;
    }
    TPersistent::Assign(source);
}

void TSampleColumn::Describe(ClassBuilder<TSampleColumn>& c) {
    c.Property("Width", &TSampleColumn::GetWidth, &TSampleColumn::SetWidth).Default(64);
    c.Property("Caption", &TSampleColumn::GetCaption, &TSampleColumn::SetCaption);
}

TSampleControl::TSampleControl(TComponent* owner) : TComponent(owner) {}

// Takes the control out of its parent's children, which would otherwise keep a pointer to a
// destroyed object.
TSampleControl::~TSampleControl() { SetParentComponent(nullptr); }

void TSampleControl::Describe(ClassBuilder<TSampleControl>& c) {
    c.Property("Left", &TSampleControl::GetLeft, &TSampleControl::SetLeft).Default(0);
    c.Property("Top", &TSampleControl::GetTop, &TSampleControl::SetTop).Default(0);
    c.Property("Width", &TSampleControl::GetWidth, &TSampleControl::SetWidth).Default(0);
    c.Property("Height", &TSampleControl::GetHeight, &TSampleControl::SetHeight).Default(0);
    c.Property("Caption", &TSampleControl::GetCaption, &TSampleControl::SetCaption);
    c.Property("Align", &TSampleControl::GetAlign, &TSampleControl::SetAlign)
        .Enum({"saLeft", "saRight", "saCenter"})
        .Default(saLeft);
    // The flag itself is not stored. It shows through Color instead: Color is stored only while
    // parentColor_ is false, and restoring it through SetColor clears the flag again.
    c.Property("ParentColor", &TSampleControl::GetParentColor, &TSampleControl::SetParentColor).Stored(false);
    c.Property("Color", &TSampleControl::GetColor, &TSampleControl::SetColor)
        .Color()
        .Default(kClBtnFace)
        .Stored(&TSampleControl::IsColorStored);
    c.Property("Font", &TSampleControl::GetFont, &TSampleControl::SetFont);
    c.Property("Visible", &TSampleControl::GetVisible, &TSampleControl::SetVisible).Default(true);
    c.Property("Buddy", &TSampleControl::GetBuddy, &TSampleControl::SetBuddy);
    c.Event("OnClick", &TSampleControl::OnClick);
}

void TSampleControl::SetParentColor(bool v) {
    parentColor_ = v;
    // Assigns color_ directly because SetColor would clear the flag that was just set.
    if (v && parent_ != nullptr) color_ = parent_->GetColor();
}

void TSampleControl::SetBuddy(TSampleControl* v) {
    // Unregisters from the old buddy before registering with the new one, so setting the same
    // buddy again ends with it registered, and null just drops the link. The registration is what
    // lets Notification clear buddy_ when the buddy goes away.
    if (buddy_ != nullptr) buddy_->RemoveFreeNotification(this);
    buddy_ = v;
    if (buddy_ != nullptr) buddy_->FreeNotification(this);
}

TComponent* TSampleControl::GetParentComponent() const { return parent_; }

// Leaves the old parent before joining the new one, so a control is never listed twice. Setting
// the same parent again moves the control to the end of children.
void TSampleControl::SetParentComponent(TComponent* parent) {
    if (parent_ != nullptr) {
        auto& siblings = parent_->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // A parent that isn't a TSamplePanel casts to null, which leaves the control without a parent.
    parent_ = dynamic_cast<TSamplePanel*>(parent);
    if (parent_ != nullptr) parent_->children.push_back(this);
}

void TSampleControl::Loaded() {
    TComponent::Loaded();
    ++loadedCalls;
    // The parent's colour may have changed since SetParentColor copied it, or the parent may have
    // been set later, so it is fetched again here. SetColor is avoided because it would end the
    // inheritance.
    if (parentColor_ && parent_ != nullptr) color_ = parent_->GetColor();
    if (auto* log = LogOf(this)) {
        std::string entry = "Loaded " + GetName();
        // Records the buddy's name, as in "Loaded Button1 buddy=List1", which shows that the
        // reference was already set when Loaded ran.
        if (buddy_ != nullptr) entry += " buddy=" + buddy_->GetName();
        log->push_back(entry);
    }
}

void TSampleControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Two separate tests, since one panel can be both the buddy and the parent.
    if (operation == opRemove && component == buddy_) buddy_ = nullptr;
    if (operation == opRemove && component == parent_) parent_ = nullptr;
}

TSamplePanel::~TSamplePanel() {
    // Children are cut loose, not deleted. DetachFromParent only nulls the pointer;
    // SetParentComponent(nullptr) would erase from children while this loop walks it. Without the
    // detach, a child destroyed later would reach into this freed panel from its own destructor.
    for (TSampleControl* child : children) child->DetachFromParent();
}

void TSamplePanel::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
    for (TSampleControl* child : children) proc(child);
}

// Columns is created here rather than in the header because the collection takes this list as its
// owner, along with a factory that makes its items TSampleColumn objects.
TSampleList::TSampleList(TComponent* owner)
    : TSampleControl(owner), columns_(std::make_unique<TCollection>(this, TCollection::FactoryOf<TSampleColumn>())) {}

void TSampleList::Describe(ClassBuilder<TSampleList>& c) {
    c.Property("Ratio", &TSampleList::GetRatio, &TSampleList::SetRatio);
    c.Property("Cursor", &TSampleList::GetCursor, &TSampleList::SetCursor).Cursor().Default(0);
    c.Property("ShortCut", &TSampleList::GetShortCut, &TSampleList::SetShortCut).ShortCut().Default(0);
    c.Property("Items", &TSampleList::GetItems, &TSampleList::SetItems);
    c.Property("Columns", &TSampleList::GetColumns, &TSampleList::SetColumns);
}

namespace {
// Reads one value of any type into a DataItem. The type is looked up first and decides which
// single member is filled; the others keep their defaults. Nested lists recurse, so (1 (2 3))
// gives an integer item followed by a vaList item holding two integers.
DataItem ReadItem(TReader& r) {
    DataItem item;
    item.type = r.NextValue();
    switch (item.type) {
    case vaList:
        r.ReadListBegin();
        while (!r.EndOfList()) item.items.push_back(ReadItem(r));
        r.ReadListEnd();
        break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    // All four widths fit the 64-bit member; item.type still tells which one was read.
    case vaInt64: item.integer = r.ReadInt64(); break;
    case vaExtended: item.real = r.ReadFloat(); break;
    case vaString:
    case vaLString:
    case vaUTF8String: item.text = r.ReadString(); break;
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil: item.text = r.ReadIdent(); break;
    case vaSet: item.members = r.ReadSet(); break;
    case vaBinary: item.text = r.ReadBinary(); break;
    // The value is skipped so that the reader stands at the next item; only its type is kept.
    default: r.SkipValue(); break;
    }
    return item;
}

// The counterpart of ReadItem: the case groups must match, because each one writes the member that
// ReadItem filled for that type. Integers are passed on by value alone, without the width recorded
// in item.type.
void WriteItem(TWriter& w, const DataItem& item) {
    switch (item.type) {
    case vaList:
        w.WriteListBegin();
        for (const auto& i : item.items) WriteItem(w, i);
        w.WriteListEnd();
        break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: w.WriteInteger(item.integer); break;
    case vaExtended: w.WriteFloat(item.real); break;
    case vaString:
    case vaLString:
    case vaUTF8String: w.WriteString(item.text); break;
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil: w.WriteIdent(item.text); break;
    case vaSet: w.WriteSet(item.members); break;
    case vaBinary: w.WriteBinary(item.text); break;
    // ReadItem keeps no content for these types, so nothing is written.
    default: break;
    }
}
}  // namespace

// Serves both directions: the filer receives a read callback, a write callback and a flag saying
// whether there is anything to write.
void TSampleList::DefineProperties(TFiler& filer) {
    TSampleControl::DefineProperties(filer);
    filer.DefineProperty(
        "Data",
        [this](TReader& r) {
            // Reading replaces the earlier items instead of appending to them.
            data.clear();
            r.ReadListBegin();
            while (!r.EndOfList()) data.push_back(ReadItem(r));
            r.ReadListEnd();
            // Kept apart from data.empty() so that a list that was read as empty still counts as
            // present and is written back.
            hasData = true;
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const auto& item : data) WriteItem(w, item);
            w.WriteListEnd();
        },
        hasData);
    // The string is sized first because ReadBuffer fills it in place and raises an error unless
    // all the bytes arrive. Unlike Data, an empty blob counts as absent.
    filer.DefineBinaryProperty(
        "Blob", [this](TStream& s) { blob = std::string(static_cast<std::size_t>(s.Size()), '\0'); s.ReadBuffer(blob.data(), s.Size()); },
        [this](TStream& s) { s.WriteBuffer(blob.data(), static_cast<std::int64_t>(blob.size())); }, !blob.empty());
}

void TSampleTimer::Describe(ClassBuilder<TSampleTimer>& c) {
    c.Property("Interval", &TSampleTimer::GetInterval, &TSampleTimer::SetInterval).Default(1000);
    c.Property("Enabled", &TSampleTimer::GetEnabled, &TSampleTimer::SetEnabled).Default(true);
}

// Unlike the controls' version this has no colour or buddy to settle; it only adds to the log, and
// only under a TSampleForm.
void TSampleTimer::Loaded() {
    TComponent::Loaded();
    if (auto* log = LogOf(this)) log->push_back("Loaded " + GetName());
}

// Ties published names to members: fields for the components and methods for the event handlers.
// The names are plain strings, so renaming a member doesn't rename them.
void TSampleForm::Describe(ClassBuilder<TSampleForm>& c) {
    c.Event("OnShow", &TSampleForm::OnShow);
    c.Field("Panel1", &TSampleForm::Panel1);
    c.Field("Button1", &TSampleForm::Button1);
    c.Field("List1", &TSampleForm::List1);
    c.Handler("ButtonClick", &TSampleForm::ButtonClick);
    c.Handler("FormShow", &TSampleForm::FormShow);
}

void TSampleForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // Controls in child order, then the non-visual components in creation order.
    TSamplePanel::GetChildren(proc, root);
    // HasParent is true for every TSampleControl, so this test drops the controls owned by the
    // form; those with a parent are reached through children and would otherwise be visited twice.
    for (int i = 0; i < ComponentCount(); ++i)
        if (!Components(i)->HasParent()) proc(Components(i));
}

void TSampleForm::ButtonClick(TObject* sender) {
    auto* c = dynamic_cast<TComponent*>(sender);
    // A null sender, or one that is not a component, is logged as "ButtonClick ?".
    log.push_back("ButtonClick " + (c ? c->GetName() : std::string("?")));
}

void TSampleForm::FormShow(TObject*) { log.push_back("FormShow"); }

// TSampleFont and TSampleColumn are absent because their holders create them: the control makes
// its own font, and the collection makes columns through its factory.
void RegisterSampleClasses() {
    RegisterClass<TSampleControl>();
    RegisterClass<TSamplePanel>();
    RegisterClass<TSampleList>();
    RegisterClass<TSampleTimer>();
    RegisterClass<TSampleForm>();
}

// Climbs the Owner chain, not the parent chain, to the topmost component. Returns null if that
// isn't a TSampleForm, so callers must check. The pointer refers to the form's own log and is
// valid only while the form lives.
std::vector<std::string>* LogOf(TComponent* component) {
    TComponent* root = component;
    while (root->Owner() != nullptr) root = root->Owner();
    auto* form = dynamic_cast<TSampleForm*>(root);
    return form ? &form->log : nullptr;
}

}  // namespace kvtest

// The toolbar's control list and its customisation captions (see toolbar_controls.h).
#include "kit/toolbar/toolbar_controls.h"

#include "platform/base/text.h"

namespace kit {

using namespace ui;

// Copies nothing at this level. ResolveNames calls it on the live item with the item read from the
// stream, after AddControl has already set the control and its name.
void TQzToolbarControl::AssignElements(const TQzToolbarControl&) {}

TQzToolbarControlList::~TQzToolbarControlList() = default;

std::unique_ptr<TQzToolbarControl> TQzToolbarControlList::CreateItem() { return std::make_unique<TQzToolbarControl>(); }

// Names go into the separate list names_ and the live items stay untouched until ResolveNames
// turns the names into controls. Clearing names_ first means a second read replaces the first
// instead of adding to it.
void TQzToolbarControlList::ReadControls(TReader& reader) {
    if (!names_) names_ = std::make_unique<TQzToolbarControlList>(toolbar_);
    names_->items_.clear();
    reader.ReadListBegin();
    while (!reader.EndOfList()) ReadControl(reader);
    reader.ReadListEnd();
}

// Needs names_, which ReadControls creates before its loop. A name read twice keeps its first
// position, because AddControlName returns the existing entry.
void TQzToolbarControlList::ReadControl(TReader& reader) { names_->AddControlName(reader.ReadIdent()); }

void TQzToolbarControlList::WriteControls(TWriter& writer) {
    writer.WriteListBegin();
    for (int i = 0; i < Count(); ++i) WriteControl(i, writer);
    writer.WriteListEnd();
}

void TQzToolbarControlList::WriteControl(int index, TWriter& writer) {
    // The live control's name wins over ControlName, which is only a copy taken when the control
    // was added and goes stale if the control is renamed.
    TControl* c = Items(index)->Control;
    writer.WriteIdent(c ? c->GetName() : Items(index)->ControlName);
}

// Controls already listed keep their places, since AddControl ignores them; only the missing
// children go to the end, in the toolbar's child order.
void TQzToolbarControlList::AppendChildren() {
    if (!toolbar_) return;
    for (int i = 0; i < toolbar_->ControlCount(); ++i) AddControl(toolbar_->Controls(i));
}

// Without read names, every child is listed. Otherwise the names are looked up in owner in the
// order read, and names that are not found, or are not controls, are skipped. Example: for names
// A, B, C where B sits on another parent and the toolbar also has child D, an empty list becomes
// A, C and then, because B was foreign, D.
void TQzToolbarControlList::ResolveNames(TComponent* owner) {
    if (!names_) {
        AppendChildren();
        return;
    }
    // Moving the names out leaves names_ null, so they are used once and a later call just appends
    // the children.
    std::unique_ptr<TQzToolbarControlList> names = std::move(names_);
    bool foreign = false;
    for (int i = 0; i < names->Count(); ++i) {
        const std::string& name = names->Items(i)->ControlName;
        auto* control = owner ? dynamic_cast<TControl*>(owner->FindComponent(name)) : nullptr;
        if (!control) continue;
        if (control->GetParent() == toolbar_) {
            const int at = AddControl(control);
            Items(at)->AssignElements(*names->Items(i));
        } else {
            // This removes from the live list, not from names, so the loop's indexes and the name
            // reference stay valid.
            RemoveControlName(name);
            foreign = true;
        }
    }
    // Children the stream did not name are added only in this case; otherwise they stay unlisted
    // here.
    if (foreign) AppendChildren();
}

int TQzToolbarControlList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (plat::SameText(items_[static_cast<std::size_t>(i)]->ControlName, name)) return i;
    return -1;
}

int TQzToolbarControlList::IndexOfControl(const TControl* control) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)]->Control == control) return i;
    return -1;
}

// Duplicates are judged by pointer, not by name, so two controls with equal names get separate
// entries.
int TQzToolbarControlList::AddControl(TControl* control) {
    const int at = IndexOfControl(control);
    if (at >= 0) return at;
    auto item = CreateItem();
    item->Control = control;
    item->ControlName = control ? control->GetName() : std::string();
    items_.push_back(std::move(item));
    return Count() - 1;
}

int TQzToolbarControlList::AddControlName(const std::string& name) {
    const int at = IndexOfName(name);
    if (at >= 0) return at;
    auto item = CreateItem();
    item->ControlName = name;
    items_.push_back(std::move(item));
    return Count() - 1;
}

// Returns the index the entry had, or -1; later entries move down by one. The control itself is
// not deleted.
int TQzToolbarControlList::RemoveControl(const TControl* control) {
    const int at = IndexOfControl(control);
    if (at >= 0) items_.erase(items_.begin() + at);
    return at;
}

// Compares addresses as TComponent, so the caller can pass a component of any kind without casting
// it to a control first.
int TQzToolbarControlList::RemoveComponent(const TComponent* component) {
    for (int i = 0; i < Count(); ++i)
        if (static_cast<const TComponent*>(items_[static_cast<std::size_t>(i)]->Control) == component) {
            items_.erase(items_.begin() + i);
            return i;
        }
    return -1;
}

int TQzToolbarControlList::RemoveControlName(const std::string& name) {
    const int at = IndexOfName(name);
    if (at >= 0) items_.erase(items_.begin() + at);
    return at;
}

// ---- customisation captions ---------------------------------------------------------------------------

TQzCustomizeCaptions::TQzCustomizeCaptions()
    : captions_{"Customize Toolbar", "Uncheck to hide control", "Close", "Move Up", "Move Down", "Text Options",
                "No text labels", "Show text labels", "Selective text on right"} {}

// All nine captions share one stored test that takes no index, so they are written or left out
// together.
void TQzCustomizeCaptions::Describe(ClassBuilder<TQzCustomizeCaptions>& c) {
    using T = TQzCustomizeCaptions;
    c.Property("Title", &T::Get<ciTitle>, &T::Set<ciTitle>).Stored(&T::IsCaptionStored);
    c.Property("Hint", &T::Get<ciHint>, &T::Set<ciHint>).Stored(&T::IsCaptionStored);
    c.Property("Close", &T::Get<ciClose>, &T::Set<ciClose>).Stored(&T::IsCaptionStored);
    c.Property("MoveUp", &T::Get<ciMoveUp>, &T::Set<ciMoveUp>).Stored(&T::IsCaptionStored);
    c.Property("MoveDown", &T::Get<ciMoveDown>, &T::Set<ciMoveDown>).Stored(&T::IsCaptionStored);
    c.Property("TextOptions", &T::Get<ciTextOptions>, &T::Set<ciTextOptions>).Stored(&T::IsCaptionStored);
    c.Property("NoTextLabels", &T::Get<ciNoTextLabels>, &T::Set<ciNoTextLabels>).Stored(&T::IsCaptionStored);
    c.Property("ShowTextLabels", &T::Get<ciShowTextLabels>, &T::Set<ciShowTextLabels>).Stored(&T::IsCaptionStored);
    c.Property("SelectiveTextOnRight", &T::Get<ciSelectiveTextOnRight>, &T::Set<ciSelectiveTextOnRight>)
        .Stored(&T::IsCaptionStored);
}

// The index is 1-based: 1 is slot 0 and 9 is slot 8. An index outside that range throws from at()
// before the flag is set. The flag is set even when the value equals the default text.
void TQzCustomizeCaptions::SetCaption(int index, const std::string& value) {
    captions_.at(static_cast<std::size_t>(index - 1)) = value;
    storeCaptions_ = true;
}

// Copying through SetCaption marks the captions as changed even if the source holds only defaults.
// A null or unrelated source goes to the base class.
void TQzCustomizeCaptions::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TQzCustomizeCaptions*>(source)) {
        for (int i = 1; i <= 9; ++i) SetCaption(i, s->GetCaption(i));
        return;
    }
    TPersistent::Assign(source);
}

}  // namespace kit

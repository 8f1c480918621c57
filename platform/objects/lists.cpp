// Containers of the class library.
#include "platform/objects/lists.h"

#include "platform/base/text.h"
#include "platform/objects/filer.h"

#include <algorithm>

namespace ui {

// ---- TList ----

void TList::Check(int index, int limit) const {
    // The limit is exclusive. Access to an existing entry passes Count(), so an empty list refuses
    // every index; Insert passes Count() + 1, which also admits the position just past the end.
    if (index < 0 || index >= limit) throw plat::EListError::IndexOutOfBounds(index);
}
void* TList::Items(int index) const {
    Check(index, Count());
    return items_[static_cast<std::size_t>(index)];
}
void TList::SetItems(int index, void* item) {
    Check(index, Count());
    items_[static_cast<std::size_t>(index)] = item;
}
int TList::Add(void* item) {
    items_.push_back(item);
    return Count() - 1;
}
void TList::Insert(int index, void* item) {
    Check(index, Count() + 1);
    items_.insert(items_.begin() + index, item);
}
void TList::Delete(int index) {
    Check(index, Count());
    items_.erase(items_.begin() + index);
}
int TList::Remove(void* item) {
    int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
}
int TList::IndexOf(void* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}
void TList::Exchange(int a, int b) {
    Check(a, Count());
    Check(b, Count());
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}
// The target index counts in the list as it stands after the removal, so the item ends exactly at
// `to`. Moving 0 to 2 in A B C D erases A, leaving B C D, and inserts it at 2, giving B C A D.
// Equal indexes return before the range checks.
void TList::Move(int from, int to) {
    if (from == to) return;
    Check(from, Count());
    Check(to, Count());
    void* item = items_[static_cast<std::size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
}

// ---- TStrings ----

void TStrings::Put(int index, const std::string& s) {
    // The object must be fetched before Delete drops the entry; replacing a string keeps the
    // object at that position.
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}
// A descendant without object storage can keep these two defaults: AddObject and InsertObject then
// drop the object silently, and the lookup yields null.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (plat::SameText(Get(i), s)) return i;
    return -1;
}

int TStrings::Add(const std::string& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
    // The object goes to the index that the virtual Add reports, which need not be the end. In a
    // sorted TStringList that ignores duplicates, it replaces the object of the string already
    // there.
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
    EndUpdate();
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

void TStrings::Exchange(int a, int b) {
    // Both entries are read in full before either is written, as the first Put overwrites one of
    // them. Put keeps the object of its position, so the objects have to be swapped separately.
    std::string sa = Get(a), sb = Get(b);
    TObject *oa = GetObject(a), *ob = GetObject(b);
    BeginUpdate();
    Put(a, sb);
    Put(b, sa);
    PutObject(a, ob);
    PutObject(b, oa);
    EndUpdate();
}

void TStrings::Move(int from, int to) {
    if (from == to) return;
    std::string s = Get(from);
    TObject* o = GetObject(from);
    BeginUpdate();
    Delete(from);
    InsertObject(to, s, o);
    EndUpdate();
}

std::string TStrings::GetText() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(const std::string& text) {
    BeginUpdate();
    Clear();
    // Each pass takes the text up to the next break and then skips one break, counting CR LF as
    // one. "a\r\n\nb" gives "a", "" and "b". A break at the very end starts no further line, so
    // the output of GetText reads back without an extra empty string; a string that itself
    // contains a break comes back as several.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    EndUpdate();
}

std::string TStrings::GetCommaText() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) out += ',';
        std::string s = Get(i);
        // Quotes are needed wherever SetCommaText would otherwise split or lose the item: it ends
        // an unquoted item at a comma or at any character up to a space. An empty string is
        // written as "" so that a list holding one empty string differs from an empty list.
        bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos ||
                     std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void TStrings::SetCommaText(const std::string& text) {
    BeginUpdate();
    Clear();
    // Items are separated by a comma, by blanks or by both, and a quoted item may hold either. The
    // text a, "b ""c""", yields three items: a, then b "c" with the doubled quotes reduced to one
    // each, then an empty string for the comma at the end. A quoted item without its closing quote
    // runs to the end of the text.
    std::size_t i = 0, n = text.size();
    auto blank = [&](std::size_t k) { return k < n && static_cast<unsigned char>(text[k]) <= ' '; };
    while (blank(i)) ++i;
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
        }
        Add(item);
        while (blank(i)) ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (blank(i)) ++i;
            // The outer loop stops at the end of the text, so the empty item after a final comma
            // has to be added here.
            if (i >= n) Add("");
        }
    }
    EndUpdate();
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        // Strings without '=' are passed over, even if the whole string equals the name. The first
        // match wins.
        auto eq = s.find('=');
        if (eq != std::string::npos && plat::SameText(s.substr(0, eq), name)) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    if (i < 0) return {};
    std::string s = Get(i);
    // Only the first '=' separates, so "path=a=b" gives "a=b" for path. A missing name and an
    // empty value both give "", and IndexOfName tells them apart.
    return s.substr(s.find('=') + 1);
}

void TStrings::BeginUpdate() {
    if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // The count is lowered before SetUpdateState runs, so a TStringList sees zero there and can
    // raise OnChange once for the whole batch. Nested pairs report only at the outermost end, and
    // a surplus call does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TStrings*>(source)) {
        // Assigning a list to itself must stop here, since Clear would empty the source before it
        // is copied.
        if (other == this) return;
        BeginUpdate();
        Clear();
        AddStrings(*other);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

void TStrings::DefineProperties(TFiler& filer) {
    // Only the strings go through the filer; the objects attached to them are not written. Reading
    // replaces the present contents, and the update bracket joins the separate Add calls into one
    // change.
    filer.DefineProperty(
        "Strings",
        [this](TReader& reader) {
            BeginUpdate();
            Clear();
            reader.ReadListBegin();
            while (!reader.EndOfList()) Add(reader.ReadString());
            reader.ReadListEnd();
            EndUpdate();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (int i = 0; i < Count(); ++i) writer.WriteString(Get(i));
            writer.WriteListEnd();
        },
        Count() > 0);
}

// ---- TStringList ----

void TStringList::Check(int index, int limit) const {
    if (index < 0 || index >= limit) throw plat::EListError::IndexOutOfBounds(index);
}

std::string TStringList::Get(int index) const {
    Check(index, Count());
    return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
    // A sorted list refuses text at a position chosen by the caller, because the binary search in
    // Find relies on the order. PutObject stays allowed, as objects play no part in the ordering.
    if (sorted_) throw plat::EListError("Operation not allowed on sorted list");
    Check(index, Count());
    Changing();
    items_[static_cast<std::size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    Check(index, Count());
    return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
    Check(index, Count());
    Changing();
    items_[static_cast<std::size_t>(index)].object = object;
    Changed();
}

void TStringList::Insert(int index, const std::string& s) {
    if (sorted_) throw plat::EListError("Operation not allowed on sorted list");
    Check(index, Count() + 1);
    Changing();
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
}

void TStringList::Delete(int index) {
    Check(index, Count());
    Changing();
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    Changing();
    items_.clear();
    Changed();
}

int TStringList::Compare(const std::string& a, const std::string& b) const {
    // This one comparison serves Sort, Find and IndexOf, so that ordering and searching agree on
    // which strings are equal.
    if (caseSensitive_) return a.compare(b);
    return plat::UpperCase(a).compare(plat::UpperCase(b));
}

bool TStringList::Find(const std::string& s, int& index) const {
    // Binary search that leaves `index` at the match or at the insertion point. Searching B in A C
    // moves lo to 1, then hi to 0, and returns false with index 1.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(items_[static_cast<std::size_t>(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates any match will do: lo = mid with hi already at mid -
                // 1 ends the loop. With dupAccept the search goes on to the left, so in A B B C it
                // finds the first B, at 1.
                if (duplicates_ != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(const std::string& s) const {
    if (!sorted_) {
        for (int i = 0; i < Count(); ++i)
            if (Compare(items_[static_cast<std::size_t>(i)].text, s) == 0) return i;
        return -1;
    }
    int index = 0;
    return Find(s, index) ? index : -1;
}

int TStringList::Add(const std::string& s) {
    if (!sorted_) {
        Changing();
        items_.push_back(Item{s, nullptr});
        Changed();
        return Count() - 1;
    }
    int index = 0;
    // The duplicates setting matters only here, in a sorted list; an unsorted one appends whatever
    // it is given. With dupAccept the new string goes in front of its equals, where Find stopped.
    if (Find(s, index)) {
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) throw plat::EListError("String list does not allow duplicates");
    }
    Changing();
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
    return index;
}

void TStringList::Sort() {
    Changing();
    // The sort is stable, so strings that compare equal, such as "a" and "A" without case
    // sensitivity, keep their relative order.
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // The entries are put in order before the flag is set, so Find never meets an unsorted list
    // marked as sorted. Switching the flag off leaves the order as it is.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == caseSensitive_) return;
    caseSensitive_ = value;
    // The old order may not hold under the new comparison, and Find needs one that does.
    if (sorted_) Sort();
}

void TStringList::SetUpdateState(bool updating) {
    if (updating) Changing();
    else Changed();
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

// ---- Collections ----

int TCollectionItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }
TPersistent* TCollectionItem::GetOwner() const { return collection_; }
void TCollectionItem::Changed(bool allItems) {
    if (collection_) collection_->Changed(allItems ? nullptr : this);
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) throw plat::EListError::IndexOutOfBounds(index);
    return items_[static_cast<std::size_t>(index)].get();
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int index) {
    if (index < 0 || index > Count()) throw plat::EListError::IndexOutOfBounds(index);
    // The item is made before the list is touched, so a factory that throws leaves the collection
    // unchanged. While its constructor runs, the item's Index() is still -1.
    auto item = factory_(this);
    TCollectionItem* raw = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    // Null reports the whole collection, as the items behind the new one have moved to other
    // indexes.
    Changed(nullptr);
    return raw;
}

void TCollection::Delete(int index) {
    if (index < 0 || index >= Count()) throw plat::EListError::IndexOutOfBounds(index);
    items_.erase(items_.begin() + index);
    Changed(nullptr);
}

void TCollection::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed(nullptr);
}

int TCollection::IndexOf(const TCollectionItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TCollection::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
    if (updateCount_ == 0) Update(item);
}

void TCollection::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TCollection*>(source)) {
        if (other == this) return;
        BeginUpdate();
        items_.clear();
        // Each item is made by this collection's own factory and then filled through its Assign,
        // so no item is shared with the source. The surrounding update reduces the reports to one
        // Update(nullptr).
        for (const auto& item : other->items_) Add()->Assign(item.get());
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

}  // namespace ui

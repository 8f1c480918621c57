/*
 * Changes the look of an item by editing a shared image and keeping only its index, and lists the
 * items given a look of their own. An XF setter loads the item's image as the table's current one,
 * edits it and takes the index that StoreCurrent returns. Font setters do this in the font table
 * first, then put the font's index into the XF image. StoreCurrent takes no argument, so no other
 * load from the same table may come between load and store. Changed then hands the item to its
 * collection, which moves a pending item into the list.
 */
#include "workbook/model/items.h"

#include <algorithm>

namespace xls {

// ---- TCustomXLSItem -----------------------------------------------------------

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems& owner, TFormattingContext& context)
    : owner_(&owner), xfIndex_(context.XFs.DefaultIndex()) {}

TFormattingContext& TCustomXLSItem::Context() const { return Owner().Context(); }

// The common gate for use after release: Detach clears owner_, so whatever goes through here
// raises instead of reaching a collection that let the item go.
TCustomXLSItems& TCustomXLSItem::Owner() const {
    if (owner_ == nullptr) throw EStaleXLSItem();
    return *owner_;
}

TXFImage& TCustomXLSItem::LoadXF() const {
    return Owner().Context().XFs.LoadCurrent(xfIndex_);  // a freed item touches no table
}

TFontImage& TCustomXLSItem::LoadFont() const {
    const int font = LoadXF().FontIndex;
    // LoadXF has already passed the owner check, so owner_ is used directly here.
    return owner_->Context().Fonts.LoadCurrent(font);
}

void TCustomXLSItem::Changed() { Owner().ItemChanged(*this); }

// A value equal to storesUnless still updates xfIndex_, but the owner is not told, so a pending
// item stays pending. For example, SetVAlignment(2) on a pending item whose image holds 0 gives it
// a new index without listing it.
template <class Field, class Value>
void TCustomXLSItem::SetXFField(Field TXFImage::*field, Value value, Value storesUnless) {
    TXFImage& x = LoadXF();
    // Leaving here keeps xfIndex_ as it was and does not store a pending item.
    if (x.*field == static_cast<Field>(value)) return;
    x.*field = static_cast<Field>(value);
    xfIndex_ = owner_->Context().XFs.StoreCurrent();
    if (value != storesUnless) Changed();
}

// The change callback edits the current font image and returns whether anything differed; false
// ends the call with nothing stored.
template <class Change>
void TCustomXLSItem::ChangeFont(Change change) {
    TFontImage& f = LoadFont();
    if (!change(f)) return;
    // SetFontIndex loads the XF image again and points it at the new font. It skips Changed when
    // that font index is 0, which is why Changed follows here as well; for an item already stored,
    // ItemChanged returns at once.
    SetFontIndex(owner_->Context().Fonts.StoreCurrent());
    Changed();
}

void TCustomXLSItem::SetBackgroundColorIndex(std::uint8_t index) {
    SetXFField(&TXFImage::BackgroundColor, index, kSystemBackgroundIndex);
}
void TCustomXLSItem::SetPatternColorIndex(std::uint8_t index) {
    SetXFField(&TXFImage::PatternColor, index, kSystemForegroundIndex);
}
void TCustomXLSItem::SetBackgroundColor(TColor color) { SetBackgroundColorIndex(NearestPaletteIndex(color)); }
void TCustomXLSItem::SetPatternColor(TColor color) { SetPatternColorIndex(NearestPaletteIndex(color)); }
void TCustomXLSItem::SetFillPattern(std::uint8_t pattern) {
    SetXFField(&TXFImage::FillPattern, pattern, std::uint8_t{0});
}
void TCustomXLSItem::SetHAlignment(std::uint8_t align) { SetXFField(&TXFImage::HAlign, align, std::uint8_t{0}); }
// The value that does not store a pending item is 2 here, not 0 as for the horizontal alignment.
void TCustomXLSItem::SetVAlignment(std::uint8_t align) { SetXFField(&TXFImage::VAlign, align, std::uint8_t{2}); }
void TCustomXLSItem::SetMerged(bool merged) { SetXFField(&TXFImage::Merged, merged, false); }
void TCustomXLSItem::SetWrapText(bool wrap) { SetXFField(&TXFImage::Wrap, wrap, false); }
void TCustomXLSItem::SetRotation(std::uint8_t rotation) {
    SetXFField(&TXFImage::Rotation, rotation, std::uint8_t{0});
}
// True is the quiet value: unlocking stores a pending item, locking it again does not.
void TCustomXLSItem::SetLocked(bool locked) { SetXFField(&TXFImage::Locked, locked, true); }

void TCustomXLSItem::SetIndent(std::uint8_t indent) {
    // The value handed in is compared before it is limited to 15.
    TXFImage& x = LoadXF();
    // With 15 in the image and 20 handed in, the test does not match, so 15 is written again and
    // Changed is still called.
    if (x.Indent == indent) return;
    x.Indent = std::min<std::uint8_t>(indent, 15);
    xfIndex_ = owner_->Context().XFs.StoreCurrent();
    if (indent != 0) Changed();
}

// There is no comparison with the old value, so even setting the same colour calls Changed and
// lists a pending item.
void TCustomXLSItem::SetBorderColorIndex(std::uint8_t side, std::uint8_t index) {
    SetBorderSides(LoadXF().BorderColor, side, index);
    xfIndex_ = owner_->Context().XFs.StoreCurrent();
    Changed();
}

void TCustomXLSItem::SetBorderColor(std::uint8_t side, TColor color) {
    SetBorderColorIndex(side, NearestPaletteIndex(color));
}

void TCustomXLSItem::SetBorderStyle(std::uint8_t side, std::uint8_t style) {
    SetBorderSides(LoadXF().BorderStyle, side, style);
    xfIndex_ = owner_->Context().XFs.StoreCurrent();
    Changed();
}

void TCustomXLSItem::SetNumberFormatIndex(int index) {
    // Narrowed before the comparison, so the test sees what the image would hold: 65537 becomes 1
    // and matches an image already at 1.
    const auto value = static_cast<std::uint16_t>(index);
    TXFImage& x = LoadXF();
    if (x.FormatIndex == value) return;
    x.FormatIndex = value;
    xfIndex_ = owner_->Context().XFs.StoreCurrent();
    Changed();
}

void TCustomXLSItem::SetFontBold(bool value) {
    // The comma expression yields true after the assignment; the assigned value alone would report
    // "no change" whenever bold is switched off. The setters below use the same form.
    ChangeFont([&](TFontImage& f) { return f.Bold != value && (f.Bold = value, true); });
}
void TCustomXLSItem::SetFontItalic(bool value) {
    ChangeFont([&](TFontImage& f) { return f.Italic != value && (f.Italic = value, true); });
}
void TCustomXLSItem::SetFontUnderline(bool value) {
    ChangeFont([&](TFontImage& f) { return f.Underline != value && (f.Underline = value, true); });
}
void TCustomXLSItem::SetFontStrikeOut(bool value) {
    ChangeFont([&](TFontImage& f) { return f.StrikeOut != value && (f.StrikeOut = value, true); });
}
void TCustomXLSItem::SetFontUnderlineKind(std::uint8_t kind) {
    ChangeFont([&](TFontImage& f) { return f.UnderlineKind != kind && (f.UnderlineKind = kind, true); });
}
void TCustomXLSItem::SetFontScript(std::uint8_t script) {
    ChangeFont([&](TFontImage& f) { return f.Script != script && (f.Script = script, true); });
}
void TCustomXLSItem::SetFontColorIndex(std::uint8_t index) {
    ChangeFont([&](TFontImage& f) { return f.Color != index && (f.Color = index, true); });
}
void TCustomXLSItem::SetFontColor(TColor color) { SetFontColorIndex(NearestPaletteIndex(color)); }
void TCustomXLSItem::SetFontSize(std::uint16_t points) {
    ChangeFont([&](TFontImage& f) { return f.Size != points && (f.Size = points, true); });
}
void TCustomXLSItem::SetFontName(std::u16string_view name) {
    ChangeFont([&](TFontImage& f) {
        if (FontImageName(f) == name) return false;
        SetFontImageName(f, name);
        return true;
    });
}

void TCustomXLSItem::SetXFKey(int index) {
    // Called only for its check, so a freed item raises even when the index is unchanged.
    Owner();
    if (index == xfIndex_) return;
    xfIndex_ = index;
    Changed();
}

// The index is cut to 16 bits before both tests, so 65536 counts as font 0 and does not call
// Changed.
void TCustomXLSItem::SetFontIndex(int index) {
    TXFImage& x = LoadXF();
    const auto value = static_cast<std::uint16_t>(index);
    if (x.FontIndex == value) return;
    x.FontIndex = value;
    xfIndex_ = owner_->Context().XFs.StoreCurrent();
    if (value != 0) Changed();
}

int TCustomXLSItem::GetNumberFormatIndex() const { return LoadXF().FormatIndex; }
int TCustomXLSItem::GetFontIndex() const { return LoadXF().FontIndex; }
std::uint8_t TCustomXLSItem::GetBackgroundColorIndex() const { return LoadXF().BackgroundColor; }
std::uint8_t TCustomXLSItem::GetPatternColorIndex() const { return LoadXF().PatternColor; }
std::uint8_t TCustomXLSItem::GetFillPattern() const { return LoadXF().FillPattern; }
std::uint8_t TCustomXLSItem::GetHAlignment() const { return LoadXF().HAlign; }
std::uint8_t TCustomXLSItem::GetVAlignment() const { return LoadXF().VAlign; }
bool TCustomXLSItem::GetWrapText() const { return LoadXF().Wrap != 0; }
std::uint8_t TCustomXLSItem::GetRotation() const { return LoadXF().Rotation; }
std::uint8_t TCustomXLSItem::GetIndent() const { return LoadXF().Indent; }
std::uint8_t TCustomXLSItem::GetBorderColorIndex(std::uint8_t side) const {
    // Loaded before the side is tested, so a freed item raises for an out-of-range side too.
    const TXFImage& x = LoadXF();
    return side < 4 ? x.BorderColor[side] : kSystemBackgroundIndex;
}
std::uint8_t TCustomXLSItem::GetBorderStyle(std::uint8_t side) const {
    const TXFImage& x = LoadXF();
    return side < 4 ? x.BorderStyle[side] : 0;
}
bool TCustomXLSItem::GetFontBold() const { return LoadFont().Bold; }
bool TCustomXLSItem::GetFontItalic() const { return LoadFont().Italic; }
bool TCustomXLSItem::GetFontUnderline() const { return LoadFont().Underline; }
bool TCustomXLSItem::GetFontStrikeOut() const { return LoadFont().StrikeOut; }
std::uint8_t TCustomXLSItem::GetFontUnderlineKind() const { return LoadFont().UnderlineKind; }
std::uint8_t TCustomXLSItem::GetFontScript() const { return LoadFont().Script; }
std::uint8_t TCustomXLSItem::GetFontColorIndex() const { return LoadFont().Color; }
std::uint16_t TCustomXLSItem::GetFontSize() const { return LoadFont().Size; }
std::u16string TCustomXLSItem::GetFontName() const { return FontImageName(LoadFont()); }

// ---- TItemList -----------------------------------------------------------------

namespace {

// The library's item hash table over a collection's keys.
class THashedItemIndex : public TItemIndex {
public:
    explicit THashedItemIndex(THashTable::KeyGetter key) : table_(kItemsHashSize, std::move(key)) {}
    int Find(std::string_view key) override {
        const Entry e = table_.Find(key);
        return table_.Found() ? static_cast<int>(e) : -1;
    }
    void Added(int index, const TCustomXLSItem&) override { table_.AddEntry(static_cast<Entry>(index)); }
    // Closes the gap that the list is about to close: when item 2 of 0..4 leaves, entries 3 and 4
    // become 2 and 3. Every bucket is walked, so the cost grows with the whole table and not with
    // one bucket.
    void Removing(int index, const TCustomXLSItem&) override {
        table_.RemoveEntry(static_cast<Entry>(index));  // asks the key while the item is still listed
        for (auto& bucket : table_.Buckets()) {
            if (!bucket) continue;
            for (Entry& e : *bucket)
                if (e > static_cast<Entry>(index)) --e;
        }
    }
    // The item already answers with its new key, so the old entry has to be looked for under
    // oldKey; AddEntry then files the same index under the new one.
    void Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem&) override {
        table_.RemoveFromBucket(oldKey, static_cast<Entry>(index));
        table_.AddEntry(static_cast<Entry>(index));
    }
    void Clear() override { table_.ClearBuckets(); }

private:
    using Entry = THashTable::Entry;
    // The using declarations make these members of the base reachable from the enclosing class.
    struct Table : THashTable {
        using THashTable::Buckets;
        using THashTable::RemoveFromBucket;
        using THashTable::THashTable;
    };
    Table table_;
};

}  // namespace

int TItemList::Add(ItemPtr&& item) {
    // A list on huge pages grows four times over: each step copies the list
    // into fresh memory, and capacity never touched costs nothing.
    if (items_.size() == items_.capacity() && items_.capacity() * sizeof(ItemPtr) >= kHugeChunkBytes)
        items_.reserve(items_.capacity() * 4);
    items_.push_back(std::move(item));  // on failure `item` still holds it
    const int index = Count() - 1;
    // Comes after push_back because the hash index gets the key by reading the list at this
    // position.
    index_->Added(index, *items_.back());
    return index;
}

// The index is told before the erase, since it may need the item's key and still counts in the old
// positions. The returned pointer keeps the item alive so that the caller can detach it.
TItemList::ItemPtr TItemList::RemoveAt(int index) {
    Get(index);  // index check
    index_->Removing(index, *items_[static_cast<std::size_t>(index)]);
    ItemPtr removed = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    return removed;
}

// ---- TCustomXLSItems ----------------------------------------------------------

TCustomXLSItems::TCustomXLSItems(TSheet* sheet, TFormattingContext& context, std::unique_ptr<TItemIndex> index)
    : sheet_(sheet),
      context_(&context),
      list_(index ? std::move(index)
                  : std::make_unique<THashedItemIndex>(
                        [this](THashTable::Entry e) { return GetItemKey(*list_[static_cast<int>(e)]); })) {}

// Items are detached and not just released, because a pointer obtained from TItemRef::Lock can
// outlive the collection and must then find no owner.
TCustomXLSItems::~TCustomXLSItems() {
    list_.ReleaseAll([](TCustomXLSItem& item) { Detach(item); });
    ReleasePending();
}

void TCustomXLSItems::ThrowItemIndex(int index) {
    throw plat::ERangeError("List index (" + std::to_string(index) + ") out of bounds");
}

TItemRef<TCustomXLSItem> TCustomXLSItems::GetItem(int index) const {
    CheckItemIndex(index);
    return TItemRef<TCustomXLSItem>(list_.Get(index));
}

// While suspended, a pending item keeps its changed look but is not listed, so the next lookup of
// an empty position can still free it. The stored_ flag is set only after Add succeeds; if the
// list cannot grow, the item remains pending.
void TCustomXLSItems::ItemChanged(TCustomXLSItem& item) {
    if (suspended_) return;
    if (item.stored_) return;
    list_.Add(std::move(PendingItem(item)));  // takes it from pending_ only once it is listed
    item.stored_ = true;
}

// Returns a reference so that the caller can move the item out. Only the current pending item of
// this collection passes.
TCustomXLSItems::ItemPtr& TCustomXLSItems::PendingItem(TCustomXLSItem& item) {
    if (item.owner_ != this || pending_.get() != &item) throw EStaleXLSItem();
    return pending_;
}

// Compares keys, not objects: a pending item gets the index of a stored item with an equal key, if
// there is one.
int TCustomXLSItems::IndexOfItem(const TCustomXLSItem& item) { return list_.IndexOfKey(GetItemKey(item)); }

void TCustomXLSItems::RemoveStored(std::string_view key) {
    if (ItemPtr removed = list_.RemoveKey(key)) Detach(*removed);
}

// Detaching comes first, so an item kept alive by a Pin or a locked pointer already counts as
// freed.
void TCustomXLSItems::ReleasePending() {
    if (pending_) {
        Detach(*pending_);
        pending_.reset();
    }
}

}  // namespace xls

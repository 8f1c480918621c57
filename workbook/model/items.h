// The formatting base shared by cells, rows and columns, and the collections
// that keep them.
//
// An item refers to its look by the index of a cell-format image in the
// workbook's XF table and changes it through 26 virtual setters. A collection
// keeps its stored items in a list found by position through an index: the
// library's item hash table, or one the collection brings (the cells do). Looking up a
// position that has no stored item yields a *pending* item: it joins the list
// only when something is set on it that differs from the default, and the
// next lookup of another empty position frees it.
//
// Lookups hand out TItemRef handles, never raw pointers: using a handle whose
// item has been freed (a pending item replaced by a later lookup, a deleted
// item, or an item of a destroyed collection) raises EStaleXLSItem instead of
// touching freed memory, and a freed item can never be stored by mistake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"
#include "workbook/common/block_pool.h"
#include "workbook/common/lists.h"
#include "workbook/model/cell_texts.h"
#include "workbook/model/fonts_formats.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/palette.h"

namespace xls {

class TSheet;
class TCustomXLSItems;

// What a workbook shares with all its sheets and items: the font and XF
// tables, the number formats, the texts of compact text cells, and where a
// read stands.
struct TFormattingContext {
    TVirtualFontTable Fonts;
    TVirtualXFTable XFs;
    TFormatStrings Formats;
    TCellTexts Texts;
    std::uint8_t LoadState = 0;  // 0 new workbook, 1 being read, 2 read
};

// Raised when an item is used after its collection freed it.
class EStaleXLSItem : public plat::Exception {
public:
    EStaleXLSItem()
        : plat::Exception("The cell, row, column or comment is no longer part of its sheet: it was freed by a "
                          "later lookup, deleted, or its sheet was freed.") {}
};

// A handle to an item of a collection. It holds the item's memory (through
// the weak count of the item's shared block, so a handle never dangles) and
// tells a freed item by the block's use count and the item's Detached flag.
// Handing out and dropping a handle touches only the weak count, and using a
// stored item through it takes no lock: reading a cell costs little more
// than the lookup itself.
template <class T>
class TItemRef {
public:
    TItemRef() = default;
    template <class U>
    explicit TItemRef(const std::shared_ptr<U>& item) : life_(item), item_(static_cast<T*>(item.get())) {}
    template <class U>
    explicit TItemRef(const std::weak_ptr<U>& item) : TItemRef(item.lock()) {}
    template <class U>
    TItemRef(const TItemRef<U>& other) : life_(other.life_), item_(other.item_) {}

    // Keeps the item for the rest of the expression: ref->SetX(...). A stored
    // item is freed only by an explicit delete, move or clear of its
    // collection, never by a lookup, so it needs no hold; a pending item is
    // freed by the next lookup of an empty position, so it is held.
    class Pin {
    public:
        Pin(T* p, std::shared_ptr<void> hold) : p_(p), hold_(std::move(hold)) {}
        T* operator->() const { return p_; }

    private:
        T* p_;
        std::shared_ptr<void> hold_;
    };

    Pin operator->() const {
        if (Expired()) throw EStaleXLSItem();
        return item_->Stored() ? Pin(item_, nullptr) : Pin(item_, life_.lock());
    }
    // The item, or EStaleXLSItem when it has been freed.
    std::shared_ptr<T> Lock() const {
        std::shared_ptr<void> held = life_.lock();
        if (!held || item_->Detached()) throw EStaleXLSItem();
        return std::shared_ptr<T>(std::move(held), item_);
    }
    // The use count tells a destroyed item without touching it.
    bool Expired() const { return life_.expired() || item_->Detached(); }
    std::weak_ptr<T> Weak() const { return Expired() ? std::weak_ptr<T>() : std::weak_ptr<T>(Lock()); }
    bool operator==(const TItemRef& other) const {
        return item_ == other.item_ && !life_.owner_before(other.life_) && !other.life_.owner_before(life_);
    }

private:
    template <class>
    friend class TItemRef;

    std::weak_ptr<void> life_;
    T* item_ = nullptr;
};

class TCustomXLSItem {
public:
    TCustomXLSItem(TCustomXLSItems& owner, TFormattingContext& context);
    virtual ~TCustomXLSItem() = default;
    TCustomXLSItem(const TCustomXLSItem&) = delete;
    TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

    bool Stored() const { return stored_; }
    // True once the collection has let the item go; every use then raises.
    bool Detached() const { return owner_ == nullptr; }
    int XFIndex() const { return xfIndex_; }
    // The owner's; EStaleXLSItem once the item is freed.
    TFormattingContext& Context() const;
    TCustomXLSItems& Owner() const;

    // The 26 setters. Each stores a pending item unless the value is the
    // property's default (border and font setters and the number format always
    // store).
    virtual void SetBackgroundColorIndex(std::uint8_t index);
    virtual void SetPatternColorIndex(std::uint8_t index);
    virtual void SetBackgroundColor(TColor color);
    virtual void SetPatternColor(TColor color);
    virtual void SetFillPattern(std::uint8_t pattern);
    virtual void SetHAlignment(std::uint8_t align);
    virtual void SetVAlignment(std::uint8_t align);
    virtual void SetMerged(bool merged);
    virtual void SetWrapText(bool wrap);
    virtual void SetRotation(std::uint8_t rotation);
    virtual void SetIndent(std::uint8_t indent);  // above 15 stored as 15
    virtual void SetLocked(bool locked);
    // side: 0 left, 1 right, 2 top, 3 bottom, 4 all four; another side changes
    // nothing but still stores the item.
    virtual void SetBorderColorIndex(std::uint8_t side, std::uint8_t index);
    virtual void SetBorderColor(std::uint8_t side, TColor color);
    virtual void SetBorderStyle(std::uint8_t side, std::uint8_t style);
    virtual void SetNumberFormatIndex(int index);  // list index, kept in 16 bits
    virtual void SetFontBold(bool value);
    virtual void SetFontItalic(bool value);
    virtual void SetFontUnderline(bool value);
    virtual void SetFontStrikeOut(bool value);
    virtual void SetFontUnderlineKind(std::uint8_t kind);
    virtual void SetFontScript(std::uint8_t script);
    virtual void SetFontName(std::u16string_view name);
    virtual void SetFontColorIndex(std::uint8_t index);
    virtual void SetFontColor(TColor color);
    virtual void SetFontSize(std::uint16_t points);

    // Sets XFIndex directly; a different index tells the owner.
    void SetXFKey(int index);
    // Changes the font of the item's XF image; stores the item unless 0.
    void SetFontIndex(int index);

    // Getters read the images through the tables' current images.
    int GetNumberFormatIndex() const;
    int GetFontIndex() const;
    std::uint8_t GetBackgroundColorIndex() const;
    std::uint8_t GetPatternColorIndex() const;
    std::uint8_t GetFillPattern() const;
    std::uint8_t GetHAlignment() const;
    std::uint8_t GetVAlignment() const;
    bool GetWrapText() const;
    std::uint8_t GetRotation() const;
    std::uint8_t GetIndent() const;
    std::uint8_t GetBorderColorIndex(std::uint8_t side) const;  // 58 outside 0..3
    std::uint8_t GetBorderStyle(std::uint8_t side) const;       // 0 outside 0..3
    bool GetFontBold() const;
    bool GetFontItalic() const;
    bool GetFontUnderline() const;
    bool GetFontStrikeOut() const;
    std::uint8_t GetFontUnderlineKind() const;
    std::uint8_t GetFontScript() const;
    std::uint8_t GetFontColorIndex() const;
    std::uint16_t GetFontSize() const;
    std::u16string GetFontName() const;

protected:
    // Load the XF image, compare, set, store; the owner is told unless the new
    // value is `storesUnless`.
    template <class Field, class Value>
    void SetXFField(Field TXFImage::*field, Value value, Value storesUnless);
    // The font setters' pattern: load, compare, set, store, always tell.
    template <class Change>
    void ChangeFont(Change change);
    TXFImage& LoadXF() const;
    TFontImage& LoadFont() const;
    void Changed();

private:
    friend class TCustomXLSItems;
    TCustomXLSItems* owner_;  // its context is the item's: a sheet has very many items
    int xfIndex_;
    bool stored_ = false;
};

// How a collection finds its stored items by key. Entries are list indexes;
// the list tells the index of every change so the two stay in step.
class TItemIndex {
public:
    virtual ~TItemIndex() = default;
    // The list index of a stored item with the key, -1 when none.
    virtual int Find(std::string_view key) = 0;
    // The item was appended at `index`.
    virtual void Added(int index, const TCustomXLSItem& item) = 0;
    // The item at `index` (still listed) is about to leave; the indexes after
    // it go down by one.
    virtual void Removing(int index, const TCustomXLSItem& item) = 0;
    // The item at `index` changed its key from `oldKey`.
    virtual void Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem& item) = 0;
    virtual void Clear() = 0;
};

// The stored items of a collection in the order they were stored, found
// through an index.
class TItemList {
public:
    using ItemPtr = std::shared_ptr<TCustomXLSItem>;

    explicit TItemList(std::unique_ptr<TItemIndex> index) : index_(std::move(index)) {}

    int Count() const { return static_cast<int>(items_.size()); }
    // The list index error outside the list.
    const ItemPtr& Get(int index) const {
        plat::CheckListIndex(index, Count());
        return items_[static_cast<std::size_t>(index)];
    }
    // No index check: for callers that know the index is inside the list.
    const ItemPtr& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
    // Takes the item; `item` keeps it when the list cannot grow.
    int Add(ItemPtr&& item);
    int IndexOfKey(std::string_view key) const { return index_->Find(key); }
    const ItemPtr* FindItem(std::string_view key) const {
        const int i = IndexOfKey(key);
        return i < 0 ? nullptr : &items_[static_cast<std::size_t>(i)];
    }
    // Removes the item at `index` and returns it.
    ItemPtr RemoveAt(int index);
    // Removes the item with the key (nothing when none) and returns it.
    ItemPtr RemoveKey(std::string_view key) {
        const int i = IndexOfKey(key);
        return i < 0 ? ItemPtr() : RemoveAt(i);
    }
    // The item at `index` changed its key from `oldKey`.
    void Rekey(int index, std::string_view oldKey) {
        index_->Rekeyed(index, oldKey, *Get(index));
    }
    TItemIndex& Index() const { return *index_; }
    // Empties the list, calling `release` on each item just before letting
    // it go: one pass over a big sheet's items instead of two.
    template <class Release>
    void ReleaseAll(Release release) {
        for (ItemPtr& item : items_) {
            release(*item);
            item.reset();
        }
        items_.clear();
        index_->Clear();
    }

private:
    THugeVector<ItemPtr> items_;  // a big sheet's list is megabytes
    std::unique_ptr<TItemIndex> index_;
};

class TCustomXLSItems {
public:
    using ItemPtr = std::shared_ptr<TCustomXLSItem>;

    // Stored items are found through the collection's keys in a hash table of
    // the library's item size, unless the collection brings an index of its own.
    TCustomXLSItems(TSheet* sheet, TFormattingContext& context, std::unique_ptr<TItemIndex> index = nullptr);
    // Frees the stored items and the pending item; handles to them go stale.
    virtual ~TCustomXLSItems();
    TCustomXLSItems(const TCustomXLSItems&) = delete;
    TCustomXLSItems& operator=(const TCustomXLSItems&) = delete;

    int Count() const { return list_.Count(); }
    // The stored item at a list index; ERangeError "List index (i) out of
    // bounds" outside 0..Count-1.
    TItemRef<TCustomXLSItem> GetItem(int index) const;

    // Stores a pending item: appends it to the list under its key. Raises
    // EStaleXLSItem for an item this collection no longer holds.
    virtual void ItemChanged(TCustomXLSItem& item);
    virtual std::string GetItemKey(const TCustomXLSItem& item) const = 0;
    // List index of the stored item with the same key, -1 when none.
    virtual int IndexOfItem(const TCustomXLSItem& item);

    bool Suspended() const { return suspended_; }
    void SetSuspended(bool value) { suspended_ = value; }
    TFormattingContext& Context() const { return *context_; }
    TSheet* Sheet() const { return sheet_; }
    // The pending item, if any.
    bool HasPending() const { return pending_ != nullptr; }

protected:
    // ERangeError "List index (i) out of bounds" outside 0..Count-1.
    void CheckItemIndex(int index) const {
        if (index < 0 || index >= Count()) ThrowItemIndex(index);
    }
    [[noreturn]] static void ThrowItemIndex(int index);
    // The stored item of the key, or a new pending item from `make` (the
    // previous pending item is freed first).
    template <class T, class Make>
    TItemRef<T> FindOrMakePending(std::string_view key, Make make) {
        if (const ItemPtr* stored = list_.FindItem(key)) return TItemRef<T>(*stored);
        ReleasePending();
        std::shared_ptr<T> item = make();
        TItemRef<T> ref(item);
        pending_ = std::move(item);
        return ref;
    }
    // The same with the list index of the stored item already looked up (-1
    // when none).
    template <class T, class Make>
    TItemRef<T> FoundOrMakePending(int index, Make make) {
        if (index >= 0) return TItemRef<T>(list_[index]);
        ReleasePending();
        std::shared_ptr<T> item = make();
        TItemRef<T> ref(item);
        pending_ = std::move(item);
        return ref;
    }
    template <class T>
    TItemRef<T> StoredRef(std::string_view key) {
        const ItemPtr* stored = list_.FindItem(key);
        return stored ? TItemRef<T>(*stored) : TItemRef<T>();
    }
    // Removes and frees the stored item of the key (nothing when none).
    void RemoveStored(std::string_view key);
    void ReleasePending();
    TItemList& List() { return list_; }
    const TItemList& List() const { return list_; }

    // For collections that keep their stored items themselves (the cells):
    // the pending item, checked to be `item` (EStaleXLSItem otherwise), to be
    // taken over and then marked with MarkStored.
    ItemPtr& PendingItem(TCustomXLSItem& item);
    static void MarkStored(TCustomXLSItem& item) { item.stored_ = true; }
    // A stored item built by the collection itself, with the look it had.
    static void Adopt(TCustomXLSItem& item, int xfIndex) {
        item.xfIndex_ = xfIndex;
        item.stored_ = true;
    }
    static void Detach(TCustomXLSItem& item) {
        item.owner_ = nullptr;
        item.stored_ = false;
    }

private:
    TSheet* sheet_;
    TFormattingContext* context_;
    ItemPtr pending_;
    TItemList list_;
    bool suspended_ = false;
};

}  // namespace xls

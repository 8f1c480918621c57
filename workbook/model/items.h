// The formatting base shared by cells, rows and columns, and the collections
// that keep them.
//
// An item refers to its look by the index of a cell-format image in the
// workbook's XF table and changes it through 26 virtual setters. A collection
// keeps its stored items in a hashed list keyed by position. Looking up a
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

#include "platform/base/exceptions.h"
#include "workbook/common/lists.h"
#include "workbook/model/fonts_formats.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/palette.h"

namespace xls {

class TSheet;
class TCustomXLSItems;

// What a workbook shares with all its sheets and items: the font and XF
// tables, the number formats, and where a read stands.
struct TFormattingContext {
    TVirtualFontTable Fonts;
    TVirtualXFTable XFs;
    TFormatStrings Formats;
    std::uint8_t LoadState = 0;  // 0 new workbook, 1 being read, 2 read
};

// Raised when an item is used after its collection freed it.
class EStaleXLSItem : public plat::Exception {
public:
    EStaleXLSItem()
        : plat::Exception("The cell, row, column or comment is no longer part of its sheet: it was freed by a "
                          "later lookup, deleted, or its sheet was freed.") {}
};

// A handle to an item of a collection.
template <class T>
class TItemRef {
public:
    TItemRef() = default;
    explicit TItemRef(std::weak_ptr<T> item) : item_(std::move(item)) {}
    template <class U>
    TItemRef(const TItemRef<U>& other) : item_(other.Weak()) {}

    // Keeps the item alive for the rest of the expression: ref->SetX(...).
    class Pin {
    public:
        explicit Pin(std::shared_ptr<T> p) : p_(std::move(p)) {}
        T* operator->() const { return p_.get(); }

    private:
        std::shared_ptr<T> p_;
    };

    Pin operator->() const { return Pin(Lock()); }
    // The item, or EStaleXLSItem when it has been freed.
    std::shared_ptr<T> Lock() const {
        std::shared_ptr<T> p = item_.lock();
        if (!p || p->Detached()) throw EStaleXLSItem();
        return p;
    }
    bool Expired() const {
        std::shared_ptr<T> p = item_.lock();
        return !p || p->Detached();
    }
    std::weak_ptr<T> Weak() const { return item_; }
    bool operator==(const TItemRef& other) const { return !item_.owner_before(other.item_) && !other.item_.owner_before(item_); }

private:
    std::weak_ptr<T> item_;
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
    TFormattingContext& Context() const { return *context_; }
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
    bool stored_ = false;
    TCustomXLSItems* owner_;
    TFormattingContext* context_;
    int xfIndex_;
};

class TCustomXLSItems {
public:
    using ItemPtr = std::shared_ptr<TCustomXLSItem>;

    TCustomXLSItems(TSheet* sheet, TFormattingContext& context);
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
    // The stored item of the key, or a new pending item from `make` (the
    // previous pending item is freed first).
    template <class T, class Make>
    TItemRef<T> FindOrMakePending(std::string_view key, Make make) {
        if (const ItemPtr* stored = list_.FindItem(key)) return TItemRef<T>(std::static_pointer_cast<T>(*stored));
        ReleasePending();
        std::shared_ptr<T> item = make();
        pending_ = item;
        return TItemRef<T>(item);
    }
    template <class T>
    TItemRef<T> StoredRef(std::string_view key) {
        const ItemPtr* stored = list_.FindItem(key);
        return stored ? TItemRef<T>(std::static_pointer_cast<T>(*stored)) : TItemRef<T>();
    }
    // Removes and frees the stored item of the key (nothing when none).
    void RemoveStored(std::string_view key);
    void ReleasePending();
    THashedList<ItemPtr>& List() { return list_; }
    const THashedList<ItemPtr>& List() const { return list_; }

private:
    static void Detach(TCustomXLSItem& item) {
        item.owner_ = nullptr;
        item.stored_ = false;
    }
    TSheet* sheet_;
    TFormattingContext* context_;
    ItemPtr pending_;
    THashedList<ItemPtr> list_;
    bool suspended_ = false;
};

}  // namespace xls

// Containers of the workbook library: a list of 8-bit strings, stacks, the
// CRC-32 used as hash function, hash tables whose buckets hold entries found
// through a key callback, the hashed item list, the hashed string list and
// the deduplicating table of byte images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"

namespace xls {

// The published CRC-32 step (reflected polynomial 0xEDB88320) with no
// inversion before or after: the caller chooses the start value.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);
inline std::uint32_t Crc32Update(std::uint32_t crc, std::string_view data) {
    return Crc32Update(crc, data.data(), data.size());
}

// Start value of the library's key hash.
inline constexpr std::uint32_t kHashStart = 0x0FFFFFFF;

// Bucket counts of the library's tables.
inline constexpr std::uint32_t kItemsHashSize = 131071;    // cells, rows, columns of a sheet
inline constexpr std::uint32_t kImagesHashSize = 16383;    // font and cell-format images
inline constexpr std::uint32_t kCommentsHashSize = 16383;  // comments of a sheet
inline constexpr std::uint32_t kSharedStringsHashSize = 4095;
inline constexpr std::uint32_t kFunctionNamesHashSize = 7;

// ---- Plain lists -------------------------------------------------------------

class TAnsiStringList {
public:
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    // A copy of the string; the list index error outside the list.
    std::string Get(int index) const;
    const std::string& At(int index) const;
    // Appends; returns the new count (not the index of the new string).
    int Add(std::string s);
    // An index outside the list does nothing.
    void Delete(int index);
    int IndexOf(std::string_view s) const;  // byte for byte; -1 when none
    // Locale-like, case-sensitive order of the texts in the library code page:
    // letters compare regardless of case first, then lower case before upper
    // case, then byte for byte.
    void Sort();

private:
    std::vector<std::string> items_;
};

// A list with push, pop and peek through virtual steps; pop and peek of an
// empty list raise the list index error. Items are held, not owned: a stack of
// pointers does not free them.
template <class T>
class TOrderedList {
public:
    virtual ~TOrderedList() = default;
    void PushEntry(T item) { DoPush(std::move(item)); }
    T PopEntry() { return DoPop(); }
    T PeekEntry() { return DoPeek(); }
    int EntryCount() const { return static_cast<int>(Items.size()); }

protected:
    virtual void DoPush(T item) = 0;
    virtual T DoPop() {
        T item = DoPeek();
        Items.pop_back();
        return item;
    }
    virtual T DoPeek() {
        if (Items.empty()) throw plat::EListError::IndexOutOfBounds(-1);
        return Items.back();
    }
    std::vector<T> Items;
};

template <class T>
class TStack : public TOrderedList<T> {
protected:
    void DoPush(T item) override { this->Items.push_back(std::move(item)); }
};

class TStringStack : public TAnsiStringList {
public:
    void Push(std::string s) { Add(std::move(s)); }
    // The last string, removed; the list index error when empty.
    std::string Pop();
};

// ---- Hash tables ---------------------------------------------------------------

// Buckets of entries (item indexes or other pointer-sized values); an entry's
// key comes from the key getter, or is empty when there is none.
class TCustomHashTable {
public:
    using Entry = std::size_t;
    using KeyGetter = std::function<std::string(Entry)>;

    // A size of 0 raises plat::Exception "Bad hash table size !".
    explicit TCustomHashTable(std::uint32_t size, KeyGetter keyGetter = nullptr);
    virtual ~TCustomHashTable() = default;
    TCustomHashTable(const TCustomHashTable&) = delete;
    TCustomHashTable& operator=(const TCustomHashTable&) = delete;

    // The first entry of the key's bucket whose key equals `key`; Found()
    // tells whether there was one (0 is a valid entry).
    virtual Entry Find(std::string_view key);
    virtual std::string GetKey(Entry entry) const;
    virtual void AddEntry(Entry entry);
    // Removes the first occurrence of the entry from its key's bucket.
    virtual void RemoveEntry(Entry entry);

    bool Found() const { return found_; }
    std::uint32_t Size() const { return size_; }
    std::uint32_t HashOf(std::string_view key) const { return Crc32Update(kHashStart, key) % size_; }
    void ClearBuckets();

protected:
    // Whether the entry's key equals `key`; tables that can compare without
    // building the key override it.
    virtual bool EntryHasKey(Entry entry, std::string_view key) const { return GetKey(entry) == key; }
    std::vector<Entry>* BucketOf(std::string_view key) {
        return buckets_.empty() ? nullptr : buckets_[BucketIndex(key)].get();
    }
    void RemoveFromBucket(std::string_view key, Entry entry);
    // Every existing bucket, for index fix-ups.
    std::vector<std::unique_ptr<std::vector<Entry>>>& Buckets() { return buckets_; }

private:
    // The table starts with few buckets and grows up to `size` as entries
    // come: a workbook or sheet that holds little then costs little, where
    // a table of its full size would be megabytes to clear.
    static constexpr std::size_t kFirstBuckets = 61;
    std::size_t BucketIndex(std::string_view key) const {
        return Crc32Update(kHashStart, key) % buckets_.size();
    }
    void Rehash(std::size_t buckets);

    std::vector<std::unique_ptr<std::vector<Entry>>> buckets_;
    std::size_t count_ = 0;  // entries in the buckets
    std::uint32_t size_;
    bool found_ = false;
    KeyGetter keyGetter_;
};

class THashTable : public TCustomHashTable {
public:
    using TCustomHashTable::TCustomHashTable;
};

// An ordered list of items whose buckets hold item indexes. The items are held
// by value: a list of raw pointers does not own what they point to, a list of
// owning pointers does.
template <class Item>
class THashedList : public THashTable {
public:
    using ItemKeyGetter = std::function<std::string(const Item&)>;

    THashedList(std::uint32_t size, ItemKeyGetter itemKey) : THashTable(size), itemKey_(std::move(itemKey)) {}

    int Count() const { return static_cast<int>(items_.size()); }
    // The list index error outside the list.
    const Item& Get(int index) const {
        plat::CheckListIndex(index, Count());
        return items_[static_cast<std::size_t>(index)];
    }
    // Appends the item and hashes its index; returns the index.
    int Add(Item item) {
        items_.push_back(std::move(item));
        const Entry index = items_.size() - 1;
        THashTable::AddEntry(index);
        return static_cast<int>(index);
    }
    int IndexOfKey(std::string_view key) {
        const Entry e = Find(key);
        return Found() ? static_cast<int>(e) : -1;
    }
    // The item of that key, or nullptr.
    const Item* FindItem(std::string_view key) {
        const int i = IndexOfKey(key);
        return i < 0 ? nullptr : &items_[static_cast<std::size_t>(i)];
    }
    // Removes the item with the key (nothing when none) and shifts the indexes
    // of the items after it, in every bucket. Returns the removed item.
    Item RemoveKey(std::string_view key) {
        const int index = IndexOfKey(key);
        if (index < 0) return Item{};
        RemoveEntry(static_cast<Entry>(index));  // asks the key while the item is still listed
        Item removed = std::move(items_[static_cast<std::size_t>(index)]);
        items_.erase(items_.begin() + index);
        for (auto& bucket : Buckets()) {
            if (!bucket) continue;
            for (Entry& e : *bucket)
                if (e > static_cast<Entry>(index)) --e;
        }
        return removed;
    }
    // The item at `index` changed its key from `oldKey`: moves the index to
    // the bucket of the current key.
    void Rekey(int index, std::string_view oldKey) {
        Get(index);  // index check
        RemoveFromBucket(oldKey, static_cast<Entry>(index));
        THashTable::AddEntry(static_cast<Entry>(index));
    }
    std::string GetKey(Entry index) const override { return itemKey_(items_[index]); }
    void Clear() {
        ClearBuckets();
        items_.clear();
    }

private:
    std::vector<Item> items_;
    ItemKeyGetter itemKey_;
};

// A list of 8-bit strings with a hash of their indexes; duplicates allowed.
class THashedStringList {
public:
    explicit THashedStringList(std::uint32_t size);
    void Clear();
    void Add(std::string s);
    int IndexOf(std::string_view s);  // the first one added; -1 when none
    int Count() const { return strings_.Count(); }
    std::string Get(int index) const { return strings_.Get(index); }
    const std::string& At(int index) const { return strings_.At(index); }

private:
    class Table : public THashTable {
    public:
        Table(std::uint32_t size, const TAnsiStringList& strings) : THashTable(size), strings_(strings) {}
        std::string GetKey(Entry entry) const override { return strings_.Get(static_cast<int>(entry)); }

    protected:
        bool EntryHasKey(Entry entry, std::string_view key) const override {
            return strings_.At(static_cast<int>(entry)) == key;
        }

    private:
        const TAnsiStringList& strings_;
    };
    TAnsiStringList strings_;
    Table table_;
};

// Deduplicating table of byte images (fonts and cell formats). The index of an
// image is its identity: images are never removed one by one.
class TVirtualDataTable {
public:
    TVirtualDataTable() : list_(kImagesHashSize) {}
    void Clear() { list_.Clear(); }
    int Count() const { return list_.Count(); }
    const std::string& Get(int index) const { return list_.At(index); }
    int IndexOf(std::string_view image) { return list_.IndexOf(image); }
    // Appends without looking for an equal image.
    int Add(std::string image) {
        list_.Add(std::move(image));
        return list_.Count() - 1;
    }
    int FindOrAdd(std::string_view image) {
        const int i = IndexOf(image);
        return i >= 0 ? i : Add(std::string(image));
    }
    // An unchanged image keeps its index; a changed one is found or appended.
    int ResolveChange(std::string_view loaded, std::string_view current) {
        return current != loaded ? FindOrAdd(current) : IndexOf(loaded);
    }

private:
    THashedStringList list_;
};

}  // namespace xls

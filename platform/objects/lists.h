// Containers of the class library: the pointer list TList, the string lists
// TStrings/TStringList (with the form files' "Strings" property) and the
// collections whose items the form files write as < item { ... } >.
#pragma once

#include "platform/objects/object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// An ordered list of untyped pointers; indexes are checked (EListError).
class TList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    void* Items(int index) const;
    void SetItems(int index, void* item);
    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    int Remove(void* item);
    int IndexOf(void* item) const;
    void Exchange(int a, int b);
    void Move(int from, int to);
    void Clear() { items_.clear(); }

private:
    void Check(int index, int limit) const;
    std::vector<void*> items_;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Strings with an object each. Every change goes through the virtual primitives,
// so a descendant that keeps its strings elsewhere (a list box) works alike.
class TStrings : public TPersistent {
    KV_OBJECT(TStrings, TPersistent)
public:
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int IndexOf(const std::string& s) const;  // case-insensitive
    virtual int Add(const std::string& s);

    std::string Strings(int index) const { return Get(index); }
    int AddObject(const std::string& s, TObject* object);
    void InsertObject(int index, const std::string& s, TObject* object);
    void AddStrings(const TStrings& other);
    int IndexOfObject(const TObject* object) const;
    void Exchange(int a, int b);
    void Move(int from, int to);

    // Lines joined with CR LF (a final one too); setting splits at CR LF, LF or CR.
    std::string GetText() const;
    virtual void SetText(const std::string& text);
    std::string GetCommaText() const;
    void SetCommaText(const std::string& text);
    // name=value lines
    std::string Values(const std::string& name) const;
    int IndexOfName(const std::string& name) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

protected:
    virtual void SetUpdateState(bool) {}

private:
    int updateCount_ = 0;
};

class TStringList : public TStrings {
    KV_OBJECT(TStringList, TStrings)
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    int IndexOf(const std::string& s) const override;
    int Add(const std::string& s) override;

    bool GetSorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates GetDuplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }
    bool GetCaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    void Sort();
    // In a sorted list: the index of s, or where it would go (returns false then).
    bool Find(const std::string& s, int& index) const;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    virtual void Changed();
    virtual void Changing();

private:
    int Compare(const std::string& a, const std::string& b) const;
    void Check(int index, int limit) const;
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

class TCollection;

class TCollectionItem : public TPersistent {
    KV_OBJECT(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection) : collection_(collection) {}
    TCollection* Collection() const { return collection_; }
    int Index() const;
    TPersistent* GetOwner() const override;

protected:
    void Changed(bool allItems);

private:
    TCollection* collection_;
};

// Items of one class, made by the factory given at construction.
class TCollection : public TPersistent {
    KV_OBJECT(TCollection, TPersistent)
public:
    using ItemFactory = std::function<std::unique_ptr<TCollectionItem>(TCollection*)>;
    TCollection(TPersistent* owner, ItemFactory factory) : owner_(owner), factory_(std::move(factory)) {}
    template <class Item> static ItemFactory FactoryOf() {
        return [](TCollection* c) -> std::unique_ptr<TCollectionItem> { return std::make_unique<Item>(c); };
    }

    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TCollectionItem* item) const;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override { return owner_; }

protected:
    // A change of one item (null: of the whole collection), outside updates.
    virtual void Update(TCollectionItem*) {}

private:
    friend class TCollectionItem;
    void Changed(TCollectionItem* item);
    TPersistent* owner_;
    ItemFactory factory_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int updateCount_ = 0;
};

}  // namespace ui

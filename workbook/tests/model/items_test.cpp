/*
 * Exercises how formatted items move from a pending state into their collection, and how equal
 * looks come to share one image. A lookup that misses hands out a pending item, and a setter given
 * a non-default value stores it unless the collection is suspended. Later lookups, deletion or
 * destruction of the collection then decide whether a reference is still usable or raises. The
 * context holds the font and image tables, so the counts a test expects depend on the setters it
 * has already called.
 */
#include "platform/base/exceptions.h"
#include "workbook/model/items.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using kvtest::XlsTest;
// A minimal collection keyed by one 16-bit position, as rows and columns are.
class Item : public TCustomXLSItem {
public:
    Item(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t pos)
        : TCustomXLSItem(owner, context), Pos(pos) {}
    // GetItemKey computes the key from this value, so it must stay equal to the position passed to
    // Lookup.
    std::uint16_t Pos;
};

// Supplies the keys and typed access. GetItemKey and Key must build the same two bytes, because
// Lookup, Find and Delete search with Key while the base class asks GetItemKey about an item.
class Items : public TCustomXLSItems {
public:
    explicit Items(TFormattingContext& context) : TCustomXLSItems(nullptr, context) {}
    std::string GetItemKey(const TCustomXLSItem& item) const override {
        // The low byte comes first: position 258 (0x0102) gives the bytes 02 01. The cast holds
        // because Lookup creates nothing but Item objects here.
        const auto pos = static_cast<const Item&>(item).Pos;
        return std::string{static_cast<char>(pos & 0xFF), static_cast<char>(pos >> 8)};
    }
    static std::string Key(std::uint16_t pos) {
        return std::string{static_cast<char>(pos & 0xFF), static_cast<char>(pos >> 8)};
    }
    // Returns the stored item if there is one, otherwise a pending one. A miss also frees the
    // pending item of the previous miss, so two pending items cannot be used side by side.
    TItemRef<Item> Lookup(std::uint16_t pos) {
        return FindOrMakePending<Item>(Key(pos), [&] { return std::make_shared<Item>(*this, Context(), pos); });
    }
    // Unlike Lookup this creates nothing; for a position that is not stored the reference comes
    // back expired.
    TItemRef<Item> Find(std::uint16_t pos) { return StoredRef<Item>(Key(pos)); }
    void Delete(std::uint16_t pos) { RemoveStored(Key(pos)); }
};

class ItemsTest : public XlsTest {
protected:
    // Must be declared before items, which is constructed from it and has to be destroyed first.
    TFormattingContext context;
    Items items{context};
};

// A setter, its argument and whether that argument stores a pending item.
struct SetterCase {
    const char* name;
    std::function<void(Item&)> set;
    bool stores;
};

// Runs each setter on its own new item. Storing does not simply follow from the value differing
// from the default: a side that does not exist (7) and the default border colour 58 both store,
// while number format 0 and bold false do not.
TEST_F(ItemsTest, DefaultValuesLeaveAPendingItemPending) {
    const SetterCase cases[] = {
        {"fill 0", [](Item& i) { i.SetFillPattern(0); }, false},
        {"fill 1", [](Item& i) { i.SetFillPattern(1); }, true},
        {"valign 2", [](Item& i) { i.SetVAlignment(2); }, false},
        {"valign 0", [](Item& i) { i.SetVAlignment(0); }, true},
        {"locked", [](Item& i) { i.SetLocked(true); }, false},
        {"unlocked", [](Item& i) { i.SetLocked(false); }, true},
        {"background 58", [](Item& i) { i.SetBackgroundColorIndex(58); }, false},
        {"background 3", [](Item& i) { i.SetBackgroundColorIndex(3); }, true},
        {"pattern colour 57", [](Item& i) { i.SetPatternColorIndex(57); }, false},
        {"pattern colour red", [](Item& i) { i.SetPatternColor(0x0000FF); }, true},
        {"halign 0", [](Item& i) { i.SetHAlignment(0); }, false},
        {"halign 2", [](Item& i) { i.SetHAlignment(2); }, true},
        {"merged", [](Item& i) { i.SetMerged(true); }, true},
        {"wrap", [](Item& i) { i.SetWrapText(true); }, true},
        {"rotation", [](Item& i) { i.SetRotation(90); }, true},
        {"indent 0", [](Item& i) { i.SetIndent(0); }, false},
        {"indent 1", [](Item& i) { i.SetIndent(1); }, true},
        {"border style, no such side", [](Item& i) { i.SetBorderStyle(7, 1); }, true},
        {"border colour default", [](Item& i) { i.SetBorderColorIndex(0, 58); }, true},
        {"number format 0", [](Item& i) { i.SetNumberFormatIndex(0); }, false},  // no change at all
        {"number format 2", [](Item& i) { i.SetNumberFormatIndex(2); }, true},
        {"bold false", [](Item& i) { i.SetFontBold(false); }, false},  // no change at all
        {"bold", [](Item& i) { i.SetFontBold(true); }, true},
        {"italic", [](Item& i) { i.SetFontItalic(true); }, true},
        {"underline", [](Item& i) { i.SetFontUnderline(true); }, true},
        {"strike", [](Item& i) { i.SetFontStrikeOut(true); }, true},
        {"underline kind", [](Item& i) { i.SetFontUnderlineKind(2); }, true},
        {"script", [](Item& i) { i.SetFontScript(1); }, true},
        {"font name", [](Item& i) { i.SetFontName(u"Times"); }, true},
        {"font name same", [](Item& i) { i.SetFontName(u"Arial"); }, false},
        {"font size", [](Item& i) { i.SetFontSize(12); }, true},
        {"font colour", [](Item& i) { i.SetFontColorIndex(3); }, true},
    };
    // A separate position for each case keeps an item stored by one case from being found by the
    // next.
    std::uint16_t pos = 0;
    for (const SetterCase& c : cases) {
        ++pos;
        auto item = items.Lookup(pos);
        c.set(*item.Lock());
        EXPECT_EQ(item->Stored(), c.stores) << c.name;
        // The item's own flag and the collection's contents are checked separately, since they
        // have to agree.
        EXPECT_EQ(items.Find(pos).Expired(), !c.stores) << c.name;
    }
}

// Storing works in one direction: going back to the default look never removes a stored item, and
// a default value never stores a pending one.
TEST_F(ItemsTest, SettingADefaultOnAPendingItemChangesItsIndexButNotItsState) {
    auto item = items.Lookup(1);
    item->SetVAlignment(0);  // stores
    auto other = items.Lookup(2);
    other->SetFillPattern(1);
    other->SetFillPattern(0);  // back to default: index changes back, stays stored
    EXPECT_TRUE(other->Stored());
    // A pending item that took a look while the collection was suspended (as a new
    // cell takes the look of its row): a default value changes its index only.
    auto pending = items.Lookup(3);
    // Suspension lets the pattern change without storing the item. It is lifted before the second
    // setter, so that the default value alone is what keeps the item pending.
    items.SetSuspended(true);
    pending->SetFillPattern(1);
    items.SetSuspended(false);
    EXPECT_NE(pending->XFIndex(), 0);
    pending->SetFillPattern(0);
    EXPECT_FALSE(pending->Stored());
    EXPECT_EQ(pending->XFIndex(), 0);
    // Items 1 and 2 are stored; item 3 is not counted.
    EXPECT_EQ(items.Count(), 2);
}

TEST_F(ItemsTest, BordersAndIndent) {
    auto item = items.Lookup(5);
    item->SetBorderStyle(bsAll, 1);
    EXPECT_TRUE(item->Stored());
    for (std::uint8_t side = 0; side < 4; ++side) EXPECT_EQ(item->GetBorderStyle(side), 1);
    item->SetBorderColorIndex(bsAll, 1);
    for (std::uint8_t side = 0; side < 4; ++side) EXPECT_EQ(item->GetBorderColorIndex(side), 1);
    // Setting one side after bsAll leaves the other sides as they were.
    item->SetBorderStyle(bsTop, 2);
    EXPECT_EQ(item->GetBorderStyle(bsTop), 2);
    EXPECT_EQ(item->GetBorderStyle(bsLeft), 1);
    // Reading a side that does not exist gives style 0 and colour 58 instead of raising.
    EXPECT_EQ(item->GetBorderStyle(9), 0);
    EXPECT_EQ(item->GetBorderColorIndex(9), 58);
    // The indent is limited to 15, so 20 is cut down.
    item->SetIndent(20);
    EXPECT_EQ(item->GetIndent(), 15);
    // Colours keep red in the low byte and blue in the third, and are replaced by the index of the
    // nearest palette entry.
    item->SetBorderColor(bsRight, 0xFF0000);  // pure blue
    EXPECT_EQ(item->GetBorderColorIndex(bsRight), 5);
}

TEST_F(ItemsTest, FontSettersChangeTheFontOfTheImage) {
    auto item = items.Lookup(1);
    item->SetFontColor(0xFF0000);  // pure blue
    EXPECT_EQ(item->GetFontColorIndex(), 5);
    item->SetFontBold(true);
    item->SetFontName(u"Times New Roman");
    item->SetFontSize(14);
    EXPECT_TRUE(item->GetFontBold());
    EXPECT_EQ(item->GetFontName(), u"Times New Roman");
    EXPECT_EQ(item->GetFontSize(), 14);
    EXPECT_NE(item->GetFontIndex(), 0);
    EXPECT_FALSE(item->GetFontItalic());
    // Undoing every change returns to font 0 and the default image.
    item->SetFontColorIndex(57);
    item->SetFontBold(false);
    item->SetFontName(u"Arial");
    item->SetFontSize(10);
    EXPECT_EQ(item->GetFontIndex(), 0);
    EXPECT_EQ(item->XFIndex(), 0);
    EXPECT_TRUE(item->Stored());
}

TEST_F(ItemsTest, EqualLooksShareOneImage) {
    auto a = items.Lookup(1);
    a->SetBorderStyle(bsAll, 1);
    a->SetFontBold(true);
    auto b = items.Lookup(2);
    b->SetFontBold(true);
    b->SetBorderStyle(bsAll, 1);
    EXPECT_EQ(a->XFIndex(), b->XFIndex());
    // Default, bold font, borders, borders with bold font: the order of the setters
    // differs, so both intermediate images exist, but the final one is shared.
    EXPECT_EQ(context.XFs.Count(), 4);
    // The default font and the bold one.
    EXPECT_EQ(context.Fonts.Count(), 2);
    // Takes the same path as the first item, so every step finds an existing image and the count
    // stays at 4.
    auto c = items.Lookup(3);
    c->SetBorderStyle(bsAll, 1);
    c->SetFontBold(true);
    EXPECT_EQ(context.XFs.Count(), 4);
}

TEST_F(ItemsTest, StoredItemsAreFoundByKeyInOrder) {
    // Positions are deliberately not ascending. The indexes follow the order of storing, not of
    // the keys: 9 is at 0, 3 at 1 and 7 at 2.
    for (std::uint16_t pos : {9, 3, 7}) items.Lookup(pos)->SetWrapText(true);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(std::static_pointer_cast<Item>(items.GetItem(1).Lock())->Pos, 3);
    auto again = items.Lookup(7);
    EXPECT_TRUE(again->Stored());
    EXPECT_EQ(items.IndexOfItem(*again.Lock()), 2);
    // The exception is caught by hand because its message is checked too; FAIL covers the case
    // where nothing is thrown.
    try {
        items.GetItem(-1);
        FAIL();
    } catch (const plat::ERangeError& e) {
        EXPECT_STREQ(e.what(), "List index (-1) out of bounds");
    }
    EXPECT_THROW(items.GetItem(3), plat::ERangeError);
}

TEST_F(ItemsTest, SetXFKeyAndSetFontIndex) {
    auto item = items.Lookup(1);
    item->SetXFKey(0);
    EXPECT_FALSE(item->Stored());
    item->SetFontIndex(0);
    EXPECT_FALSE(item->Stored());
    // LoadCurrent gives access to a working font that starts as font 0; the change takes effect in
    // the table only with StoreCurrent, which returns the index.
    context.Fonts.LoadCurrent(0).Italic = true;
    const int italic = context.Fonts.StoreCurrent();
    item->SetFontIndex(italic);
    EXPECT_TRUE(item->Stored());
    EXPECT_TRUE(item->GetFontItalic());
    auto other = items.Lookup(2);
    // Taking over another item's image index brings the whole look with it, including the font.
    other->SetXFKey(item->XFIndex());
    EXPECT_TRUE(other->Stored());
    EXPECT_TRUE(other->GetFontItalic());
}

TEST_F(ItemsTest, SuspendedCollectionStoresNothing) {
    items.SetSuspended(true);
    auto item = items.Lookup(1);
    item->SetFillPattern(1);
    EXPECT_FALSE(item->Stored());
    // The look is kept in the item even though the collection holds nothing; the next change after
    // suspension ends stores it.
    EXPECT_EQ(item->GetFillPattern(), 1);
    items.SetSuspended(false);
    item->SetWrapText(true);
    EXPECT_TRUE(item->Stored());
}

TEST_F(ItemsTest, AStalePendingItemRaisesInsteadOfDangling) {
    auto first = items.Lookup(1);
    auto second = items.Lookup(2);  // frees the first pending item
    EXPECT_TRUE(first.Expired());
    EXPECT_THROW(first->SetFillPattern(1), EStaleXLSItem);
    EXPECT_EQ(items.Count(), 0);
    EXPECT_FALSE(second.Expired());

    // Holding the object itself does not help: a released item can no longer be stored.
    auto held = items.Lookup(3).Lock();
    items.Lookup(4);
    EXPECT_THROW(held->SetWrapText(true), EStaleXLSItem);
    EXPECT_THROW(held->GetWrapText(), EStaleXLSItem);
    EXPECT_EQ(items.Count(), 0);

    // A stored item stays valid across lookups, until it is deleted.
    auto stored = items.Lookup(5);
    stored->SetWrapText(true);
    // This miss frees a pending item only; item 5 is stored and stays valid.
    items.Lookup(6);
    EXPECT_FALSE(stored.Expired());
    stored->SetRotation(45);
    items.Delete(5);
    EXPECT_TRUE(stored.Expired());
    EXPECT_THROW(stored->SetRotation(0), EStaleXLSItem);
    EXPECT_EQ(items.Count(), 0);
}

TEST_F(ItemsTest, ItemsOfADestroyedCollectionGoStale) {
    TItemRef<Item> stored, pending;
    std::shared_ptr<Item> held;
    {
        Items local(context);
        stored = local.Lookup(1);
        stored->SetWrapText(true);
        held = stored.Lock();
        pending = local.Lookup(2);
    }
    // The reference expires although held still owns the object, so expiry means released by the
    // collection, not freed from memory.
    EXPECT_TRUE(stored.Expired());
    EXPECT_TRUE(pending.Expired());
    EXPECT_THROW(held->SetWrapText(false), EStaleXLSItem);
}

}  // namespace
}  // namespace xls

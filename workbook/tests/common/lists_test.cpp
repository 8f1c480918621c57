/*
 * Tests the hashing and the list containers built on it, from the CRC step up to a keyed list of
 * shared objects. The checksum is compared with zlib first, and the hash test then uses that
 * relation to predict a bucket. The list tests fix what the indexes mean after adds, removals and
 * key changes, and the last one runs random operations on a keyed list and a plain vector side by
 * side.
 */
#include <zlib.h>

#include <map>
#include <memory>
#include <random>

#include "platform/base/exceptions.h"
#include "workbook/common/library_settings.h"
#include "workbook/common/lists.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using Lists = XlsTest;

// zlib's crc32(c, data) = ~U(~c, data), where U is the plain table step without
// inversions; so the library's U(s, data) = ~crc32(~s, data).
std::uint32_t ZlibRelation(std::uint32_t start, const std::string& data) {
    return ~static_cast<std::uint32_t>(
        crc32(~start & 0xFFFFFFFFu, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST_F(Lists, CrcAgreesWithZlib) {
    // A fixed seed makes the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 4, 23, 209, 1000}) {
        std::string data(static_cast<std::size_t>(n), '\0');
        for (char& c : data) c = static_cast<char>(rng());
        for (std::uint32_t start : {0u, 0xFFFFFFFFu, kHashStart, 0x12345678u})
            EXPECT_EQ(Crc32Update(start, data), ZlibRelation(start, data)) << n << " " << start;
    }
    // The published check value: with zlib's own inversions, "123456789" gives CBF43926.
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "123456789"), 0xCBF43926u);
}

// An empty key leaves the CRC at its start value, so these three results are simply kHashStart
// modulo each table size.
TEST_F(Lists, HashOfUsesTheLibraryStartValue) {
    EXPECT_EQ(THashTable(7).HashOf(""), 1u);
    EXPECT_EQ(THashTable(kItemsHashSize).HashOf(""), 2047u);
    EXPECT_EQ(THashTable(kImagesHashSize).HashOf(""), 0u);
    // The length is passed because the key holds zero bytes; without it the string would end after
    // the first byte.
    const std::string key("\x05\x00\x03\x00", 4);
    EXPECT_EQ(THashTable(kItemsHashSize).HashOf(key), ZlibRelation(kHashStart, key) % kItemsHashSize);
    try {
        // The bucket is a remainder by the table size, so a size of zero has to be refused when
        // the table is made.
        THashTable bad(0);
        FAIL();
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "Bad hash table size !");
    }
}

TEST_F(Lists, AnsiStringListAndStacks) {
    TAnsiStringList list;
    // Add returns the new count here, not the index: the first string gives 1 although it lies at
    // index 0.
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list.Add("a"), 2);
    EXPECT_EQ(list.Add("b"), 3);
    EXPECT_EQ(list.IndexOf("b"), 0);
    EXPECT_EQ(list.IndexOf("c"), -1);
    // Delete ignores an index outside the list, here one past the end and a negative one, while
    // Get throws for such an index.
    list.Delete(3);
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 3);
    list.Delete(0);
    EXPECT_EQ(list.Get(0), "a");
    EXPECT_THROW(list.Get(2), plat::EListError);

    TStringStack strings;
    strings.Push("x");
    strings.Push("y");
    EXPECT_EQ(strings.Pop(), "y");
    EXPECT_EQ(strings.Pop(), "x");
    EXPECT_THROW(strings.Pop(), plat::EListError);

    int a = 1, b = 2;
    TStack<int*> stack;  // holds pointers without owning them
    stack.PushEntry(&a);
    stack.PushEntry(&b);
    // Peeking leaves the entry in place, so the count is still 2 and the next pop returns the same
    // pointer.
    EXPECT_EQ(stack.PeekEntry(), &b);
    EXPECT_EQ(stack.EntryCount(), 2);
    EXPECT_EQ(stack.PopEntry(), &b);
    EXPECT_EQ(stack.PopEntry(), &a);
    EXPECT_THROW(stack.PeekEntry(), plat::EListError);
    EXPECT_THROW(stack.PopEntry(), plat::EListError);
}

// Letters are compared before case, and the lower case form goes first among equals: "A" sorts
// before "ab" but after "a". Plain byte order would put all the capitals first, and "\xC1" before
// "\xE0".
TEST_F(Lists, SortIsCaseSensitiveButLetterFirst) {
    SetLibraryCodePage(1251);
    TAnsiStringList list;
    for (const char* s : {"b", "B", "a", "\xC1", "A", "ab", "\xE0"}) list.Add(s);  // Б, а in 1251
    list.Sort();
    std::vector<std::string> sorted;
    for (int i = 0; i < list.Count(); ++i) sorted.push_back(list.Get(i));
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "A", "ab", "b", "B", "\xE0", "\xC1"}));
}

// A repeated string is stored again, at index 2, yet the lookup must report the earliest one, 0.
TEST_F(Lists, HashedStringListFindsTheFirstOfEqualStrings) {
    THashedStringList list(7);
    list.Add("x");
    list.Add("y");
    list.Add("x");
    EXPECT_EQ(list.IndexOf("x"), 0);
    EXPECT_EQ(list.IndexOf("y"), 1);
    EXPECT_EQ(list.IndexOf("z"), -1);
    // Clearing must empty the hash along with the strings; a leftover entry would make the next
    // lookup return an index into an empty list.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("x"), -1);
    list.Add("x");
    EXPECT_EQ(list.IndexOf("x"), 0);
}

// ResolveChange takes the old and the new value. Equal values are only looked up, with -1 when
// absent; different ones give the index of the new value, which is appended if missing. So "a" to
// "b" finds index 2, and "a" to "c" grows the table from 3 entries to 4.
TEST_F(Lists, VirtualDataTableResolvesChanges) {
    TVirtualDataTable t;
    EXPECT_EQ(t.Add("a"), 0);
    EXPECT_EQ(t.Add("a"), 1);  // no duplicate check
    EXPECT_EQ(t.FindOrAdd("a"), 0);
    EXPECT_EQ(t.FindOrAdd("b"), 2);
    EXPECT_EQ(t.ResolveChange("b", "b"), 2);
    EXPECT_EQ(t.ResolveChange("c", "c"), -1);  // equal: only looked up, never appended
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.ResolveChange("a", "b"), 2);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.ResolveChange("a", "c"), 3);
    EXPECT_EQ(t.Count(), 4);
    EXPECT_EQ(t.Get(3), "c");
}

// The key can be changed from outside while a list holds the object, which is what Rekey is for.
struct Thing {
    std::string key;
    int id;
};
using ThingList = THashedList<std::shared_ptr<Thing>>;

TEST_F(Lists, RemoveKeyShiftsTheIndexesOfLaterItems) {
    ThingList list(7, [](const std::shared_ptr<Thing>& t) { return t->key; });
    for (int i = 0; i < 3; ++i) list.Add(std::make_shared<Thing>(Thing{std::string(1, char('a' + i)), i}));
    // With "a" gone from index 0, "b" goes from 1 to 0 and "c" from 2 to 1, so the indexes kept
    // for the hash must follow.
    EXPECT_EQ(list.RemoveKey("a")->id, 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOfKey("b"), 0);
    EXPECT_EQ(list.IndexOfKey("c"), 1);
    EXPECT_EQ(list.IndexOfKey("a"), -1);
    // A key that is not there gives a null pointer, not an exception.
    EXPECT_EQ(list.RemoveKey("a"), nullptr);
    EXPECT_THROW(list.Get(2), plat::EListError);
}

// Random adds, removals, key changes and lookups against a plain reference:
// a vector in list order.
TEST_F(Lists, HashedListMatchesAReferenceModel) {
    // One bucket makes all keys collide, seven give long chains, and the large table leaves most
    // chains short.
    for (std::uint32_t size : {1u, 7u, kItemsHashSize}) {
        std::mt19937 rng(size);
        ThingList list(size, [](const std::shared_ptr<Thing>& t) { return t->key; });
        std::vector<std::shared_ptr<Thing>> model;
        int nextId = 0;
        // Only 300 different keys, so that adds, removals and lookups often meet a key that is
        // already present.
        auto randomKey = [&] { return std::to_string(rng() % 300); };
        auto modelIndex = [&](const std::string& key) {
            for (std::size_t i = 0; i < model.size(); ++i)
                if (model[i]->key == key) return static_cast<int>(i);
            return -1;
        };
        for (int step = 0; step < 4000; ++step) {
            const std::string key = randomKey();
            switch (rng() % 4) {
                case 0:
                case 1:
                    if (modelIndex(key) < 0) {  // keys stay unique, as positions of a sheet do
                        auto t = std::make_shared<Thing>(Thing{key, nextId++});
                        model.push_back(t);
                        // Unlike the string list above, this Add returns the index of the new
                        // item.
                        ASSERT_EQ(list.Add(t), static_cast<int>(model.size()) - 1);
                    }
                    break;
                case 2: {
                    const int i = modelIndex(key);
                    auto removed = list.RemoveKey(key);
                    if (i >= 0) {
                        ASSERT_EQ(removed, model[static_cast<std::size_t>(i)]);
                        model.erase(model.begin() + i);
                    } else {
                        ASSERT_EQ(removed, nullptr);
                    }
                    break;
                }
                case 3:
                    if (!model.empty() && modelIndex(key) < 0) {
                        const int i = static_cast<int>(rng() % model.size());
                        // The list and the model share the object, so assigning the key below
                        // changes it in both. The list still has the item filed under the old key,
                        // which can no longer be read from the object; it must be saved first and
                        // handed to Rekey.
                        const std::string old = model[static_cast<std::size_t>(i)]->key;
                        model[static_cast<std::size_t>(i)]->key = key;
                        list.Rekey(i, old);
                    }
                    break;
            }
            ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
            for (int probe = 0; probe < 3; ++probe) {
                const std::string k = randomKey();
                ASSERT_EQ(list.IndexOfKey(k), modelIndex(k)) << "step " << step << " key " << k;
            }
        }
        // The probes above touch random keys only; this pass compares the order and the index of
        // each item left.
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(list.Get(static_cast<int>(i)), model[i]);
            ASSERT_EQ(list.IndexOfKey(model[i]->key), static_cast<int>(i));
        }
    }
}

}  // namespace
}  // namespace xls

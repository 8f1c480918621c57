/*
 * Implements string lists and a chained hash table that stores only entry numbers and asks a
 * callback or an override for the key text. In the hashed string list a string is appended first
 * and its index hashed next; a lookup hashes the text, walks one bucket and compares the stored
 * strings. Because the buckets hold indexes, the list and the table must change together.
 */
#include "workbook/common/lists.h"

#include <algorithm>
#include <array>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "workbook/common/library_settings.h"
#include "workbook/common/strings.h"

namespace xls {

namespace {
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Each pass shifts one bit out and folds in the polynomial when that bit was 1; eight
        // passes give the table entry for one byte value.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();
}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// ---- TAnsiStringList -----------------------------------------------------------

std::string TAnsiStringList::Get(int index) const { return At(index); }

const std::string& TAnsiStringList::At(int index) const {
    plat::CheckListIndex(index, Count());
    return items_[static_cast<std::size_t>(index)];
}

int TAnsiStringList::Add(std::string s) {
    items_.push_back(std::move(s));
    return Count();
}

void TAnsiStringList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

int TAnsiStringList::IndexOf(std::string_view s) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == s) return static_cast<int>(i);
    return -1;
}

void TAnsiStringList::Sort() {
    const int cp = EffectiveCodePage();
    struct Keyed {
        std::u32string folded, chars;
        std::string bytes;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items_.size());
    for (std::string& s : items_) {
        Keyed k;
        for (unsigned char b : s) {
            char32_t c = plat::CodePageCharToUnicode(b, cp);
            k.chars += c;
            k.folded += plat::LowerCaseChar(c);
        }
        k.bytes = std::move(s);
        keyed.push_back(std::move(k));
    }
    // The folded text decides first, so "a" precedes "B" although its byte is higher; for "ab",
    // "aB" and "Ab" the tie-break gives exactly that order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.folded != b.folded) return a.folded < b.folded;
        // Same letters: the text with a lower-case letter first sorts first.
        for (std::size_t i = 0; i < a.chars.size(); ++i) {
            // Equal folded texts have equal lengths, since each byte adds one character to both
            // strings, so b.chars[i] exists.
            if (a.chars[i] == b.chars[i]) continue;
            const bool aLower = plat::LowerCaseChar(a.chars[i]) == a.chars[i];
            const bool bLower = plat::LowerCaseChar(b.chars[i]) == b.chars[i];
            if (aLower != bLower) return aLower;
            break;
        }
        return a.bytes < b.bytes;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) items_[i] = std::move(keyed[i].bytes);
}

std::string TStringStack::Pop() {
    if (Count() == 0) throw plat::EListError::IndexOutOfBounds(-1);
    std::string s = Get(Count() - 1);
    Delete(Count() - 1);
    return s;
}

// ---- TCustomHashTable ----------------------------------------------------------

TCustomHashTable::TCustomHashTable(std::uint32_t size, KeyGetter keyGetter)
    : size_(size), keyGetter_(std::move(keyGetter)) {
    if (size == 0) throw plat::Exception("Bad hash table size !");
}

TCustomHashTable::Entry TCustomHashTable::Find(std::string_view key) {
    found_ = false;
    if (const auto* bucket = BucketOf(key)) {
        for (Entry e : *bucket)
            if (EntryHasKey(e, key)) {
                found_ = true;
                return e;
            }
    }
    return 0;
}

std::string TCustomHashTable::GetKey(Entry entry) const { return keyGetter_ ? keyGetter_(entry) : std::string(); }

void TCustomHashTable::AddEntry(Entry entry) {
    if (buckets_.empty()) {
        buckets_.resize(std::min<std::size_t>(size_, kFirstBuckets));
    } else if (count_ >= 2 * buckets_.size() && buckets_.size() < size_) {
        // Growth happens before the insertion, once the buckets average two entries: a table of
        // size 4095 goes from 61 buckets to 489 at 122 entries, to 3913 at 978, then to 4095.
        Rehash(std::min<std::size_t>(size_, buckets_.size() * 8 + 1));
    }
    // The index depends on the current bucket count, so it is taken only after any resizing.
    auto& slot = buckets_[BucketIndex(GetKey(entry))];
    if (!slot) slot = std::make_unique<std::vector<Entry>>();
    slot->push_back(entry);
    ++count_;
}

void TCustomHashTable::Rehash(std::size_t buckets) {
    std::vector<std::unique_ptr<std::vector<Entry>>> old(buckets);
    // After the swap buckets_ is the new empty array, so BucketIndex already works with its size
    // while old supplies the entries.
    old.swap(buckets_);
    // Entries keep their order within a bucket, so the first of equal keys
    // stays the one found.
    for (auto& bucket : old) {
        if (!bucket) continue;
        for (Entry e : *bucket) {
            auto& slot = buckets_[BucketIndex(GetKey(e))];
            if (!slot) slot = std::make_unique<std::vector<Entry>>();
            slot->push_back(e);
        }
    }
}

void TCustomHashTable::RemoveEntry(Entry entry) { RemoveFromBucket(GetKey(entry), entry); }

// The key is passed separately because after a key change the entry still sits in the bucket of
// its old key, as in THashedList::Rekey.
void TCustomHashTable::RemoveFromBucket(std::string_view key, Entry entry) {
    if (auto* bucket = BucketOf(key)) {
        auto it = std::find(bucket->begin(), bucket->end(), entry);
        if (it != bucket->end()) {
            bucket->erase(it);
            --count_;
        }
    }
}

void TCustomHashTable::ClearBuckets() {
    // The bucket array keeps its grown size; only its contents go.
    for (auto& slot : buckets_) slot.reset();
    count_ = 0;
}

// ---- THashedStringList ---------------------------------------------------------

THashedStringList::THashedStringList(std::uint32_t size) : table_(size, strings_) {}

void THashedStringList::Clear() {
    table_.ClearBuckets();
    strings_.Clear();
}

void THashedStringList::Add(std::string s) {
    // The string goes in first, because AddEntry reads it back through the table's GetKey to
    // choose a bucket.
    strings_.Add(std::move(s));
    table_.AddEntry(static_cast<TCustomHashTable::Entry>(strings_.Count() - 1));
}

int THashedStringList::IndexOf(std::string_view s) {
    const auto e = table_.Find(s);
    // Found() reports on the latest Find only, so it is read before another lookup.
    return table_.Found() ? static_cast<int>(e) : -1;
}

}  // namespace xls

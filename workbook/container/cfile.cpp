/*
 * Keeps a compound document as a tree of storages and streams and moves it between that tree and
 * its byte image. Opening parses an image once; the resulting streams hold either their own bytes
 * or a list of runs into the shared image, which are fetched on reading. A new document starts as
 * an empty writable root that callers fill through AddStream, and Commit converts the tree and
 * serializes it to a buffer or a file writer. A document on disk can be committed successfully
 * once, one in memory repeatedly. Parser and file errors caught on the way are rethrown as
 * ECFileError.
 */
#include "workbook/container/cfile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "platform/base/byte_order.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "workbook/container/cfile_format.h"

namespace xls {

namespace {

// Seek and GetPosition return 32-bit signed values, so 2147483647 bounds both a position and the
// length of a writable stream.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// Indexed by ECFileErrorCode, so the order must follow the enum. MessageOf tests against the count
// 8, which has to change together with this table.
const char* const kMessages[] = {
    "Can not create a file",
    "Can not create a stream",
    "Can not create a storage",
    "Can not open a file (probably it is already opened or does not exist)",
    "Can not open a stream",
    "Can not open a storage",
    "Can not set stream position",
    "Can not commit a storage",
};

// The error of a damaged image: the document itself, or one of its streams or storages.
ECFileError ErrorOfFormat(const cfb::FormatError& e, std::uint8_t documentCode) {
    switch (e.WhatScope()) {
        case cfb::FormatError::Stream: return ECFileError(cfeOpenStream, e.what());
        case cfb::FormatError::Storage: return ECFileError(cfeOpenStorage, e.what());
        // The caller's code tells how the document was opened: cfeOpenFile for a file on disk,
        // cfeCreateFile for bytes in memory.
        default: return ECFileError(documentCode, e.what());
    }
}

cfb::WriteEntry ToWriteEntry(const TCFileStorage& storage) {
    cfb::WriteEntry out;
    out.name = plat::Utf8ToUtf16(storage.Name());
    out.isStorage = true;
    // Storages nest as deep as the caller built them; documents made here are shallow.
    for (const auto& item : storage.Items()) {
        if (const auto* child = dynamic_cast<const TCFileStorage*>(item.get())) {
            out.children.push_back(ToWriteEntry(*child));
        } else if (const auto* stream = dynamic_cast<const TCFileStream*>(item.get())) {
            cfb::WriteEntry e;
            e.name = plat::Utf8ToUtf16(stream->Name());
            // MemoryData is empty for a stream backed by an image. Commit returns early for a
            // document opened for reading, and the streams AddStream makes hold their own bytes.
            e.data = stream->MemoryData();
            out.children.push_back(std::move(e));
        }
    }
    return out;
}

}  // namespace

// ---- ECFileError ----

const char* ECFileError::MessageOf(std::uint8_t code) { return code < 8 ? kMessages[code] : ""; }

ECFileError::ECFileError(std::uint8_t code, std::string reason)
    : plat::Exception(MessageOf(code)), code_(code), reason_(std::move(reason)) {}

// ---- TCFileStream ----

TCFileStream::TCFileStream(std::string name, std::vector<std::uint8_t> content, bool writable)
    : TCFileItem(std::move(name)),
      data_(std::move(content)),
      size_(static_cast<std::int64_t>(data_.size())),
      writable_(writable) {}

// Sharing ownership keeps the image alive as long as any stream needs it. A non-null image_ is how
// the other methods recognise this kind of stream; data_ stays empty, and Write refuses because
// writable_ is false.
TCFileStream::TCFileStream(std::string name, std::shared_ptr<const cfb::ImageSource> image,
                           std::vector<cfb::Run> runs, std::int64_t size)
    : TCFileItem(std::move(name)), image_(std::move(image)), runs_(std::move(runs)), size_(size), writable_(false) {}

// Defaulted here because the header only declares cfb::Run, and destroying runs_ needs the
// complete type.
TCFileStream::~TCFileStream() = default;

// Gathers the bytes run by run and returns how many arrived. With runs at 0 (512 bytes) and 512
// (1024 bytes), a read of 100 bytes from 500 takes 12 bytes from the first run and 88 from the
// second. The search relies on runs_ being sorted by offset, with the first run starting at or
// before the position asked for.
std::size_t TCFileStream::ReadFromImage(std::int64_t from, std::uint8_t* out, std::size_t count) const {
    // The run that holds the position: the last one starting at or before it.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), static_cast<std::uint64_t>(from),
                               [](std::uint64_t pos, const cfb::Run& r) { return pos < r.offset; });
    std::size_t done = 0;
    for (--it; done < count && it != runs_.end(); ++it) {
        std::uint64_t within = from + done - it->offset;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, it->length - within));
        std::size_t got = image_->ReadAt(it->imageOffset + within, out + done, n);
        done += got;
        if (got < n) break;  // the file shrank under us: a short read
    }
    return done;
}

std::int32_t TCFileStream::Read(void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0 || position_ >= size_) return 0;
    // The request is cut at the end of the stream: with 10 bytes left, a read of 100 asks for 10.
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(count, size_ - position_));
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (!image_) {
        std::memcpy(out, data_.data() + position_, n);
    } else {
        constexpr std::size_t kReadAhead = 64 * 1024;
        // Only a request lying wholly inside the cache counts as a hit; a partial overlap is read
        // again from the current position.
        bool cached = position_ >= cacheStart_ &&
                      position_ + static_cast<std::int64_t>(n) <= cacheStart_ + static_cast<std::int64_t>(cache_.size());
        // Small requests fill the cache, while those of 64 KiB or more go straight to the caller's
        // buffer and leave it alone. Reading a 200000-byte stream in 1024-byte steps loads 65536
        // bytes on the first read, serves the next 63 from memory and refills on the 65th.
        if (!cached && n < kReadAhead) {
            cache_.resize(static_cast<std::size_t>(std::min<std::int64_t>(kReadAhead, size_ - position_)));
            // The second resize trims the cache to the bytes that arrived, so the unread tail is
            // not served as content.
            cache_.resize(ReadFromImage(position_, cache_.data(), cache_.size()));
            cacheStart_ = position_;
            cached = true;
        }
        if (cached) {
            // After a short fill the cache may hold fewer bytes than asked for; the caller then
            // gets what is there.
            n = std::min<std::size_t>(n, cache_.size() - static_cast<std::size_t>(position_ - cacheStart_));
            std::memcpy(out, cache_.data() + (position_ - cacheStart_), n);
        } else {
            n = ReadFromImage(position_, out, n);
        }
    }
    // The position moves by the bytes delivered, not by the bytes requested.
    position_ += static_cast<std::int64_t>(n);
    return static_cast<std::int32_t>(n);
}

std::vector<std::uint8_t> TCFileStream::Content() const {
    if (!image_) return data_;
    std::vector<std::uint8_t> out(ContentSize());
    CopyContent(out.data());
    return out;
}

// An empty result means that there is no single piece to point at, or that the stream is empty;
// CopyContent serves both cases. Runs for offsets 0 and 512 at image offsets 1024 and 1536 form
// one piece; with the second at 2048 they do not.
std::span<const std::uint8_t> TCFileStream::ContentView() const {
    if (!image_) return data_;
    const std::uint8_t* bytes = image_->InMemory();
    const auto size = static_cast<std::uint64_t>(size_);
    if (bytes == nullptr || size == 0 || runs_.empty() || runs_[0].offset != 0) return {};
    // One piece: every run follows the one before it in the image.
    for (const cfb::Run& r : runs_)
        if (r.imageOffset != runs_[0].imageOffset + r.offset) return {};
    // The runs must reach the stream's size and the piece must end inside the image. CopyContentAt
    // fills such shortfalls with zeros, which a view cannot do.
    const cfb::Run& last = runs_.back();
    if (last.offset + last.length < size || runs_[0].imageOffset + size > image_->Size()) return {};
    return {bytes + runs_[0].imageOffset, static_cast<std::size_t>(size)};
}

void TCFileStream::CopyContent(std::uint8_t* out) const { CopyContentAt(0, out, ContentSize()); }

void TCFileStream::CopyContentAt(std::uint64_t from, std::uint8_t* out, std::size_t count) const {
    if (count == 0) return;
    const std::uint64_t end = from + count;
    if (!image_) {
        // held is the end of the available bytes, clamped to [from, end]. With 10 bytes of data,
        // from 8 and count 5 it is 10: two bytes are copied and three zeroed. With from 20 it
        // equals from, and all is zeroed.
        const std::uint64_t held = std::min<std::uint64_t>(std::max<std::uint64_t>(data_.size(), from), end);
        if (held > from) std::memcpy(out, data_.data() + from, static_cast<std::size_t>(held - from));
        if (end > held) std::memset(out + (held - from), 0, static_cast<std::size_t>(end - held));
        return;
    }
    // Only the bytes no run covers (a chain shorter than the stream's size, bytes past the image's end) are
    // zeroed: the runs write all the rest. The runs lie in the stream's order, one after the other.
    std::uint64_t done = from;  // every byte of [from, done) is read or zeroed
    // Skips the runs that end at or before from; a run that straddles from is kept and cut to the
    // range below.
    auto it = std::partition_point(runs_.begin(), runs_.end(),
                                   [from](const cfb::Run& r) { return r.offset + r.length <= from; });
    for (; it != runs_.end() && it->offset < end; ++it) {
        const std::uint64_t first = std::max(it->offset, done), last = std::min(it->offset + it->length, end);
        if (first > done) std::memset(out + (done - from), 0, static_cast<std::size_t>(first - done));
        // Nothing new is left in this run once it is cut to the range, so done stays where it is.
        if (last <= first) continue;
        const std::size_t n = static_cast<std::size_t>(last - first);
        const std::size_t got = image_->ReadAt(it->imageOffset + (first - it->offset), out + (first - from), n);
        if (got < n) std::memset(out + (first - from) + got, 0, n - got);
        // done moves to the end of the run even after a short read, since the missing tail was
        // just zeroed.
        done = last;
    }
    // Covers the space behind the last run: with one run of 512 bytes and a request for 1000 from
    // 0, the last 488 bytes become zeros.
    if (end > done) std::memset(out + (done - from), 0, static_cast<std::size_t>(end - done));
}

// Overwrites or extends at the current position and returns the count stored, which is smaller
// than asked near the 32-bit limit. Every path that lengthens data_ updates size_ too, because
// Read and Seek go by size_.
std::int32_t TCFileStream::Write(const void* buffer, std::int32_t count) {
    if (!writable_ || buffer == nullptr || count <= 0) return 0;
    // The stream cannot grow beyond what a 32-bit position reaches.
    std::int64_t n = std::min<std::int64_t>(count, kMaxPosition - position_);
    if (n <= 0) return 0;
    std::size_t end = static_cast<std::size_t>(position_ + n);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (static_cast<std::size_t>(position_) == data_.size()) {
        // Appending, the usual case: one pass over the bytes, no zeroing first.
        data_.insert(data_.end(), bytes, bytes + n);
        size_ = static_cast<std::int64_t>(end);
        position_ += n;
        return static_cast<std::int32_t>(n);
    }
    // With 4 bytes held and the position at 10, writing 2 bytes grows the stream to 12 and leaves
    // bytes 4 to 9 zero.
    if (end > data_.size()) {
        data_.resize(end);  // a gap left by a seek past the end reads as zeros
        size_ = static_cast<std::int64_t>(end);
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(n));
    position_ += n;
    return static_cast<std::int32_t>(n);
}

// A refused target or an unknown origin is not an error here: the unchanged position is returned,
// and the caller has to compare. Positions past the end are accepted; Read then returns 0 and
// Write fills the gap.
std::int32_t TCFileStream::Seek(std::int32_t offset, int origin) {
    std::int64_t base = 0;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = position_; break;
        case 2: base = size_; break;
        default: return static_cast<std::int32_t>(position_);
    }
    // The sum is formed in 64 bits, so a large offset cannot wrap round into the valid range.
    std::int64_t target = base + offset;
    if (target >= 0 && target <= kMaxPosition) position_ = target;
    return static_cast<std::int32_t>(position_);
}

std::int32_t TCFileStream::GetPosition() { return Seek(0, 1); }

// Seeks to the end and back, so the caller's position is the same afterwards.
std::int32_t TCFileStream::GetSize() {
    std::int32_t keep = GetPosition();
    std::int32_t size = Seek(0, 2);
    Seek(keep, 0);
    return size;
}

std::int32_t TCFileStream::SetPosition(std::int32_t p) {
    // Seek answers a refusal with the old position, so any result other than p means failure; a
    // negative p always ends here.
    if (Seek(p, 0) != p) throw ECFileError(cfeSetPosition);
    return p;
}

bool TCFileStream::WriteByte(std::uint8_t value) { return Write(&value, 1) == 1; }

// The low byte goes first whatever the host's byte order. A false result can still leave one byte
// written when the 32-bit limit falls inside the value.
bool TCFileStream::WriteWord(std::uint16_t value) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return Write(b, 2) == 2;
}

bool TCFileStream::WriteDWord(std::uint32_t value) {
    std::uint8_t b[4];
    // Low byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return Write(b, 4) == 4;
}

bool TCFileStream::WriteBlock(const void* buffer, std::int32_t count) {
    if (buffer == nullptr) return false;
    // A count of 0 with a valid buffer succeeds, even on a read-only stream; a negative count
    // fails.
    return Write(buffer, count) == count;
}

bool TCFileStream::ReadWord(std::uint16_t* value) {
    if (value == nullptr) return false;
    std::uint8_t b[2];
    // On failure *value is left untouched, but a single remaining byte has been consumed.
    if (Read(b, 2) != 2) return false;
    *value = plat::ReadLE16(b);
    return true;
}

bool TCFileStream::ReadBlock(void* buffer, std::int32_t count) {
    if (buffer == nullptr) return false;
    // A partial block also counts as success, so a caller that needs the exact length has to use
    // Read. A count of 0 gives false, unlike in WriteBlock.
    return Read(buffer, count) > 0;
}

// ---- TCFileStorage ----

TCFileStorage::TCFileStorage(std::string name, bool writable) : TCFileItem(std::move(name)), writable_(writable) {}

TCFileStorage::~TCFileStorage() { ClearItems(); }

void TCFileStorage::ClearItems() {
    // Children go first, deepest first, without recursion through the destructors.
    std::vector<std::unique_ptr<TCFileItem>> pending = std::move(items_);
    items_.clear();
    while (!pending.empty()) {
        std::unique_ptr<TCFileItem> item = std::move(pending.back());
        pending.pop_back();
        if (auto* storage = dynamic_cast<TCFileStorage*>(item.get())) {
            // The children are lifted out before their storage is destroyed. Its destructor then
            // finds an empty list, and the call depth does not grow with the nesting.
            for (auto& child : storage->items_) pending.push_back(std::move(child));
            storage->items_.clear();
        }
    }
}

// Builds the tree with a work list instead of recursion, so deep nesting does not use up the call
// stack. The work items point into the entry tree and into new storages, both of which stay in
// place until the loop ends.
void TCFileStorage::LoadFromStorage(cfb::Entry&& storage, const std::shared_ptr<const cfb::ImageSource>& image) {
    ClearItems();
    struct Work {
        TCFileStorage* target;
        cfb::Entry* source;
    };
    std::vector<Work> work{{this, &storage}};
    while (!work.empty()) {
        // Copied out before pop_back, because the pushes below may overwrite or reallocate the
        // list's slots.
        Work w = work.back();
        work.pop_back();
        for (cfb::Entry& e : w.source->children) {
            std::string name = plat::Utf16ToUtf8(e.name);
            if (e.isStorage) {
                auto child = std::make_unique<TCFileStorage>(std::move(name), w.target->writable_);
                work.push_back({child.get(), &e});
                // Moving the unique_ptr does not move the storage itself, so the pointer just
                // queued stays valid.
                w.target->items_.push_back(std::move(child));
            } else if (!e.runs.empty()) {
                // A stream with runs stays in the image and shares its ownership; one without
                // takes over the bytes in the entry.
                w.target->items_.push_back(std::make_unique<TCFileStream>(std::move(name), image, std::move(e.runs),
                                                                          static_cast<std::int64_t>(e.size)));
            } else {
                w.target->items_.push_back(
                    std::make_unique<TCFileStream>(std::move(name), std::move(e.data), w.target->writable_));
            }
        }
    }
}

TCFileStream& TCFileStorage::AddStream(const std::string& name) { return AddStream(name, {}); }

// All checks come before the insertion, so a refused call leaves the storage unchanged. The
// returned reference survives later additions, because items_ holds pointers, but not ClearItems
// or LoadFromStorage.
TCFileStream& TCFileStorage::AddStream(const std::string& name, std::vector<std::uint8_t> content) {
    if (!writable_) throw ECFileError(cfeCreateStream, "the document is open for reading only");
    std::u16string wide = plat::Utf8ToUtf16(name);
    if (!cfb::IsValidName(wide))
        throw ECFileError(cfeCreateStream, "a stream name has 1 to 31 characters and none of / \\ : !");
    for (const auto& item : items_)
        if (cfb::CompareNames(plat::Utf8ToUtf16(item->Name()), wide) == 0)
            throw ECFileError(cfeCreateStream, "the name is already taken");
    if (content.size() > static_cast<std::size_t>(kMaxPosition))
        throw ECFileError(cfeCreateStream, "the content is larger than a stream can hold");
    auto stream = std::make_unique<TCFileStream>(name, std::move(content), true);
    TCFileStream& result = *stream;
    items_.push_back(std::move(stream));
    return result;
}

// Searches this storage only, not its sub-storages. The result is null when nothing matches and
// otherwise stays owned by the storage.
TCFileItem* TCFileStorage::FindItem(const std::string& name) const {
    std::string key = plat::UpperCase(name);
    for (const auto& item : items_)
        if (plat::UpperCase(item->Name()) == key) return item.get();
    return nullptr;
}

// ---- TCFile ----

TCFile::TCFile(std::string fileName, TCFileMode mode) : fileName_(std::move(fileName)), mode_(mode) {
    switch (mode) {
        case cfmCreate:
            root_ = std::make_unique<TCFileStorage>("Root Entry", true);
            try {
                // The writer is made now and not in Commit, so a target that cannot be created
                // fails before the caller has built any content.
                output_ = std::make_unique<plat::AtomicFileWriter>(fileName_);
            } catch (const plat::EInOutError& e) {
                throw ECFileError(cfeCreateFile, e.what());
            }
            break;
        case cfmOpenRead: {
            root_ = std::make_unique<TCFileStorage>("Root Entry", false);
            std::shared_ptr<const cfb::ImageSource> image;
            try {
                image = std::make_shared<cfb::FileImage>(fileName_);
            } catch (const std::system_error& e) {
                throw ECFileError(cfeOpenFile, e.what());
            }
            OpenImage(std::move(image), cfeOpenFile);
            break;
        }
        case cfmCreateInMemory: root_ = std::make_unique<TCFileStorage>("Root Entry", true); break;
        default: throw ECFileError(cfeCreateFile, "unknown mode");
    }
}

TCFile::TCFile(std::istream& source) : mode_(cfmOpenRead) {
    root_ = std::make_unique<TCFileStorage>("Root Entry", false);
    CopyStreamToLockBytes(source);
    // OpenMemory takes its argument by value, so the bytes are already moved out when it clears
    // lockBytes_.
    OpenMemory(std::move(lockBytes_));
}

TCFile::TCFile(std::span<const std::uint8_t> bytes) : mode_(cfmOpenRead) {
    root_ = std::make_unique<TCFileStorage>("Root Entry", false);
    OpenMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void TCFile::OpenMemory(std::vector<std::uint8_t> bytes) {
    lockBytes_.clear();
    // Kept as a member besides the tree's own references, so that LockBytes can return the source
    // bytes.
    memory_ = std::make_shared<cfb::MemoryImage>(std::move(bytes));
    OpenImage(memory_, cfeCreateFile);
}

const std::vector<std::uint8_t>& TCFile::LockBytes() const { return memory_ ? memory_->Bytes() : lockBytes_; }

// Defaulted here because the header only declares plat::AtomicFileWriter, which output_ has to
// delete.
TCFile::~TCFile() = default;

void TCFile::CopyStreamToLockBytes(std::istream& source) {
    lockBytes_.clear();
    // A stream left in a failed state by earlier reading would refuse the seek to the start.
    source.clear();
    source.seekg(0);
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        source.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::streamsize n = source.gcount();
        // The loop goes by the count and not by the stream state, because the last partial chunk
        // sets the fail bit too. A source of 250000 bytes arrives as 100000, 100000 and 50000, and
        // the next read yields 0.
        if (n <= 0) break;
        lockBytes_.insert(lockBytes_.end(), chunk.data(), chunk.data() + n);
    }
}

void TCFile::OpenImage(std::shared_ptr<const cfb::ImageSource> image, std::uint8_t documentErrorCode) {
    try {
        // Parse finishes before the tree is touched, so a format error raised there leaves the
        // root empty.
        root_->LoadFromStorage(cfb::Parse(*image), image);
    } catch (const cfb::FormatError& e) {
        throw ErrorOfFormat(e, documentErrorCode);
    } catch (const std::bad_alloc&) {
        // Every table is bounded by the file's size, but a large file may still not fit in memory.
        throw ECFileError(documentErrorCode, "not enough memory to read the document");
    }
}

void TCFile::Commit() {
    if (mode_ == cfmOpenRead) return;
    cfb::WriteEntry tree = ToWriteEntry(*root_);
    try {
        if (mode_ == cfmCreateInMemory) {
            lockBytes_ = cfb::Serialize(tree, 3);
            return;
        }
        // output_ is null after a successful commit and after a failed file write, so a further
        // Commit on disk is refused in both cases.
        if (!output_) throw ECFileError(cfeCommit, "the document was committed already");
        // The serialized pieces go to the writer as they are produced, and lockBytes_ stays empty
        // for a document on disk.
        cfb::Serialize(tree, 3, [&](const std::uint8_t* p, std::size_t n) { output_->Write(p, n); });
        output_->Commit();
        output_.reset();
    } catch (const cfb::FormatError& e) {
        throw ECFileError(cfeCommit, e.what());
    } catch (const plat::EInOutError& e) {
        output_.reset();  // the temporary file goes; the target stays as it was
        throw ECFileError(cfeCommit, e.what());
    }
}

}  // namespace xls

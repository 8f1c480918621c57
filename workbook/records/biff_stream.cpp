/*
 * Keeps record bodies in a growable buffer and moves whole records between it and the workbook
 * stream. Sequential reading and writing go through one 1024-byte block and share its buffers and
 * counters, so an object should do one or the other. When reading, plain_ holds the bytes as they
 * stand in the stream and cipher_ their deciphered form; when writing, plain_ is the clear text
 * and cipher_ what goes out. Random access bypasses that block: it looks at the stream in memory
 * or through windows, and deciphers with cached keystreams.
 */
#include "workbook/records/biff_stream.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "platform/base/byte_order.h"
#include "workbook/records/record_rules.h"
#include "workbook/container/cfile.h"

namespace xls {

// ---- TEasyStream ----

std::int64_t TEasyStream::Write(const void* buffer, std::int64_t count) {
    // Nothing to write leaves both the data and the position alone.
    if (buffer == nullptr || count <= 0) return 0;
    std::size_t end = static_cast<std::size_t>(position_ + count);
    if (end > data_.size()) {
        // Grow geometrically so that record bodies built piece by piece cost linear time.
        if (end > data_.capacity()) data_.reserve(std::max(end, data_.capacity() * 2));
        // Seek may have put the position past the end; resizing fills the gap with zeros.
        data_.resize(end);
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TEasyStream::Seek(std::int64_t offset, int origin) {
    std::int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : Size();
    // An unknown origin changes nothing. Targets past the end are accepted: reads there find
    // nothing, and a write extends the buffer.
    if (origin >= 0 && origin <= 2 && base + offset >= 0) position_ = base + offset;
    return position_;
}

void TEasyStream::SetSize(std::int64_t size) {
    if (size < 0) return;
    data_.resize(static_cast<std::size_t>(size));
    position_ = std::min(position_, size);
}

void TEasyStream::Clear() {
    // The vector keeps its capacity, so a buffer used again for the next record need not allocate
    // anew.
    data_.clear();
    position_ = 0;
}

std::int64_t TEasyStream::CopyFrom(TEasyStream& source, std::int64_t count) {
    if (count == 0) {
        // Count 0 rewinds the source first, so its earlier position does not matter and is not
        // restored.
        source.SetPosition(0);
        count = source.Size();
    }
    count = std::min(count, source.Remaining());
    if (count <= 0) return 0;
    Write(source.data_.data() + source.position_, count);
    source.position_ += count;
    return count;
}

bool TEasyStream::ReadLongInt(std::int32_t& i) {
    std::uint32_t d;
    if (!ReadDWord(d)) return false;
    i = static_cast<std::int32_t>(d);
    return true;
}

// On a short read the bytes that were left are consumed although the result is false; ReadString
// consumes nothing in that case.
bool TEasyStream::ReadBlock(void* buffer, std::int64_t n) { return Read(buffer, n) == n; }

bool TEasyStream::ReadString(std::string& s, std::int64_t n) {
    if (n < 0 || Remaining() < n) return false;
    s.assign(reinterpret_cast<const char*>(data_.data() + position_), static_cast<std::size_t>(n));
    position_ += n;
    return true;
}

std::int64_t TEasyStream::Skip(std::int64_t n) { return Seek(n, 1); }

std::int64_t TEasyStream::WriteByte(std::uint8_t v) { return Write(&v, 1); }

std::int64_t TEasyStream::WriteWord(std::uint16_t v) {
    std::uint8_t p[2];
    plat::WriteLE16(p, v);
    return Write(p, 2);
}

std::int64_t TEasyStream::WriteDWord(std::uint32_t v) {
    std::uint8_t p[4];
    plat::WriteLE32(p, v);
    return Write(p, 4);
}

std::int64_t TEasyStream::WriteBlock(const void* buffer, std::int64_t n) { return Write(buffer, n); }

// ---- TBIFFStream ----

bool IsClearTextRecord(std::uint32_t recordType) {
    // Reading, writing and random access all ask this function, so a change here alters which
    // bodies are deciphered as well as which are encrypted.
    switch (recordType) {
        case kRecBOF:
        case kFilePassRecord:
        case kRecInterfaceHdr:
        case kRecUsrExcl:
        case kRecFileLock:
        case kRecRRDInfo:
        case kRecRRDHead: return true;
        default: return false;
    }
}

// Only a reference is kept: the file stream must outlive this object.
TBIFFStream::TBIFFStream(TCFileStream& stream) : stream_(stream) {}

bool TBIFFStream::ReadBlock() {
    std::memset(plain_, 0, BlockSize);  // a short last block is padded with zeros for the cipher
    std::int32_t got = stream_.Read(plain_, BlockSize);
    if (got <= 0) return false;
    // Numbers start at -1, so the first block is 0. The number must be advanced before
    // deciphering, as it selects the keystream.
    ++blockNumber_;
    blockPos_ = 0;
    blockFill_ = got;
    // The whole block is deciphered beside the raw bytes, because clear and encrypted parts
    // alternate within it; TakeBytes picks the buffer for each part.
    if (encrypted_) CryptBiffBlock(plain_, cipher_, static_cast<std::uint32_t>(blockNumber_), key_);
    return true;
}

bool TBIFFStream::TakeBytes(std::uint8_t* out, std::size_t n, bool clear) {
    while (n > 0) {
        // Bytes past the end of the stream belong to no record: a header or body cut there is not read.
        if (blockPos_ >= blockFill_ && (blockFill_ < BlockSize || !ReadBlock())) return false;
        // Records may cross block boundaries, so a piece ends with the request or with the block,
        // whichever comes first.
        std::size_t k = std::min<std::size_t>(n, blockFill_ - blockPos_);
        const std::uint8_t* src = (clear || !encrypted_) ? plain_ : cipher_;
        std::memcpy(out, src + blockPos_, k);
        blockPos_ += static_cast<std::int32_t>(k);
        out += k;
        n -= k;
    }
    return true;
}

bool TBIFFStream::ReadNext(bool zeroEnds) {
    // The next block is fetched only here or in TakeBytes. A short last block stays current, and
    // TakeBytes reports its end.
    if (!blockValid_ || blockPos_ >= BlockSize) {
        blockValid_ = ReadBlock();
        if (!blockValid_) return false;
    }
    // Taken after the block is loaded, so it points at this record's header: position 100 in block
    // 2 gives 2148.
    recordOffset_ = std::int64_t{blockNumber_} * BlockSize + blockPos_;
    // A clear record that lies whole in the current block (nearly all do) is
    // taken in one step.
    if (!encrypted_ && blockFill_ - blockPos_ >= 4) {
        const std::uint8_t* at = plain_ + blockPos_;
        const std::uint16_t type = plat::ReadLE16(at);
        const std::uint16_t size = plat::ReadLE16(at + 2);
        // A record that runs on into the next block, or a number 0 that ends the records, is left
        // to the general path below, with the position not yet moved.
        if ((type != 0 || !zeroEnds) && blockFill_ - blockPos_ >= 4 + size) {
            Record.RecordType = type;
            Record.Size = size;
            Record.Body.SetSize(size);
            if (size > 0) std::memcpy(Record.Body.Memory(), at + 4, size);
            Record.Body.SetPosition(0);
            blockPos_ += 4 + size;
            return true;
        }
    }
    std::uint8_t header[4];
    // The record number is taken on its own, so that a zero number ends the records even when no
    // size field follows it.
    if (!TakeBytes(header, 2, true)) return false;
    Record.RecordType = plat::ReadLE16(header);
    if (Record.RecordType == 0 && zeroEnds) return false;
    if (!TakeBytes(header + 2, 2, true)) return false;
    Record.Size = plat::ReadLE16(header + 2);
    Record.Body.SetSize(Record.Size);
    Record.Body.SetPosition(0);
    if (Record.Size > 0) {
        std::uint8_t* body = Record.Body.Memory();
        std::size_t clearPart = IsClearTextRecord(Record.RecordType)   ? Record.Size
                                : Record.RecordType == kRecBoundSheet ? std::min<std::size_t>(4, Record.Size)
                                                                       : 0;
        // The clear part comes from the raw block and the rest from the deciphered one; both
        // advance the same position.
        if (!TakeBytes(body, clearPart, true)) return false;
        if (!TakeBytes(body + clearPart, Record.Size - clearPart, false)) return false;
    }
    Record.Body.SetPosition(0);
    return true;
}

void TBIFFStream::WriteBlock() {
    ++blockNumber_;
    blockPos_ = 0;
    if (encrypted_) {
        CryptBiffBlock(plain_, cipher_, static_cast<std::uint32_t>(blockNumber_), key_);
        // Clear bytes are put back after encrypting the whole block: they use up their share of
        // the keystream, so every encrypted byte keeps the key byte of its own position.
        for (int k = 0; k < BlockSize; ++k)
            if (clearMask_[k]) cipher_[k] = plain_[k];
        stream_.Write(cipher_, BlockSize);
        std::memset(cipher_, 0, BlockSize);
    } else {
        stream_.Write(plain_, BlockSize);
    }
    // The mask belongs to this block only, whether it was encrypted or not: a block written
    // before encryption started must not leave its clear bytes marked in the next one.
    std::memset(clearMask_, 0, BlockSize);
    // The next block starts as zeros, which is what Flush leaves behind its last record.
    std::memset(plain_, 0, BlockSize);
}

void TBIFFStream::PutBytes(const std::uint8_t* in, std::size_t n, bool encrypt) {
    while (n > 0) {
        std::size_t k = std::min<std::size_t>(n, BlockSize - blockPos_);
        std::memcpy(plain_ + blockPos_, in, k);
        // Marked even while encryption is off, because it may start before this block is written;
        // bytes put in earlier then stay clear.
        if (!encrypt) std::memset(clearMask_ + blockPos_, 1, k);
        blockPos_ += static_cast<std::int32_t>(k);
        in += k;
        n -= k;
        // A full block goes out at once, so there is always room for at least one byte at the top
        // of the loop.
        if (blockPos_ == BlockSize) WriteBlock();
    }
}

void TBIFFStream::WriteRecord() {
    // Record.Size is not consulted. The size field has 16 bits, so a body must stay within 65,535
    // bytes to be written whole.
    std::size_t size = static_cast<std::size_t>(Record.Body.Size()) & 0xFFFF;
    std::uint8_t header[4];
    plat::WriteLE16(header, static_cast<std::uint16_t>(Record.RecordType));
    plat::WriteLE16(header + 2, static_cast<std::uint16_t>(size));
    PutBytes(header, 4, false);
    if (size == 0) return;
    const std::uint8_t* body = Record.Body.Memory();
    std::size_t clearPart = IsClearTextRecord(Record.RecordType)   ? size
                            : Record.RecordType == kRecBoundSheet ? std::min<std::size_t>(4, size)
                                                                   : 0;
    PutBytes(body, clearPart, false);
    PutBytes(body + clearPart, size - clearPart, encrypted_);
}

void TBIFFStream::Flush() {
    // Full blocks were already written by PutBytes. Call this after the last record: later records
    // would start in a new block, behind zeros at which ReadRecord stops.
    if (blockPos_ <= 0) return;
    // The rest of the block holds no record: it stays zero in clear text, so that a
    // reader meets record number 0 there rather than encrypted noise.
    std::memset(clearMask_ + blockPos_, 1, BlockSize - blockPos_);
    WriteBlock();
}

void TBIFFStream::StartDecryption(const TKeyMaterial& key) {
    key_ = key;
    encrypted_ = true;
    // A keystream or body deciphered with another key is not this key's.
    if (!keystreams_) keystreams_ = std::make_unique_for_overwrite<TKeystreams>();
    // No block has number -1, so every slot counts as empty.
    std::fill(std::begin(keystreams_->Blocks), std::end(keystreams_->Blocks), -1);
    plainAt_ = -1;
    // The block in hand was read before the key was known, and the records after the current one
    // may lie in it.
    if (blockValid_) CryptBiffBlock(plain_, cipher_, static_cast<std::uint32_t>(blockNumber_), key_);
}

void TBIFFStream::StartEncryption(const TKeyMaterial& key) {
    key_ = key;
    // The block in hand is not touched; WriteBlock encrypts it as a whole apart from its marked
    // bytes. No keystream slots are made here, so random access to bodies needs StartDecryption.
    encrypted_ = true;
}

std::int32_t TBIFFStream::GetSize() { return stream_.GetSize(); }

std::int32_t TBIFFStream::GetPosition() {
    // Once ReadRecordAt has been used its end offset counts; before that the file stream's own
    // position, which sequential reading moves by blocks.
    return after_ >= 0 ? static_cast<std::int32_t>(after_) : stream_.GetPosition();
}

void TBIFFStream::Load() {
    // Size and last nonzero byte are determined once, at the first random access.
    loaded_ = true;
    const std::span<const std::uint8_t> memory = stream_.ContentView();
    if (!memory.empty()) {
        all_ = memory.data();
        allSize_ = static_cast<std::int64_t>(memory.size());
        lastNonZero_ = allSize_ - 1;
        while (lastNonZero_ >= 0 && all_[lastNonZero_] == 0) --lastNonZero_;
        return;
    }
    allSize_ = static_cast<std::int64_t>(stream_.ContentSize());
    // The last byte that is not zero, looked for from the end a piece at a time.
    lastNonZero_ = allSize_ - 1;
    std::uint8_t piece[4096];
    while (lastNonZero_ >= 0) {
        // With 10,000 bytes the first piece starts at 5904; if it is all zeros, the next starts at
        // 1808 and the last covers 0 to 1807. A stream of zeros only ends with -1.
        const std::int64_t from = std::max<std::int64_t>(0, lastNonZero_ + 1 - static_cast<std::int64_t>(sizeof piece));
        stream_.CopyContentAt(static_cast<std::uint64_t>(from), piece, static_cast<std::size_t>(lastNonZero_ + 1 - from));
        while (lastNonZero_ >= from && piece[lastNonZero_ - from] == 0) --lastNonZero_;
        if (lastNonZero_ >= from) break;
    }
}

const std::uint8_t* TBIFFStream::BytesElsewhere(std::int64_t at, std::size_t n) {
    // The other window is tried first and, failing that, reloaded; the one used last survives, so
    // going back and forth between two places needs no new copying.
    lastWindow_ = 1 - lastWindow_;
    TWindow& w = windows_[lastWindow_];
    if (w.Holds(at, n)) return w.bytes.get() + (at - w.start);
    // The window starts where it is asked for: the walk reads on from there.
    if (!w.bytes) w.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
    w.start = at;
    // Near the end of the stream the window is shorter, and Holds goes by this size.
    w.size = std::min<std::int64_t>(static_cast<std::int64_t>(kWindowBytes), allSize_ - at);
    stream_.CopyContentAt(static_cast<std::uint64_t>(at), w.bytes.get(), static_cast<std::size_t>(w.size));
    return w.bytes.get();
}

const std::uint8_t* TBIFFStream::Keystream(std::int64_t block) {
    // Block 18 shares slot 2 with block 2 and replaces it there.
    const int slot = static_cast<int>(block % kKeySlots);
    if (block != keystreams_->Blocks[slot]) {
        // The cipher is the block's keystream laid over its bytes: the keystream of zeros is the keystream.
        const std::uint8_t zeros[BlockSize] = {};
        CryptBiffBlock(zeros, keystreams_->Bytes[slot], static_cast<std::uint32_t>(block), key_);
        keystreams_->Blocks[slot] = block;
    }
    return keystreams_->Bytes[slot];
}

std::size_t TBIFFStream::CopyBodyAt(std::int64_t at, std::uint16_t type, std::size_t size, std::uint8_t* out) {
    const std::int64_t from = at + 4;
    // The length is cut at the end of the stream: with 5000 bytes, a header at 4990 and a size of
    // 20 leave 6 body bytes. A body starting past the end gives 0.
    const std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(allSize_ - from, 0, static_cast<std::int64_t>(size)));
    if (!out || n == 0) return n;
    const std::uint8_t* body = Bytes(from, n);
    if (!encrypted_) {
        std::memcpy(out, body, n);
        return n;
    }
    const std::size_t clearPart = IsClearTextRecord(type) ? n : type == kRecBoundSheet ? std::min<std::size_t>(4, n) : 0;
    std::memcpy(out, body, clearPart);
    // The rest deciphered a block's piece at a time.
    for (std::size_t i = clearPart; i < n;) {
        const std::int64_t pos = from + static_cast<std::int64_t>(i);
        // The key byte follows from the stream offset: offset 2148 takes byte 100 of block 2's
        // keystream, and the piece ends after at most 924 bytes, where block 3 begins.
        const std::uint8_t* key = Keystream(pos / BlockSize) + pos % BlockSize;
        const std::size_t piece = std::min<std::size_t>(n - i, static_cast<std::size_t>(BlockSize - pos % BlockSize));
        for (std::size_t j = 0; j < piece; ++j) out[i + j] = static_cast<std::uint8_t>(body[i + j] ^ key[j]);
        i += piece;
    }
    return n;
}

std::string_view TBIFFStream::PlainBodyAt(std::int64_t at, std::uint16_t type, std::size_t size) {
    const std::size_t n = CopyBodyAt(at, type, size, nullptr);
    // The type is compared as well, since it decides how much of the body is clear text. A longer
    // body already deciphered serves any shorter request from its start.
    if (at != plainAt_ || type != plainType_ || plainBody_.size() < n) {
        // Growing by doubling keeps a search over every length of one body linear in its length.
        // No body is longer than its 16-bit length can say.
        const std::size_t more = plainAt_ == at && plainType_ == type ? std::min<std::size_t>(2 * plainBody_.size(), 0xFFFF) : 0;
        // The doubled length may reach past the end of the stream, so it is cut again before the
        // buffer is sized.
        plainBody_.resize(CopyBodyAt(at, type, std::max(n, more), nullptr));
        CopyBodyAt(at, type, plainBody_.size(), plainBody_.data());
        plainAt_ = at;
        plainType_ = type;
    }
    return {reinterpret_cast<const char*>(plainBody_.data()), n};
}

bool TBIFFStream::BodyFitsAt(std::int64_t at, std::uint16_t type, std::size_t size) {
    return RecordBodyFits(type, BodyAt(at, type, size));
}

std::string_view TBIFFStream::BodyAt(std::int64_t at, std::uint16_t type, std::size_t size) {
    LoadAll();
    if (encrypted_) return PlainBodyAt(at, type, size);
    // A clear stream's body is looked at where it lies.
    const std::int64_t from = at + 4;
    const std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(allSize_ - from, 0, static_cast<std::int64_t>(size)));
    // Bytes must not be asked for an offset at or past the end, so an empty body returns before
    // it.
    if (n == 0) return {};
    return {reinterpret_cast<const char*>(Bytes(from, n)), n};
}

void TBIFFStream::ReadRecordAt(std::int64_t at, std::uint16_t type, std::size_t size) {
    LoadAll();
    // Straight into the record's body: the walk reads every record so.
    const std::size_t n = CopyBodyAt(at, type, size, nullptr);
    Record.RecordType = type;
    // The length really available is recorded, which may be less than the size asked for.
    Record.Size = static_cast<std::uint32_t>(n);
    Record.Body.SetSize(static_cast<std::int64_t>(n));
    if (encrypted_ && n > 0) {
        // Usually deciphered already, when the walk looked whether it fits.
        std::memcpy(Record.Body.Memory(), PlainBodyAt(at, type, n).data(), n);
    } else {
        CopyBodyAt(at, type, size, static_cast<std::uint8_t*>(Record.Body.Memory()));
    }
    Record.Body.SetPosition(0);
    recordOffset_ = at;
    // Makes GetPosition report the offset after this record; the block position used by ReadRecord
    // does not move.
    after_ = at + 4 + static_cast<std::int64_t>(n);
}

void TBIFFStream::Rewind() { stream_.Seek(0, 0); }

}  // namespace xls

// The record layer of a workbook stream. Every record is a 4-byte header
// (record number and body size, 16-bit little-endian each) and a body.
// TEasyStream holds one body in memory with typed little-endian access;
// TBIFFStream reads and writes whole records over the "Workbook" stream of a
// compound file through 1024-byte blocks, which is the unit of the workbook
// cipher: with encryption on, record bodies are encrypted or decrypted with
// the keystream of their block, while the record headers and the bodies the
// format keeps readable stay in clear text.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/byte_order.h"
#include "workbook/common/block_pool.h"
#include "workbook/records/crypto.h"
#include "workbook/records/record_types.h"

namespace xls {

class TCFileStream;

// A growable byte buffer with a position; reads and writes move the position.
class TEasyStream {
public:
    // Basic stream operations. Reading is inline: the reader takes every
    // field of every record through it.
    std::int64_t Read(void* buffer, std::int64_t count) {
        const std::int64_t n = count < Remaining() ? count : Remaining();
        if (buffer == nullptr || n <= 0) return 0;
        std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count);
    // Origin 0 from the start, 1 from the current position, 2 from the end. A
    // target before the start is refused (the position stays); the result is the position.
    std::int64_t Seek(std::int64_t offset, int origin);
    std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t Position() const { return position_; }
    void SetPosition(std::int64_t p) { Seek(p, 0); }
    // Truncates or extends with zeros; the position is kept, but not beyond the new end.
    void SetSize(std::int64_t size);
    void Clear();
    // Writes `count` bytes of `source`, read from its position, at this stream's
    // position (the whole source from its start when count is 0); the result is
    // the bytes copied.
    std::int64_t CopyFrom(TEasyStream& source, std::int64_t count);
    const std::uint8_t* Memory() const { return data_.data(); }
    std::uint8_t* Memory() { return data_.data(); }

    // Typed access, all little-endian. The small reads are inline too: the
    // cell records are read field by field.
    bool ReadByte(std::uint8_t& b) {
        if (Remaining() < 1) return false;
        b = data_[static_cast<std::size_t>(position_++)];
        return true;
    }
    bool ReadWord(std::uint16_t& w) {
        if (Remaining() < 2) return false;
        w = plat::ReadLE16(data_.data() + position_);
        position_ += 2;
        return true;
    }
    bool ReadDWord(std::uint32_t& d) {
        if (Remaining() < 4) return false;
        d = plat::ReadLE32(data_.data() + position_);
        position_ += 4;
        return true;
    }
    bool ReadLongInt(std::int32_t& i);
    bool ReadBlock(void* buffer, std::int64_t n);  // true when exactly n bytes were read
    // When fewer than n bytes remain: false and nothing read, s unchanged.
    bool ReadString(std::string& s, std::int64_t n);
    std::int64_t Skip(std::int64_t n);
    std::int64_t WriteByte(std::uint8_t v);
    std::int64_t WriteWord(std::uint16_t v);
    std::int64_t WriteDWord(std::uint32_t v);
    std::int64_t WriteBlock(const void* buffer, std::int64_t n);
    std::int64_t Remaining() const { return position_ < Size() ? Size() - position_ : 0; }

private:
    std::vector<std::uint8_t> data_;
    std::int64_t position_ = 0;
};

struct TBIFFRecord {
    TEasyStream Body;              // after a read, positioned at 0
    std::uint32_t RecordType = 0;  // 16-bit record number
    std::uint32_t Size = 0;        // 16-bit body size as read; writing takes the size of Body
};

// Record numbers the block layer treats specially.
inline constexpr std::uint16_t kRecBOF = rtBOF;
inline constexpr std::uint16_t kRecBoundSheet = rtBoundSheet;
inline constexpr std::uint16_t kRecInterfaceHdr = rtInterfaceHdr;
inline constexpr std::uint16_t kRecUsrExcl = rtUsrExcl;
inline constexpr std::uint16_t kRecFileLock = rtFileLock;
inline constexpr std::uint16_t kRecRRDInfo = rtRRDInfo;
inline constexpr std::uint16_t kRecRRDHead = rtRRDHead;

// Records whose bodies the format never encrypts: BOF, FILEPASS, INTERFACEHDR,
// USREXCL, FILELOCK, RRDINFO and RRDHEAD. (BOUNDSHEET keeps its first 4 bytes,
// the stream offset of its sheet, in clear text.)
bool IsClearTextRecord(std::uint32_t recordType);

class TBIFFStream {
public:
    static constexpr int BlockSize = 1024;

    explicit TBIFFStream(TCFileStream& stream);

    // Reads the next record into Record; false at the end of the records (the
    // stream ends, or a record number 0 is met, or a body is cut short).
    bool ReadRecord() { return ReadNext(true); }
    // The same, but a record number 0 is a record like any other: some
    // writers put empty records of number 0 between the records of a stream,
    // and only the reader of the whole stream can tell them from the zeros
    // that pad the stream after its last record.
    bool ReadAnyRecord() { return ReadNext(false); }
    // Writes Record: its RecordType and the whole of its Body (low 16 bits of the size).
    void WriteRecord();
    // Writes the current block when it holds any bytes, always as a whole block.
    // The part of the block after the last record stays zero in clear text.
    void Flush();
    // Decryption on, with the current block decrypted at once.
    void StartDecryption(const TKeyMaterial& key);
    // Encryption on for every byte written from now on.
    void StartEncryption(const TKeyMaterial& key);

    std::int32_t GetSize();
    std::int32_t GetPosition();

    // Random access over the whole stream, for a reader that looks where a
    // record's length leads before it takes the record. Headers are always
    // clear text; bodies are decrypted once decryption is on.
    // Inline, as the look-ups below: the walk asks them several times a record.
    std::int64_t StreamSize() {
        LoadAll();
        return allSize_;
    }
    // The header at stream offset `at`; false when fewer than 4 bytes are left there.
    bool HeaderAt(std::int64_t at, std::uint16_t& type, std::uint16_t& size) {
        LoadAll();
        if (at < 0 || at + 4 > allSize_) return false;
        const std::uint8_t* header = Bytes(at, 4);
        type = plat::ReadLE16(header);
        size = plat::ReadLE16(header + 2);
        return true;
    }
    // Whether every byte from `at` to the end of the stream is zero.
    bool ZerosFrom(std::int64_t at) {
        LoadAll();
        return at > lastNonZero_;
    }
    // Whether the body of the record at `at`, read as `size` bytes, fits its kind (RecordBodyFits).
    bool BodyFitsAt(std::int64_t at, std::uint16_t type, std::size_t size);
    // The body of the record of `type` at `at`, read as `size` bytes (fewer when the stream ends first),
    // deciphered. Valid until the next call.
    std::string_view BodyAt(std::int64_t at, std::uint16_t type, std::size_t size);
    // Reads into Record the record of `type` whose header is at `at`, with a
    // body of `size` bytes (fewer when the stream ends first); GetPosition is
    // then the offset after it.
    void ReadRecordAt(std::int64_t at, std::uint16_t type, std::size_t size);
    // The stream offset at which the record last read begins.
    std::int64_t RecordOffset() const { return recordOffset_; }
    void Rewind();

    TBIFFRecord Record;
    bool Encrypted() const { return encrypted_; }
    std::int32_t BlockNumber() const { return blockNumber_; }

private:
    bool ReadNext(bool zeroEnds);
    void LoadAll() {
        if (!loaded_) Load();
    }
    void Load();
    // Copies the body of the record at `at` (at most `size` bytes, deciphered) to `out`; returns its length.
    // With no `out`, only the length.
    std::size_t CopyBodyAt(std::int64_t at, std::uint16_t type, std::size_t size, std::uint8_t* out);
    // The first `size` body bytes of the record of `type` at `at`, deciphered (fewer when the stream ends
    // first). Valid until the next call.
    std::string_view PlainBodyAt(std::int64_t at, std::uint16_t type, std::size_t size);
    bool ReadBlock();
    void WriteBlock();
    // Takes n bytes of the current read position, from the clear or the decrypted block.
    bool TakeBytes(std::uint8_t* out, std::size_t n, bool clear);
    // Puts n bytes into the block being written.
    void PutBytes(const std::uint8_t* in, std::size_t n, bool encrypt);

    TCFileStream& stream_;
    bool encrypted_ = false;
    TKeyMaterial key_{};
    bool blockValid_ = false;
    std::uint8_t plain_[BlockSize] = {};
    std::uint8_t cipher_[BlockSize] = {};
    std::uint8_t clearMask_[BlockSize] = {};
    std::int32_t blockNumber_ = -1;
    std::int32_t blockPos_ = 0;
    std::int64_t recordOffset_ = 0;
    // Bytes of the current block that came from the stream (fewer than a block only at its end).
    std::int32_t blockFill_ = 0;
    // The random access: a stream whose bytes lie in memory in one piece is
    // looked at where it lies (all_). Any other is read through two windows:
    // the walk looks a few records ahead of where it stands and comes back,
    // and a copy of the whole would be megabytes of fresh memory for bytes
    // each looked at once or twice. A window holds more than the longest
    // record, header included.
    bool loaded_ = false;
    static constexpr std::size_t kWindowBytes = 128 * 1024;
    static_assert(kWindowBytes >= 4 + 0xFFFF);
    struct TWindow {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::int64_t start = 0;
        std::int64_t size = 0;  // 0: nothing loaded
        bool Holds(std::int64_t at, std::size_t n) const {
            return size > 0 && at >= start && at + static_cast<std::int64_t>(n) <= start + size;
        }
    };
    TWindow windows_[2];
    int lastWindow_ = 0;  // the window used last, kept when the other is loaded anew
    // Bytes [at, at + n) of the stream, which lie inside it, n at most kWindowBytes. Valid until the next call.
    const std::uint8_t* Bytes(std::int64_t at, std::size_t n) {
        if (all_ != nullptr) return all_ + at;
        const TWindow& w = windows_[lastWindow_];
        if (w.Holds(at, n)) return w.bytes.get() + (at - w.start);
        return BytesElsewhere(at, n);
    }
    // Bytes when the window used last does not hold them.
    const std::uint8_t* BytesElsewhere(std::int64_t at, std::size_t n);
    // The keystream of the stream's block number `block`.
    const std::uint8_t* Keystream(std::int64_t block);
    const std::uint8_t* all_ = nullptr;
    std::int64_t allSize_ = 0;
    std::int64_t lastNonZero_ = -1;
    std::int64_t after_ = -1;
    // The keystreams of the blocks deciphered last, a slot each by the block's number: the walk looks a
    // record or two ahead, and up to a longest record ahead where a length is damaged, and comes back.
    // Taken when decryption starts.
    static constexpr int kKeySlots = 16;
    struct TKeystreams {
        std::int64_t Blocks[kKeySlots];
        std::uint8_t Bytes[kKeySlots][BlockSize];
    };
    std::unique_ptr<TKeystreams> keystreams_;
    // The body deciphered last, from its start: the walk looks at a body before it takes it, and at many
    // lengths of it when its length is damaged; each look would otherwise decipher it again.
    std::int64_t plainAt_ = -1;
    std::uint16_t plainType_ = 0;
    std::vector<std::uint8_t> plainBody_;
};

}  // namespace xls

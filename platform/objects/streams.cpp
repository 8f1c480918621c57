// Byte streams.
#include "platform/objects/streams.h"

#include <algorithm>
#include <cstring>

namespace ui {

// Measures by seeking to the end, then puts the position back, so callers such as CopyFrom can ask
// for the size midway.
std::int64_t TStream::Size() {
    std::int64_t here = Seek(0, soCurrent);
    std::int64_t size = Seek(0, soEnd);
    Seek(here, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // Makes a single Read call and treats a short count as failure; the position may already have
    // moved by then. A zero count skips Read altogether.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // The rewind makes the copy start at byte 0, and count becomes the real size so that the
    // return value reports it.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Caps memory at 64 KiB: a copy of 150000 bytes runs as 65536, 65536 and 18928.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 65536)));
    std::int64_t left = count;
    while (left > 0) {
        std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()));
        // A source that ends before count raises EReadError here, with the earlier chunks already
        // written to this stream.
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    auto size = static_cast<std::int64_t>(data_.size());
    // Seek can leave the position past the end, so this test also keeps size - position_ below
    // from going negative.
    if (count <= 0 || position_ >= size) return 0;
    std::int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    std::int64_t end = position_ + count;
    // Growing zero-fills any gap: with 4 bytes stored and the position at 10, writing 2 bytes
    // gives 12, of which bytes 4 to 9 are zero.
    if (end > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : static_cast<std::int64_t>(data_.size());
    // Only the lower bound is clamped. A position past the end is kept, and the data doesn't grow
    // until Write.
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    position_ = std::min(position_, static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

}  // namespace ui

// The in-process registry of shared blocks.
#include "tracing/options/shared_block.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "tracing/util/text_helpers.h"

namespace tracing {

namespace {

// Keeps named byte blocks in one process-wide map guarded by one mutex. Storing puts a 4-byte size
// prefix before the content and reading strips it again, so the map holds complete images. Callers
// receive copies, so a change to returned bytes reaches other readers only through
// WriteSharedBlock.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
// Built on first use, so it exists even for callers that run during static initialisation. Hold
// Lock() for as long as the reference or an iterator is in use.
std::map<std::string, std::vector<std::uint8_t>>& Blocks() {
    static std::map<std::string, std::vector<std::uint8_t>> blocks;
    return blocks;
}

// The prefix counts itself and is stored low byte first: 3 content bytes give a total of 7, stored
// as 07 00 00 00. Empty content gives the prefix alone.
std::vector<std::uint8_t> Image(const std::uint8_t* content, std::size_t size) {
    std::vector<std::uint8_t> image(size + 4);
    const auto total = static_cast<std::uint32_t>(size + 4);
    for (int i = 0; i < 4; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
    if (size) std::memcpy(image.data() + 4, content, size);
    return image;
}

std::vector<std::uint8_t> Content(const std::vector<std::uint8_t>& image) {
    std::uint32_t total = 0;
    for (int i = 3; i >= 0; --i) total = (total << 8) | image[static_cast<std::size_t>(i)];
    // Limits the stored total to the bytes really held; the max with 4 below turns a smaller total
    // into empty content instead of a reversed range.
    const std::size_t size = std::min<std::size_t>(total, image.size());
    return std::vector<std::uint8_t>(image.begin() + 4, image.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(size, 4)));
}

}  // namespace

std::string SharedBlockName(pid_t pid, const void* moduleHandle) {
    return HexText(static_cast<unsigned>(pid), 8) + HexText(reinterpret_cast<std::uintptr_t>(moduleHandle), 16);
}

std::vector<std::uint8_t> CreateSharedBlock(const std::string& name, std::size_t contentSize) {
    std::lock_guard<std::mutex> guard(Lock());
    auto& blocks = Blocks();
    auto it = blocks.find(name);
    // contentSize counts only for a new name, so the returned content can be longer or shorter
    // than asked.
    if (it == blocks.end()) {
        const std::vector<std::uint8_t> zeros(contentSize);
        it = blocks.emplace(name, Image(zeros.data(), zeros.size())).first;
    }
    return Content(it->second);
}

void WriteSharedBlock(const std::string& name, const std::vector<std::uint8_t>& content) {
    std::lock_guard<std::mutex> guard(Lock());
    Blocks()[name] = Image(content.data(), content.size());
}

std::optional<std::vector<std::uint8_t>> OpenSharedBlock(const std::string& name) {
    std::lock_guard<std::mutex> guard(Lock());
    // Uses find, since operator[] would create an empty image without a prefix.
    const auto it = Blocks().find(name);
    if (it == Blocks().end()) return std::nullopt;
    return Content(it->second);
}

std::optional<std::vector<std::uint8_t>> SharedBlockImage(const std::string& name) {
    std::lock_guard<std::mutex> guard(Lock());
    const auto it = Blocks().find(name);
    if (it == Blocks().end()) return std::nullopt;
    return it->second;
}

void CloseSharedBlock(const std::string& name) {
    std::lock_guard<std::mutex> guard(Lock());
    Blocks().erase(name);
}

}  // namespace tracing

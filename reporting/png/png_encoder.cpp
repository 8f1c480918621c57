// Octree colour reduction and the PNG writer.
#include "reporting/png/png_encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <fstream>
#include <memory>

namespace reporting {

namespace {

// A node is either a leaf with the sums of its pixels or an inner node that only leads to
// children. Inner sums stay zero until Reduce turns the node into a leaf. PaletteIndex means
// something only in leaves, after Collect.
struct OctreeNode {
    bool Leaf = false;
    // 64-bit sums: a leaf may hold far more than 2^24 bright pixels.
    std::uint64_t Count = 0, Red = 0, Green = 0, Blue = 0;
    std::array<std::unique_ptr<OctreeNode>, 8> Children;
    OctreeNode* NextReducible = nullptr;
    int PaletteIndex = 0;
};

// Groups colours by their bits, one level per bit from the highest down. All pixels are added
// first, with Reduce in between to limit the leaves; then Collect numbers the leaves, and only
// then can IndexOf be asked. root_ owns all nodes, and reducible_ holds plain pointers to the
// inner nodes of each level.
class Octree {
public:
    void Add(std::uint32_t rgb) {
        const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        std::unique_ptr<OctreeNode>* slot = &root_;
        for (int depth = 0;; ++depth) {
            if (!*slot) {
                *slot = std::make_unique<OctreeNode>();
                if (depth == 8) {
                    (*slot)->Leaf = true;
                    ++leaves_;
                } else {
                    (*slot)->NextReducible = reducible_[depth];
                    // New inner nodes go to the front of their level's list, so Reduce merges the
                    // newest one first.
                    reducible_[depth] = slot->get();
                }
            }
            OctreeNode& node = **slot;
            // Reached at depth 8, or earlier where a merged node now stands for all colours below
            // it. Nodes at depth 8 are leaves from the start, so the shift below never drops under
            // 0.
            if (node.Leaf) {
                ++node.Count;
                node.Red += r;
                node.Green += g;
                node.Blue += b;
                return;
            }
            const int shift = 7 - depth;
            // One bit each of red, green and blue picks the child. For 0xFF8000 the top bits are
            // 1, 1 and 0, which gives child 6; the next bits 1, 0 and 0 give child 4.
            const int index = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
            slot = &node.Children[static_cast<std::size_t>(index)];
        }
    }

    int Leaves() const { return leaves_; }

    // Merges the children of one inner node into it. The deepest level that has inner nodes is
    // used, so all the children are leaves and no node still listed in reducible_ is destroyed.
    void Reduce() {
        int level = 7;
        while (level > 0 && !reducible_[level]) --level;
        OctreeNode* node = reducible_[level];
        if (!node) return;
        reducible_[level] = node->NextReducible;
        int merged = 0;
        for (auto& child : node->Children) {
            if (!child) continue;
            node->Count += child->Count;
            node->Red += child->Red;
            node->Green += child->Green;
            node->Blue += child->Blue;
            child.reset();
            ++merged;
        }
        node->Leaf = true;
        // The children are gone and the node itself is a new leaf: three children lower the count
        // by 2, a single child leaves it unchanged.
        leaves_ += 1 - merged;
    }

    void Collect(std::array<std::uint32_t, 256>& palette) {
        int next = 0;
        Collect(root_.get(), palette, next);
    }

    int IndexOf(std::uint32_t rgb) const {
        const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        const OctreeNode* node = root_.get();
        for (int depth = 0; node && !node->Leaf; ++depth) {
            const int shift = 7 - depth;
            const int index = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
            node = node->Children[static_cast<std::size_t>(index)].get();
        }
        // Follows the same bits as Add, so a colour that was added ends at its leaf. A path that
        // was never built gives entry 0.
        return node ? node->PaletteIndex : 0;
    }

private:
    void Collect(OctreeNode* node, std::array<std::uint32_t, 256>& palette, int& next) {
        if (!node) return;
        if (node->Leaf) {
            if (next < 256 && node->Count > 0) {
                // The entry is the mean of all pixels in the leaf, rounded down in each channel.
                // Leaves are numbered in the order of the walk.
                const std::uint64_t r = node->Red / node->Count, g = node->Green / node->Count,
                                    b = node->Blue / node->Count;
                palette[static_cast<std::size_t>(next)] = static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
                node->PaletteIndex = next++;
            }
            return;
        }
        for (auto& child : node->Children) Collect(child.get(), palette, next);
    }

    std::unique_ptr<OctreeNode> root_;
    std::array<OctreeNode*, 8> reducible_{};
    int leaves_ = 0;
};

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The size field counts only the data, while the checksum covers the type and the data, hence size
// + 4. The start is kept as an index because the inserts may move the buffer. data must not point
// into out.
void WriteChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    PutBigEndian(out, PngCrc32(out.data() + typeAt, size + 4));
}

// Upper limit for the data of one IDAT chunk. The compressed stream runs on across chunks, so it
// can be cut at any byte.
constexpr std::size_t kIdatSize = 0x3FFFF;

}  // namespace

std::uint32_t PngCrc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Undoes the final inversion of an earlier call, so a checksum can be continued by passing the
    // previous result as crc.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

TPalettedImage ReduceToPalette(const TRgbImage& image) {
    TPalettedImage out;
    out.Width = image.Width;
    out.Height = image.Height;
    Octree tree;
    for (std::uint32_t pixel : image.Pixels) {
        tree.Add(pixel);
        while (tree.Leaves() > 256) tree.Reduce();
    }
    tree.Collect(out.Palette);
    out.Indices.reserve(image.Pixels.size());
    // A second pass is needed: the indexes are fixed only when all pixels are in the tree. With at
    // most 256 leaves they fit a byte.
    for (std::uint32_t pixel : image.Pixels) out.Indices.push_back(static_cast<std::uint8_t>(tree.IndexOf(pixel)));
    return out;
}

std::vector<std::uint8_t> EncodePng(const TPalettedImage& image) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.Width));
    PutBigEndian(header, static_cast<std::uint32_t>(image.Height));
    // Bit depth 8, colour type 3 for palette images, then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 3, 0, 0, 0});
    WriteChunk(out, "IHDR", header.data(), header.size());
    std::vector<std::uint8_t> palette;
    for (std::uint32_t c : image.Palette) {
        palette.push_back(static_cast<std::uint8_t>(c >> 16));
        palette.push_back(static_cast<std::uint8_t>(c >> 8));
        palette.push_back(static_cast<std::uint8_t>(c));
    }
    WriteChunk(out, "PLTE", palette.data(), palette.size());

    std::vector<std::uint8_t> buffer(kIdatSize);
    z_stream stream{};
    deflateInit(&stream, 9);
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // Writes the full buffer as one chunk and hands it back to zlib empty.
    auto flushFull = [&] {
        WriteChunk(out, "IDAT", buffer.data(), buffer.size());
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
    };
    auto feed = [&](const std::uint8_t* data, std::size_t size) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        // Runs until zlib has taken all the input, since data may change or go away after the
        // call. A full buffer is emptied at once, because deflate cannot go on without output
        // space.
        while (stream.avail_in > 0) {
            deflate(&stream, Z_NO_FLUSH);
            if (stream.avail_out == 0) flushFull();
        }
    };
    // Each row of a PNG starts with a filter byte; 0 means the row is stored unfiltered.
    const std::uint8_t filter = 0;
    const std::size_t width = static_cast<std::size_t>(image.Width);
    for (int y = 0; y < image.Height; ++y) {
        feed(&filter, 1);
        // Rows lie back to back without padding, so Indices must hold Width times Height entries.
        feed(image.Indices.data() + static_cast<std::size_t>(y) * width, width);
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    while (true) {
        // The input has ended, but zlib may still hold more output than fits the buffer. It is
        // called until it reports the end of the stream, with the buffer emptied in between.
        const int result = deflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) break;
        if (stream.avail_out == 0)
            flushFull();
        else if (result != Z_OK)
            break;  // no progress possible; never loop forever
    }
    const std::size_t left = buffer.size() - stream.avail_out;
    if (left > 0) WriteChunk(out, "IDAT", buffer.data(), left);
    deflateEnd(&stream);
    WriteChunk(out, "IEND", nullptr, 0);
    return out;
}

std::vector<std::uint8_t> EncodePng(const TRgbImage& image) { return EncodePng(ReduceToPalette(image)); }

bool SaveScreenshotPng(const TRgbImage& image, const std::string& path) {
    // EncodePng takes the row positions from width and height, so a pixel count that does not
    // match would make it read outside the indexes.
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        return false;
    const std::vector<std::uint8_t> png = EncodePng(image);
    // A picture of the user's screen: readable by its user only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The mode given to open counts only for a new file; an existing one gets its rights narrowed
    // here, before any pixel data is written.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < png.size()) {
        const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // close comes first in the test so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

}  // namespace reporting

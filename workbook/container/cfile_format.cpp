/*
 * Converts between compound-file images and in-memory trees of storages and streams. Parse runs a
 * Parser over an image: its steps fill shared tables (FAT, directory, mini stream) that later
 * steps depend on, and the result is a tree of Entry objects. Small streams are copied into the
 * entry, while larger ones are kept as runs of image offsets that Entry::Content reads later from
 * the same image. Serialize goes the other way: Writer flattens the tree into numbered nodes,
 * assigns sectors to them, then sends the bytes front to back to a sink, which never has to seek.
 */
#include "workbook/container/cfile_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/byte_order.h"
#include "platform/base/text.h"

namespace xls::cfb {

namespace {

// FAT and mini FAT sectors are read straight into vectors of 32-bit words, and EmitWords writes
// such vectors out as raw bytes. Neither path swaps bytes, so a big-endian build would produce
// wrong sector numbers.
static_assert(std::endian::native == std::endian::little, "the image is copied as little-endian words");

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
// The marker values above all exceed this limit, so Claim turns a marker away when it appears
// where a real sector number is needed.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kHeaderDifatCount = 109;
constexpr std::uint64_t kMaxStreamSize = 0x7FFFFFFF;  // positions are 32-bit signed in the library
// Deeper nesting than any real document uses; bounds the recursion of the trees built from the directory.
constexpr std::size_t kMaxStorageDepth = 256;

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : std::uint8_t { kTypeUnused = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

using plat::ReadLE16;
using plat::ReadLE32;
using plat::WriteLE16;
using plat::WriteLE32;

// Rounds up, so 513 bytes in 512-byte sectors need 2 and 0 bytes need 0. The divisor must not be
// zero, and the sum a + b - 1 must fit in 64 bits.
std::size_t CeilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::size_t>((a + b - 1) / b); }

[[noreturn]] void Fail(FormatError::Scope scope, const std::string& reason) { throw FormatError(scope, reason); }

// One decoded directory record. The links are indexes into the directory, with kNoStream meaning
// no link, and the defaults describe an unused slot.
struct DirEntry {
    std::u16string name;
    std::uint8_t type = kTypeUnused;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// An instance serves one parse: ReadDirectory appends to the names in dir_, so a second Execute
// would double them. The image is held by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const ImageSource& image) : src_(image), size_(image.Size()) {}

    // The order is fixed by the data. The header gives the sector size and the starting sectors,
    // the FAT is needed to follow a chain, the directory's first entry locates the mini stream,
    // and BuildTree copies small streams out of that mini stream. A failure in a step throws and
    // ends the whole parse, with the scope telling the caller how far the damage reaches.
    Entry Execute() {
        ReadHeader();
        ReadFat();
        ReadDirectory();
        ReadMiniStream();
        return BuildTree();
    }

private:
    const ImageSource& src_;
    std::uint64_t size_;
    std::uint8_t header_[kHeaderSize] = {};
    int major_ = 3;
    std::size_t ss_ = 512;
    std::size_t nsect_ = 0;             // sectors that start inside the image
    std::vector<std::uint32_t> fat_;
    std::vector<bool> used_;            // sector already part of a chain or a table
    std::vector<DirEntry> dir_;
    std::vector<std::uint8_t> mini_;    // the mini stream
    std::vector<std::uint32_t> miniFat_;
    std::vector<bool> miniUsed_;
    std::uint32_t dirStart_ = 0, miniFatStart_ = kEndOfChain, difatStart_ = kEndOfChain, fatCount_ = 0;

    // The header fills one whole sector, so sector 0 starts at ss_ and sector 4 of a 512-byte
    // layout at 2560. The number is widened first because the product can exceed 32 bits.
    std::uint64_t SectorOffset(std::uint32_t s) const { return (static_cast<std::uint64_t>(s) + 1) * ss_; }

    // Marks a sector as owned; a second claim means a loop or a cross-link.
    void Claim(std::uint32_t s, FormatError::Scope scope, const char* what) {
        // The range test has to come before used_ is indexed.
        if (s > kMaxRegSect || s >= nsect_) Fail(scope, std::string("sector number out of range in ") + what);
        if (used_[s]) Fail(scope, std::string("sector chain loops or overlaps another in ") + what);
        used_[s] = true;
    }

    // The whole sector, which must be present in the image.
    void ReadSector(std::uint32_t s, std::uint8_t* out, FormatError::Scope scope, const char* what) const {
        // Used for tables, where a partial sector is an error. SizedChain is more lenient and
        // accepts a short last sector as long as the stream's own bytes are present.
        if (src_.ReadAt(SectorOffset(s), out, ss_) != ss_) Fail(scope, std::string("file ends inside ") + what);
    }

    void ReadHeader() {
        if (src_.ReadAt(0, header_, kHeaderSize) != kHeaderSize)
            Fail(FormatError::Document, "file too short for a compound-file header");
        const std::uint8_t* h = header_;
        if (std::memcmp(h, kSignature, 8) != 0) Fail(FormatError::Document, "not a compound file (bad signature)");
        if (ReadLE16(h + 28) != 0xFFFE) Fail(FormatError::Document, "bad byte-order mark");
        major_ = ReadLE16(h + 26);
        std::uint16_t shift = ReadLE16(h + 30);
        // The shift is the base-2 logarithm of the sector size: version 3 goes with 512 bytes and
        // version 4 with 4096, and no other pairing is accepted.
        if (!((major_ == 3 && shift == 9) || (major_ == 4 && shift == 12)))
            Fail(FormatError::Document, "unsupported version or sector size");
        if (ReadLE16(h + 32) != 6) Fail(FormatError::Document, "unsupported mini sector size");
        if (ReadLE32(h + 56) != kMiniStreamCutoff) Fail(FormatError::Document, "unsupported mini stream cutoff");
        ss_ = std::size_t{1} << shift;
        // A trailing partial sector counts. An image of 1300 bytes with 512-byte sectors has 788
        // bytes after the header, hence 2 sectors, the second holding 276 bytes. The comparison
        // keeps the unsigned subtraction from wrapping when the image is no longer than the header
        // sector.
        std::uint64_t sectors = size_ > ss_ ? CeilDiv(size_ - ss_, ss_) : 0;
        // Keeps real sector numbers below the marker values and within 32 bits.
        if (sectors > kMaxRegSect) Fail(FormatError::Document, "file too large");
        nsect_ = static_cast<std::size_t>(sectors);
        used_.assign(nsect_, false);
        fatCount_ = ReadLE32(h + 44);
        dirStart_ = ReadLE32(h + 48);
        miniFatStart_ = ReadLE32(h + 60);
        difatStart_ = ReadLE32(h + 68);
    }

    void ReadFat() {
        // The FAT needs no more sectors than it takes to map every sector of the file; a larger
        // count would make the tables grow with the file's nominal size, which costs nothing to
        // fake with a sparse file.
        const std::size_t perSector = ss_ / 4;
        // With 1000 sectors and 128 entries per FAT sector the limit is 8. An image with no
        // sectors has a limit of 0 and so fails here whatever the count says.
        if (fatCount_ == 0 || fatCount_ > CeilDiv(nsect_, perSector))
            Fail(FormatError::Document, "impossible number of FAT sectors for the size of the file");
        std::vector<std::uint32_t> fatSectors;
        fatSectors.reserve(fatCount_);
        // The first 109 FAT sector numbers sit in the header and the rest in the chain of DIFAT
        // sectors. The numbers are taken unchecked here; the Claim in the last loop rejects
        // markers, bad numbers and duplicates.
        for (std::size_t i = 0; i < kHeaderDifatCount && fatSectors.size() < fatCount_; ++i)
            fatSectors.push_back(ReadLE32(header_ + 76 + 4 * i));
        std::vector<std::uint8_t> sector(ss_);
        std::uint32_t next = difatStart_;
        while (fatSectors.size() < fatCount_) {
            if (next == kEndOfChain || next == kFreeSect)
                Fail(FormatError::Document, "DIFAT ends before all FAT sectors are listed");
            // Claiming before reading also ends the loop on a circular DIFAT, since a sector met
            // twice throws.
            Claim(next, FormatError::Document, "the DIFAT");
            ReadSector(next, sector.data(), FormatError::Document, "the DIFAT");
            // The last word of a DIFAT sector links to the next one, so a 512-byte sector lists
            // 127 FAT sectors, not 128.
            for (std::size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount_; ++i)
                fatSectors.push_back(ReadLE32(sector.data() + 4 * i));
            next = ReadLE32(sector.data() + 4 * (perSector - 1));
        }
        // The table may cover fewer sectors than the image has, which is why NextSector checks its
        // index against this size and not against nsect_.
        fat_.resize(fatSectors.size() * perSector);
        for (std::size_t i = 0; i < fatSectors.size(); ++i) {
            Claim(fatSectors[i], FormatError::Document, "the FAT");
            ReadSector(fatSectors[i], reinterpret_cast<std::uint8_t*>(fat_.data() + i * perSector),
                       FormatError::Document, "the FAT");
        }
    }

    // Returns the raw FAT word, which may be a marker. The caller must compare it with kEndOfChain
    // or pass it to Claim before using it as a sector.
    std::uint32_t NextSector(std::uint32_t s, FormatError::Scope scope, const char* what) const {
        if (s >= fat_.size()) Fail(scope, std::string("sector outside the FAT in ") + what);
        return fat_[s];
    }

    // A chain of unknown length (directory, mini FAT).
    std::vector<std::uint32_t> OpenChain(std::uint32_t start, FormatError::Scope scope, const char* what) {
        // A start of kEndOfChain gives an empty chain, while kFreeSect is not treated as an end
        // and fails in Claim.
        std::vector<std::uint32_t> chain;
        for (std::uint32_t s = start; s != kEndOfChain; s = NextSector(s, scope, what)) {
            Claim(s, scope, what);  // terminates: every sector can be claimed once
            chain.push_back(s);
        }
        return chain;
    }

    // Where a chain of known size lies in the image, as runs of consecutive sectors.
    std::vector<Run> SizedChain(std::uint32_t start, std::uint64_t size, FormatError::Scope scope, const char* what) {
        // The size is bounded before anything is walked, so a false size cannot cause a long loop
        // or, in ReadMiniStream, a huge allocation. A size of 0 yields no runs and claims nothing.
        if (size > kMaxStreamSize) Fail(scope, std::string("size too large in ") + what);
        std::size_t count = CeilDiv(size, ss_);
        if (count > nsect_) Fail(scope, std::string("size larger than the file in ") + what);
        std::vector<Run> runs;
        std::uint32_t s = start;
        for (std::size_t i = 0; i < count; ++i) {
            if (s == kEndOfChain) Fail(scope, std::string("sector chain shorter than the size of ") + what);
            Claim(s, scope, what);
            // The last sector counts just the bytes that belong to the stream, so an image that
            // stops right after them is still accepted.
            std::uint64_t n = std::min<std::uint64_t>(ss_, size - i * ss_);
            std::uint64_t off = SectorOffset(s);
            if (off + n > size_) Fail(scope, std::string("file ends inside ") + what);
            // Joins sectors that follow each other in the image. For 1300 bytes in sectors 4, 5
            // and 9 of 512 bytes, the runs are 1024 bytes at image offset 2560 and 276 bytes at
            // 5120, the latter with stream offset 1024.
            if (!runs.empty() && runs.back().imageOffset + runs.back().length == off)
                runs.back().length += n;
            else
                runs.push_back({i * ss_, off, n});
            // The link of the last sector is not looked up, so a chain that goes on past the
            // stated size is accepted and its surplus sectors stay unclaimed.
            if (i + 1 < count) s = NextSector(s, scope, what);
        }
        return runs;
    }

    void ReadDirectory() {
        std::vector<std::uint32_t> chain = OpenChain(dirStart_, FormatError::Document, "the directory");
        // From here on dir_ has at least one entry, which the later uses of dir_[0] rely on.
        if (chain.empty()) Fail(FormatError::Document, "empty directory");
        const std::size_t perSector = ss_ / kDirEntrySize;
        dir_.resize(chain.size() * perSector);
        std::vector<std::uint8_t> sector(ss_);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            ReadSector(chain[i], sector.data(), FormatError::Document, "the directory");
            for (std::size_t k = 0; k < perSector; ++k) {
                const std::uint8_t* e = sector.data() + k * kDirEntrySize;
                DirEntry& d = dir_[i * perSector + k];
                d.type = e[66];
                if (d.type == kTypeUnused) continue;
                // The links are read before the type is judged: an entry of unknown type can still
                // be an inner node of a sibling tree, and Siblings must pass through it to reach
                // the entries below.
                d.left = ReadLE32(e + 68);
                d.right = ReadLE32(e + 72);
                d.child = ReadLE32(e + 76);
                if (d.type != kTypeStorage && d.type != kTypeStream && d.type != kTypeRoot) continue;
                std::uint16_t nameBytes = ReadLE16(e + 64);
                if (nameBytes > 64 || nameBytes % 2 != 0)
                    Fail(FormatError::Document, "bad name length in the directory");
                // The byte count includes the terminating zero: 22 bytes hold 11 units, of which
                // 10 are kept. Writing the test as u + 1 avoids an unsigned wrap when the length
                // is 0, which gives an empty name.
                for (std::size_t u = 0; u + 1 < nameBytes / 2u; ++u) {
                    char16_t c = static_cast<char16_t>(ReadLE16(e + 2 * u));
                    if (c == 0) break;
                    d.name.push_back(c);
                }
                d.start = ReadLE32(e + 116);
                d.size = ReadLE32(e + 120);
                // Version 3 keeps sizes below 2 GiB; old writers left garbage in the high half.
                if (major_ == 4) d.size |= static_cast<std::uint64_t>(ReadLE32(e + 124)) << 32;
            }
        }
        if (dir_[0].type != kTypeRoot) Fail(FormatError::Document, "the first directory entry is not the root");
    }

    void ReadMiniStream() {
        const DirEntry& root = dir_[0];
        // The root entry's start and size describe the mini stream, not a stream of its own. Its
        // sectors are claimed like those of a regular stream, so the two cannot overlap.
        if (root.size > 0) {
            std::vector<Run> runs = SizedChain(root.start, root.size, FormatError::Document, "the mini stream");
            mini_.resize(static_cast<std::size_t>(root.size));
            for (const Run& r : runs)
                if (src_.ReadAt(r.imageOffset, mini_.data() + r.offset, r.length) != r.length)
                    Fail(FormatError::Document, "file ends inside the mini stream");
        }
        // Rounded up, so the last mini sector may be partial; ReadMini checks its end separately.
        std::size_t miniCount = CeilDiv(mini_.size(), kMiniSectorSize);
        miniUsed_.assign(miniCount, false);
        // Without a mini FAT, streams that fit in one mini sector can still be read, because
        // ReadMini needs the table just to move on to a next one.
        if (miniFatStart_ == kEndOfChain || miniFatStart_ == kFreeSect) return;
        // Claims the whole chain, including sectors beyond those that are read below.
        std::vector<std::uint32_t> chain = OpenChain(miniFatStart_, FormatError::Document, "the mini FAT");
        const std::size_t perSector = ss_ / 4;
        // Only the sectors that map the mini stream are kept; a longer chain maps nothing more.
        const std::size_t needed = std::min(chain.size(), CeilDiv(miniCount, perSector));
        miniFat_.resize(needed * perSector);
        for (std::size_t i = 0; i < needed; ++i)
            ReadSector(chain[i], reinterpret_cast<std::uint8_t*>(miniFat_.data() + i * perSector),
                       FormatError::Document, "the mini FAT");
    }

    // Collects a small stream from the mini stream already in memory. Its 64-byte pieces may be
    // scattered, so they are copied into one buffer: 100 bytes take two mini sectors, copied as 64
    // and 36 bytes.
    std::vector<std::uint8_t> ReadMini(std::uint32_t start, std::uint64_t size) {
        std::size_t count = CeilDiv(size, kMiniSectorSize);
        if (count > miniUsed_.size()) Fail(FormatError::Stream, "stream larger than the mini stream");
        std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
        std::uint32_t m = start;
        for (std::size_t i = 0; i < count; ++i) {
            if (m >= miniUsed_.size()) Fail(FormatError::Stream, "mini sector number out of range");
            if (miniUsed_[m]) Fail(FormatError::Stream, "mini sector chain loops or overlaps another");
            // miniUsed_ is shared by all streams of the parse, so two streams cannot both own a
            // mini sector.
            miniUsed_[m] = true;
            std::size_t n = std::min<std::size_t>(kMiniSectorSize, out.size() - i * kMiniSectorSize);
            std::size_t off = static_cast<std::size_t>(m) * kMiniSectorSize;
            if (off + n > mini_.size()) Fail(FormatError::Stream, "mini stream ends inside a stream");
            std::memcpy(out.data() + i * kMiniSectorSize, mini_.data() + off, n);
            if (i + 1 < count) {
                if (m >= miniFat_.size()) Fail(FormatError::Stream, "mini sector outside the mini FAT");
                m = miniFat_[m];
            }
        }
        return out;
    }

    void ReadStream(const DirEntry& d, Entry& e) {
        e.size = d.size;
        // An empty stream owns no sectors, and its start field is ignored.
        if (d.size == 0) return;
        // Size alone decides where a stream lives, so Writer has to split at the same cutoff.
        // Regular streams are checked and located here, but their bytes stay in the image.
        if (d.size < kMiniStreamCutoff)
            e.data = ReadMini(d.start, d.size);
        else
            e.runs = SizedChain(d.start, d.size, FormatError::Stream, "a stream");
    }

    // Entries of one storage's sibling tree, in order; every entry may be reached once in the whole directory.
    std::vector<std::uint32_t> Siblings(std::uint32_t top, std::vector<bool>& seen) const {
        // The explicit stack keeps a degenerate tree, where every entry hangs off the one before,
        // from using up the call stack.
        std::vector<std::uint32_t> out, stack;
        auto push = [&](std::uint32_t id) {
            if (id >= dir_.size()) Fail(FormatError::Storage, "directory link out of range");
            if (seen[id]) Fail(FormatError::Storage, "directory tree loops or shares an entry");
            seen[id] = true;
            stack.push_back(id);
        };
        // In-order walk: the left spine first.
        std::uint32_t cur = top;
        // With top 2, left 1 and right 3, the walk pushes 2 and 1, outputs 1 and 2, then pushes
        // and outputs 3. It ends because push refuses an entry seen before.
        for (;;) {
            while (cur != kNoStream) {
                push(cur);
                cur = dir_[cur].left;
            }
            if (stack.empty()) break;
            std::uint32_t id = stack.back();
            stack.pop_back();
            out.push_back(id);
            cur = dir_[id].right;
        }
        return out;
    }

    Entry BuildTree() {
        Entry root;
        // The name is fixed and not taken from the directory.
        root.name = u"Root Entry";
        root.isStorage = true;
        std::vector<bool> seen(dir_.size(), false);
        // A link back to the root entry then fails as a loop.
        seen[0] = true;
        // A storage whose children are still to be built: the entry to fill, its directory index
        // and its depth below the root.
        struct Work {
            Entry* target;
            std::uint32_t id;
            std::size_t depth;
        };
        std::vector<Work> work{{&root, 0, 0}};
        while (!work.empty()) {
            Work w = work.back();
            work.pop_back();
            if (w.depth > kMaxStorageDepth) Fail(FormatError::Storage, "storages nested too deeply");
            std::vector<std::uint32_t> kids = Siblings(dir_[w.id].child, seen);
            // Directory indexes of the child storages, in the order they are appended to children.
            // The second loop relies on this to pair them: for a stream A and storages B and C,
            // the list holds B and C, and k advances on storages alone.
            std::vector<std::uint32_t> storages;
            for (std::uint32_t id : kids) {
                const DirEntry& d = dir_[id];
                if (d.type != kTypeStorage && d.type != kTypeStream) continue;  // property sets and the like
                Entry e;
                e.name = d.name;
                e.isStorage = d.type == kTypeStorage;
                if (e.isStorage) storages.push_back(id);
                else ReadStream(d, e);
                w.target->children.push_back(std::move(e));
            }
            // The children are complete; pointers into the vector stay valid from here on.
            std::size_t k = 0;
            for (Entry& e : w.target->children)
                if (e.isStorage) work.push_back({&e, storages[k++], w.depth + 1});
        }
        return root;
    }
};

// ---- writing ----

struct Node {
    // Borrowed from the caller's tree, which must stay alive and unchanged until the writer has
    // finished.
    const WriteEntry* entry = nullptr;
    std::u16string name;
    std::uint8_t type = kTypeStream;
    std::uint8_t color = 1;  // 0 red, 1 black
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    // A mini sector number when mini is set, otherwise a regular sector number.
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
    bool mini = false;
};

// Builds a balanced tree of sorted siblings; returns the root id. Nodes on the
// deepest level of a tree that is not a single node are red, all others black:
// every path from the root to a leaf then passes the same number of black nodes.
std::uint32_t BuildSiblingTree(std::vector<Node>& nodes, const std::vector<std::uint32_t>& sorted, std::size_t lo,
                               std::size_t hi, std::size_t depth, std::size_t height) {
    // Halving keeps the recursion depth logarithmic. For 4 sorted ids the height is 3: position 2
    // becomes the root, 1 and 3 its children, and 0 sits alone on the deepest level and is red.
    if (lo >= hi) return kNoStream;
    std::size_t mid = lo + (hi - lo) / 2;
    std::uint32_t id = sorted[mid];
    nodes[id].color = (height > 1 && depth == height - 1) ? 0 : 1;
    nodes[id].left = BuildSiblingTree(nodes, sorted, lo, mid, depth + 1, height);
    nodes[id].right = BuildSiblingTree(nodes, sorted, mid + 1, hi, depth + 1, height);
    return id;
}

// The constructor and Layout do all the checks that can fail here, so a rejected tree throws
// before the sink has received a byte. The sink is held by reference.
class Writer {
public:
    Writer(const WriteEntry& root, int majorVersion, const Sink& sink) : sink_(sink) {
        if (majorVersion != 3 && majorVersion != 4) Fail(FormatError::Document, "unsupported version");
        major_ = majorVersion;
        ss_ = major_ == 3 ? 512 : 4096;
        Flatten(root);
    }

    void Run() {
        Layout();
        WriteAll();
    }

private:
    const Sink& sink_;
    int major_ = 3;
    std::size_t ss_ = 512;
    std::vector<Node> nodes_;
    std::size_t dataSectors_ = 0, miniSectors_ = 0, miniStreamSectors_ = 0, miniFatSectors_ = 0, dirSectors_ = 0;
    std::size_t fatSectors_ = 0, difatSectors_ = 0;
    std::uint32_t miniStreamStart_ = kEndOfChain, miniFatStart_ = kEndOfChain, dirStart_ = kEndOfChain;
    std::uint32_t fatStart_ = 0, difatStart_ = kEndOfChain;

    void Flatten(const WriteEntry& root) {
        Node r;
        r.entry = &root;
        r.name = u"Root Entry";
        r.type = kTypeRoot;
        nodes_.push_back(r);
        // Breadth first without recursion; each storage's children get consecutive ids.
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            // Indexes are used because push_back below can move nodes_. The parent reference
            // points into the caller's tree and is not affected.
            if (nodes_[i].type == kTypeStream) continue;
            const WriteEntry& parent = *nodes_[i].entry;
            std::vector<std::uint32_t> ids;
            for (const WriteEntry& c : parent.children) {
                if (!IsValidName(c.name)) Fail(FormatError::Stream, "name not allowed in a compound file");
                Node n;
                n.entry = &c;
                n.name = c.name;
                n.type = c.isStorage ? kTypeStorage : kTypeStream;
                if (!c.isStorage) {
                    if (c.data.size() > kMaxStreamSize) Fail(FormatError::Stream, "stream too large");
                    n.size = c.data.size();
                    // An empty stream is neither mini nor regular: Layout gives it no space, and
                    // its start remains kEndOfChain.
                    n.mini = n.size > 0 && n.size < kMiniStreamCutoff;
                } else {
                    n.start = 0;
                }
                ids.push_back(static_cast<std::uint32_t>(nodes_.size()));
                nodes_.push_back(n);
            }
            // Sibling trees are ordered by CompareNames, so the sorted ids can be halved directly
            // into a search tree.
            std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
                return CompareNames(nodes_[a].name, nodes_[b].name) < 0;
            });
            // Sorting has made equal names neighbours, so one pass finds them. Names that differ
            // just in letter case count as equal.
            for (std::size_t k = 1; k < ids.size(); ++k)
                if (CompareNames(nodes_[ids[k - 1]].name, nodes_[ids[k]].name) == 0)
                    Fail(FormatError::Stream, "two entries of one storage have the same name");
            // The number of levels of a halved tree: 3 ids give 2 and 4 give 3. No children give
            // 0, and the storage's child link becomes kNoStream.
            std::size_t height = std::bit_width(ids.size());
            nodes_[i].child = BuildSiblingTree(nodes_, ids, 0, ids.size(), 0, height);
        }
    }

    // Assigns sectors in the order regular streams, mini stream, mini FAT, directory, FAT, DIFAT.
    // WriteAll must emit the sections in exactly this order with the same sizes, or the recorded
    // sector numbers would point at other data.
    void Layout() {
        const std::size_t per = ss_ / 4;
        std::uint32_t next = 0;
        std::uint32_t nextMini = 0;
        for (Node& n : nodes_) {
            if (n.type != kTypeStream || n.size == 0) continue;
            if (n.mini) {
                n.start = nextMini;
                nextMini += static_cast<std::uint32_t>(CeilDiv(n.size, kMiniSectorSize));
            } else {
                n.start = next;
                next += static_cast<std::uint32_t>(CeilDiv(n.size, ss_));
            }
        }
        dataSectors_ = next;
        miniSectors_ = nextMini;
        miniStreamSectors_ = CeilDiv(miniSectors_ * kMiniSectorSize, ss_);
        miniFatSectors_ = CeilDiv(miniSectors_ * 4, ss_);
        dirSectors_ = CeilDiv(nodes_.size() * kDirEntrySize, ss_);
        std::size_t base = dataSectors_ + miniStreamSectors_ + miniFatSectors_ + dirSectors_;
        std::size_t f = 0, x = 0;
        // The FAT must also map its own sectors and those of the DIFAT, so both counts are
        // repeated until they settle. With 128 entries per sector and a base of 14000, the first
        // round gives 110 and 1, the second 111 and 1, and the third confirms them.
        for (;;) {
            std::size_t f2 = CeilDiv(base + f + x, per);
            std::size_t x2 = f2 > kHeaderDifatCount ? CeilDiv(f2 - kHeaderDifatCount, per - 1) : 0;
            if (f2 == f && x2 == x) break;
            f = f2;
            x = x2;
        }
        fatSectors_ = f;
        difatSectors_ = x;
        if (base + f + x > kMaxRegSect) Fail(FormatError::Document, "document too large");
        std::uint32_t s = static_cast<std::uint32_t>(dataSectors_);
        // The start of an absent section stays kEndOfChain, which is what the header and the root
        // entry then record.
        if (miniStreamSectors_ > 0) miniStreamStart_ = s;
        s += static_cast<std::uint32_t>(miniStreamSectors_);
        if (miniFatSectors_ > 0) miniFatStart_ = s;
        s += static_cast<std::uint32_t>(miniFatSectors_);
        dirStart_ = s;
        s += static_cast<std::uint32_t>(dirSectors_);
        fatStart_ = s;
        s += static_cast<std::uint32_t>(fatSectors_);
        if (difatSectors_ > 0) difatStart_ = s;
        nodes_[0].start = miniStreamStart_;
        // Counts whole mini sectors but not the padding to a full sector: three mini sectors give
        // 192.
        nodes_[0].size = miniSectors_ * kMiniSectorSize;
    }

    void Emit(const std::uint8_t* p, std::size_t n) {
        if (n > 0) sink_(p, n);
    }
    // Sends the zeros in pieces of at most 4096 bytes, so padding of any length needs no
    // allocation.
    void EmitZeros(std::size_t n) {
        static const std::uint8_t zeros[4096] = {};
        while (n > 0) {
            std::size_t k = std::min(n, sizeof zeros);
            sink_(zeros, k);
            n -= k;
        }
    }
    void EmitWords(const std::vector<std::uint32_t>& words) {
        Emit(reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4);
    }

    // Links count consecutive sectors: start 5 and count 3 store 6, 7 and kEndOfChain in entries 5
    // to 7. A count of 0 changes nothing.
    static void Chain(std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            table[start + i] = i + 1 < count ? static_cast<std::uint32_t>(start + i + 1) : kEndOfChain;
    }

    void WriteAll() {
        const std::size_t per = ss_ / 4;
        // Header.
        std::vector<std::uint8_t> header(ss_, 0);
        std::uint8_t* h = header.data();
        std::memcpy(h, kSignature, 8);
        WriteLE16(h + 24, 0x003E);
        WriteLE16(h + 26, static_cast<std::uint16_t>(major_));
        WriteLE16(h + 28, 0xFFFE);
        WriteLE16(h + 30, major_ == 3 ? 9 : 12);
        WriteLE16(h + 32, 6);
        // The directory sector count is filled in for version 4 alone; version 3 requires zero
        // here.
        WriteLE32(h + 40, major_ == 3 ? 0 : static_cast<std::uint32_t>(dirSectors_));
        WriteLE32(h + 44, static_cast<std::uint32_t>(fatSectors_));
        WriteLE32(h + 48, dirStart_);
        WriteLE32(h + 56, kMiniStreamCutoff);
        WriteLE32(h + 60, miniFatStart_);
        WriteLE32(h + 64, static_cast<std::uint32_t>(miniFatSectors_));
        WriteLE32(h + 68, difatStart_);
        WriteLE32(h + 72, static_cast<std::uint32_t>(difatSectors_));
        for (std::size_t i = 0; i < kHeaderDifatCount; ++i)
            WriteLE32(h + 76 + 4 * i, i < fatSectors_ ? static_cast<std::uint32_t>(fatStart_ + i) : kFreeSect);
        Emit(h, header.size());

        // Regular streams, in directory order (the order of their sectors).
        for (const Node& n : nodes_) {
            // The same filter and node order as in Layout, which gave out the sector numbers by
            // counting along this sequence.
            if (n.type != kTypeStream || n.size == 0 || n.mini) continue;
            Emit(n.entry->data.data(), n.entry->data.size());
            // Fills the last sector: 1300 bytes in 512-byte sectors are followed by 236 zeros.
            EmitZeros(CeilDiv(n.size, ss_) * ss_ - n.size);
        }
        // Mini stream.
        std::size_t miniBytes = 0;
        for (const Node& n : nodes_) {
            if (n.type != kTypeStream || !n.mini) continue;
            Emit(n.entry->data.data(), n.entry->data.size());
            std::size_t padded = CeilDiv(n.size, kMiniSectorSize) * kMiniSectorSize;
            EmitZeros(padded - n.size);
            miniBytes += padded;
        }
        // The streams were padded to whole mini sectors; this completes the last regular sector.
        // With no mini streams both terms are 0.
        EmitZeros(miniStreamSectors_ * ss_ - miniBytes);
        // Mini FAT.
        if (miniFatSectors_ > 0) {
            std::vector<std::uint32_t> miniFat(miniFatSectors_ * per, kFreeSect);
            for (const Node& n : nodes_)
                if (n.type == kTypeStream && n.mini) Chain(miniFat, n.start, CeilDiv(n.size, kMiniSectorSize));
            EmitWords(miniFat);
        }
        // Directory.
        std::vector<std::uint8_t> dir(dirSectors_ * ss_, 0);
        for (std::size_t i = 0; i < dirSectors_ * ss_ / kDirEntrySize; ++i) {
            std::uint8_t* e = dir.data() + i * kDirEntrySize;
            if (i >= nodes_.size()) {
                // Unused slots need explicit empty links, because a zero would refer to entry 0,
                // the root.
                WriteLE32(e + 68, kNoStream);
                WriteLE32(e + 72, kNoStream);
                WriteLE32(e + 76, kNoStream);
                continue;
            }
            const Node& n = nodes_[i];
            for (std::size_t u = 0; u < n.name.size(); ++u) WriteLE16(e + 2 * u, n.name[u]);
            // The length is in bytes and includes the terminating zero, which the zero-filled
            // buffer already provides: a four-letter name gives 10.
            WriteLE16(e + 64, static_cast<std::uint16_t>((n.name.size() + 1) * 2));
            e[66] = n.type;
            e[67] = n.color;
            WriteLE32(e + 68, n.left);
            WriteLE32(e + 72, n.right);
            WriteLE32(e + 76, n.child);
            // Storages have no data and get 0, empty streams get kEndOfChain, and the root gets
            // the start of the mini stream.
            WriteLE32(e + 116, n.type == kTypeStorage ? 0 : (n.size == 0 && n.type == kTypeStream ? kEndOfChain : n.start));
            WriteLE32(e + 120, static_cast<std::uint32_t>(n.size));
            WriteLE32(e + 124, static_cast<std::uint32_t>(n.size >> 32));
        }
        Emit(dir.data(), dir.size());
        // FAT.
        std::vector<std::uint32_t> fat(fatSectors_ * per, kFreeSect);
        for (const Node& n : nodes_)
            if (n.type == kTypeStream && n.size > 0 && !n.mini) Chain(fat, n.start, CeilDiv(n.size, ss_));
        if (miniStreamSectors_ > 0) Chain(fat, miniStreamStart_, miniStreamSectors_);
        if (miniFatSectors_ > 0) Chain(fat, miniFatStart_, miniFatSectors_);
        Chain(fat, dirStart_, dirSectors_);
        // FAT and DIFAT sectors are not chained through the FAT. They are marked with their own
        // values so that they do not appear free.
        for (std::size_t i = 0; i < fatSectors_; ++i) fat[fatStart_ + i] = kFatSect;
        for (std::size_t i = 0; i < difatSectors_; ++i) fat[difatStart_ + i] = kDifSect;
        EmitWords(fat);
        // DIFAT: the FAT sectors beyond the header's 109, each sector ending with the next one's number.
        if (difatSectors_ > 0) {
            std::vector<std::uint32_t> difat(difatSectors_ * per, kFreeSect);
            // The header already lists the FAT sectors below this index. With 111 of them, numbers
            // 109 and 110 go into the first DIFAT sector, the rest of its slots stay free, and its
            // last word ends the chain.
            std::size_t k = kHeaderDifatCount;
            for (std::size_t d = 0; d < difatSectors_; ++d) {
                for (std::size_t i = 0; i + 1 < per && k < fatSectors_; ++i, ++k)
                    difat[d * per + i] = static_cast<std::uint32_t>(fatStart_ + k);
                difat[d * per + per - 1] =
                    d + 1 < difatSectors_ ? static_cast<std::uint32_t>(difatStart_ + d + 1) : kEndOfChain;
            }
            EmitWords(difat);
        }
    }
};

}  // namespace

Entry Parse(const ImageSource& image) { return Parser(image).Execute(); }

std::vector<std::uint8_t> Entry::Content(const ImageSource& image) const {
    // Without runs the stream is small or empty, and data already holds all of it. Otherwise the
    // runs are offsets, so the image must be the one that was parsed.
    if (runs.empty()) return data;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    for (const Run& r : runs) image.ReadAt(r.imageOffset, out.data() + r.offset, r.length);
    return out;
}

// Returns fewer bytes than asked when the range crosses the end: 10 bytes at offset 95 of 100 give
// 5. An offset at or past the end gives 0, which also keeps the subtraction from wrapping.
std::size_t MemoryImage::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

FileImage::FileImage(const std::string& path) {
    // Non-blocking, so that a named pipe or a device is refused below instead of waiting for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
    // Zero-initialised, so that the S_ISDIR test below is false when fstat fails and leaves the
    // mode unset.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The error is picked up before close, which may overwrite errno. The descriptor is closed
        // by hand because the destructor does not run when a constructor throws.
        int err = errno ? errno : EINVAL;
        ::close(fd_);
        throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : err, std::generic_category(), path);
    }
    // The size is fixed at opening; if the file shrinks later, the effect shows up as short reads.
    size_ = static_cast<std::uint64_t>(st.st_size);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

FileImage::~FileImage() {
    if (fd_ >= 0) ::close(fd_);
}

// pread takes the offset as an argument and leaves the file position alone, so calls do not affect
// one another. Partial reads are continued and interrupted ones retried; the end of the file or an
// error stops the loop, and the caller sees a count lower than requested.
std::size_t FileImage::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    std::size_t done = 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void Serialize(const WriteEntry& root, int majorVersion, const Sink& sink) { Writer(root, majorVersion, sink).Run(); }

std::vector<std::uint8_t> Serialize(const WriteEntry& root, int majorVersion) {
    std::vector<std::uint8_t> out;
    // The sink is called in file order, so appending the pieces is enough to build the image.
    Serialize(root, majorVersion, [&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

// Length decides first, so "Z" sorts before "AA"; names of equal length are compared unit by unit
// in upper case. Flatten relies on this one order for sorting and for finding duplicates.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char32_t x = plat::UpperCaseChar(a[i]);
        char32_t y = plat::UpperCaseChar(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Applied to names being written; the parser takes names from an image without this test. The
// length limit also keeps a name within its field of the directory entry.
bool IsValidName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxNameUnits) return false;
    return name.find_first_of(u"/\\:!") == std::u16string_view::npos;
}

}  // namespace xls::cfb

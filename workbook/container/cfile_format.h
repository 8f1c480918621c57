// The compound-file format (OLE structured storage) read and written as a
// whole: versions 3 (512-byte sectors) and 4 (4096-byte sectors), with the
// FAT, the DIFAT, the directory, the mini FAT and the mini stream.
//
// A document is parsed from its complete byte image into a tree of storages
// and streams with their contents; a tree is serialised into a new image.
// Parsing trusts nothing of the image: every sector number, chain, size and
// tree link is checked against what is present, every sector may belong to one
// chain only (so cycles and cross-links are caught), and nothing is allocated
// beyond what the image itself holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace xls::cfb {

// Why an image cannot be used; `Scope` tells which object is damaged.
class FormatError : public std::runtime_error {
public:
    enum Scope { Document, Stream, Storage };
    FormatError(Scope scope, const std::string& reason) : std::runtime_error(reason), scope_(scope) {}
    Scope WhatScope() const { return scope_; }

private:
    Scope scope_;
};

// The bytes of an image, read at any offset: a file or a buffer.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Bytes read (fewer at the end of the image, or when the file cannot be read).
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
    // The whole image where it is held in memory, else null.
    virtual const std::uint8_t* InMemory() const { return nullptr; }
};

// An image held in memory (owned).
class MemoryImage : public ImageSource {
public:
    explicit MemoryImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override;
    const std::uint8_t* InMemory() const override { return bytes_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// An image in a file, open for reading while the object lives. Its size is
// taken when it is opened; reads past what is there later come back short.
// (The file is not mapped: a file cut short by another program while it is
// open would end the process at the first read of a lost page.)
class FileImage : public ImageSource {
public:
    // Raises std::system_error when the file cannot be opened.
    explicit FileImage(const std::string& path);
    ~FileImage() override;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A piece of a stream that lies in consecutive bytes of the image.
struct Run {
    std::uint64_t offset;  // in the stream
    std::uint64_t imageOffset;
    std::uint64_t length;
};

// A storage or stream read from an image. A stream in the regular sectors is
// not copied: it is read from the image through its runs when asked; a stream
// in the mini stream is held in `data`.
struct Entry {
    std::u16string name;
    bool isStorage = false;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> data;
    std::vector<Run> runs;
    std::vector<Entry> children;  // of a storage, in directory order

    // The whole content of a stream.
    std::vector<std::uint8_t> Content(const ImageSource& image) const;
};

// Parses an image: checks the header, the FAT, the directory, the mini stream
// and every stream's chain. The result is the root storage ("Root Entry").
// Directory entries that are neither storages nor streams are left out.
// Raises FormatError.
Entry Parse(const ImageSource& image);

// A storage or stream to be written; stream contents are borrowed.
struct WriteEntry {
    std::u16string name;
    bool isStorage = false;
    std::span<const std::uint8_t> data;
    std::vector<WriteEntry> children;
};

// Receives the image in pieces, in order.
using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Serialises a tree whose root is a storage (its name is ignored: the root is
// always "Root Entry"). majorVersion is 3 or 4. Raises FormatError for names
// the format cannot hold (empty, over 31 characters, containing / \ : !),
// duplicate names in a storage, or streams too large for the version.
void Serialize(const WriteEntry& root, int majorVersion, const Sink& sink);
std::vector<std::uint8_t> Serialize(const WriteEntry& root, int majorVersion = 3);

// The directory order of names: shorter names first, then by upper-cased
// UTF-16 units. Negative, zero or positive.
int CompareNames(std::u16string_view a, std::u16string_view b);

// Whether a name can be stored (1 to 31 UTF-16 units, none of / \ : !).
bool IsValidName(std::u16string_view name);

// Size limits of the format.
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::size_t kMaxNameUnits = 31;

}  // namespace xls::cfb

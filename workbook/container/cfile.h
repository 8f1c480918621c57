// The compound document that holds a workbook: a root storage with named
// streams and sub-storages, created or opened on disk, in memory or from a
// byte stream.
//
// A document is held in memory while it is used. Opening reads and checks the
// whole file at once (a damaged file fails here, never later); a new document
// reaches its file only through Commit, which writes a temporary file beside
// the target and renames it over the target, so a save that fails half way
// leaves the old file as it was. A document that is destroyed without Commit
// leaves no file behind.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"

namespace plat {
class AtomicFileWriter;
}

namespace xls {

namespace cfb {
struct Entry;
struct Run;
class ImageSource;
class MemoryImage;
}

enum ECFileErrorCode : std::uint8_t {
    cfeCreateFile = 0,
    cfeCreateStream = 1,
    cfeCreateStorage = 2,
    cfeOpenFile = 3,
    cfeOpenStream = 4,
    cfeOpenStorage = 5,
    cfeSetPosition = 6,
    cfeCommit = 7,
};

// A compound-document failure. The message is the fixed text of the code;
// Reason() says in more detail what was wrong (empty when nothing more is known).
class ECFileError : public plat::Exception {
public:
    explicit ECFileError(std::uint8_t code, std::string reason = {});
    std::uint8_t Code() const { return code_; }
    const std::string& Reason() const { return reason_; }
    static const char* MessageOf(std::uint8_t code);

private:
    std::uint8_t code_;
    std::string reason_;
};

class TCFileItem {
public:
    explicit TCFileItem(std::string name) : name_(std::move(name)) {}
    virtual ~TCFileItem() = default;
    TCFileItem(const TCFileItem&) = delete;
    TCFileItem& operator=(const TCFileItem&) = delete;

    // The item's name in its parent storage (UTF-8).
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// One stream. Positions and sizes are 32-bit signed; every operation works at
// the current position and moves it. A stream of a document that was opened
// is read from the document's file or buffer when asked, not copied at once.
class TCFileStream : public TCFileItem {
public:
    // A stream held in memory.
    TCFileStream(std::string name, std::vector<std::uint8_t> content, bool writable);
    // A read-only stream whose bytes lie in an image.
    TCFileStream(std::string name, std::shared_ptr<const cfb::ImageSource> image, std::vector<cfb::Run> runs,
                 std::int64_t size);
    ~TCFileStream() override;

    std::int32_t Read(void* buffer, std::int32_t count);
    std::int32_t Write(const void* buffer, std::int32_t count);  // 0 on a read-only stream
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    // A target before the start is refused: the position stays and is returned.
    std::int32_t Seek(std::int32_t offset, int origin);
    std::int32_t GetPosition();
    std::int32_t GetSize();
    // Raises ECFileError 6 when the stream cannot be positioned at p.
    std::int32_t SetPosition(std::int32_t p);

    bool WriteByte(std::uint8_t value);
    bool WriteWord(std::uint16_t value);
    bool WriteDWord(std::uint32_t value);
    bool WriteBlock(const void* buffer, std::int32_t count);  // false for a missing buffer or a short write
    bool ReadWord(std::uint16_t* value);                      // false for a missing destination or a short read
    bool ReadBlock(void* buffer, std::int32_t count);         // true when at least one byte arrived

    bool Writable() const { return writable_; }
    // The whole content, independent of the position.
    std::vector<std::uint8_t> Content() const;
    // The whole content copied to `out`, which holds ContentSize() bytes.
    void CopyContent(std::uint8_t* out) const;
    // Bytes [from, from + count) of the content copied to `out`: bytes that no
    // sector of the stream holds (past the end, a chain cut short) read as zeros.
    void CopyContentAt(std::uint64_t from, std::uint8_t* out, std::size_t count) const;
    std::size_t ContentSize() const { return static_cast<std::size_t>(size_); }
    // The bytes of a stream held in memory (empty for one read from an image).
    std::span<const std::uint8_t> MemoryData() const { return data_; }
    // The bytes of the stream where they lie in one piece: held in memory, or
    // in consecutive bytes of an image in memory; else empty. Valid while the
    // document is open.
    std::span<const std::uint8_t> ContentView() const;

private:
    std::size_t ReadFromImage(std::int64_t from, std::uint8_t* out, std::size_t count) const;

    std::vector<std::uint8_t> data_;
    std::shared_ptr<const cfb::ImageSource> image_;
    // Read-ahead of an image stream: small sequential reads (1 KiB blocks of
    // the record layer) cost one read of the file per 64 KiB.
    std::vector<std::uint8_t> cache_;
    std::int64_t cacheStart_ = 0;
    std::vector<cfb::Run> runs_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    bool writable_;
};

class TCFileStorage : public TCFileItem {
public:
    explicit TCFileStorage(std::string name = {}, bool writable = false);
    ~TCFileStorage() override;

    // Destroys every child.
    void ClearItems();
    // Replaces the children by the content of a storage read from an image.
    void LoadFromStorage(cfb::Entry&& storage, const std::shared_ptr<const cfb::ImageSource>& image);
    // A new empty stream. Raises ECFileError 1 when the storage is read-only, or
    // the name is empty, longer than 31 UTF-16 units, holds one of / \ : !, or
    // is already taken in this storage (letter case ignored).
    TCFileStream& AddStream(const std::string& name);
    // The same, taking `content` over as the stream's bytes (position at the
    // start) instead of copying it; ECFileError 1 too when it is larger than a
    // stream can be.
    TCFileStream& AddStream(const std::string& name, std::vector<std::uint8_t> content);
    // The first child whose name equals `name` without regard to letter case.
    TCFileItem* FindItem(const std::string& name) const;

    const std::vector<std::unique_ptr<TCFileItem>>& Items() const { return items_; }
    bool Writable() const { return writable_; }

private:
    std::vector<std::unique_ptr<TCFileItem>> items_;
    bool writable_;
};

enum TCFileMode : int {
    cfmCreate = 0,          // a new document on disk
    cfmOpenRead = 1,        // an existing document on disk, read-only
    cfmCreateInMemory = 2,  // a new document in memory
};

class TCFile {
public:
    // Mode cfmCreate: ECFileError 0 when the file cannot be created (its folder
    // missing or not writable). Mode cfmOpenRead: ECFileError 3 when the file
    // is missing, unreadable or not a sound compound file; ECFileError 4 or 5
    // when one of its streams or storages is damaged. Mode cfmCreateInMemory
    // never fails.
    TCFile(std::string fileName, TCFileMode mode);
    // Opens a document from the bytes of a readable stream (read from its start
    // to its end). ECFileError 0 when they are not a sound compound file, 4 or
    // 5 for a damaged stream or storage.
    explicit TCFile(std::istream& source);
    // Opens a document from bytes in memory, like the stream constructor.
    explicit TCFile(std::span<const std::uint8_t> bytes);
    ~TCFile();
    TCFile(const TCFile&) = delete;
    TCFile& operator=(const TCFile&) = delete;

    // Writes a new document: on disk it replaces the target file in one step;
    // in memory it fills LockBytes. ECFileError 7 when it cannot be written.
    // Nothing happens for a document opened for reading.
    void Commit();

    const std::string& FileName() const { return fileName_; }
    TCFileStorage& Root() { return *root_; }
    const TCFileStorage& Root() const { return *root_; }
    // The bytes of a document kept in memory (empty for one on disk): what it
    // was opened from, or what the last Commit produced.
    const std::vector<std::uint8_t>& LockBytes() const;

    // The chunk size in which a source stream is copied.
    static constexpr std::size_t kCopyChunk = 100000;

private:
    void CopyStreamToLockBytes(std::istream& source);
    void OpenImage(std::shared_ptr<const cfb::ImageSource> image, std::uint8_t documentErrorCode);
    void OpenMemory(std::vector<std::uint8_t> bytes);

    std::string fileName_;
    TCFileMode mode_;
    std::unique_ptr<TCFileStorage> root_;
    std::vector<std::uint8_t> lockBytes_;
    std::shared_ptr<const cfb::MemoryImage> memory_;
    std::unique_ptr<plat::AtomicFileWriter> output_;
};

}  // namespace xls

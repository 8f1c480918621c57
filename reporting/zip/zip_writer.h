// Zip archives of whole files (deflate at level 9, optionally with the
// traditional PKWARE encryption) over minizip, and the inflating of zlib
// streams held in memory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace reporting {

// A zlib failure, with zlib's own message ("data error", ...).
class EZLibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TZipWriter {
public:
    // Replaces an existing file of that path with a new, empty archive. An
    // empty password means no encryption.
    TZipWriter(const std::string& archivePath, const std::string& password);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Adds a whole file under a name; false when the file cannot be read whole,
    // is 4 GiB or larger, or the archive refuses the entry (the archive stays usable).
    bool AddFile(const std::string& filePath, const std::string& nameInArchive);
    // Ends the last entry and writes the central directory; true when both succeed.
    bool Close();
    bool IsOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
    std::string password_;
};

// The DOS date (high 16 bits) and time (low 16 bits) of a file's last-write
// time in local time; 0 when the file is missing.
std::uint32_t GetZipFileTime(const std::string& path);

// Inflates a zlib stream; a damaged or truncated stream raises EZLibError.
std::vector<std::uint8_t> InflateMemoryBlock(const void* input, std::size_t size);
// zlib's result unchanged, or EZLibError with zlib's message for a negative one.
int CheckZlibResult(int code);

}  // namespace reporting

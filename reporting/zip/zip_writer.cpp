// Zip writing over minizip and inflating over zlib.
#include "reporting/zip/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>

namespace reporting {

namespace {

// The traditional PKWARE encryption. Debian's minizip reads zlib's 32-bit CRC
// table through a pointer to 64-bit values on x86-64, so the archives it
// encrypts cannot be opened; the entry is therefore deflated and encrypted
// here and handed to minizip as raw data with the encryption flag.
class PkwareCipher {
public:
    explicit PkwareCipher(const std::string& password) {
        for (char c : password) Update(static_cast<std::uint8_t>(c));
    }
    std::uint8_t Encrypt(std::uint8_t plain) {
        const std::uint32_t t = (keys_[2] & 0xFFFF) | 2;
        const std::uint8_t mask = static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
        Update(plain);
        return plain ^ mask;
    }

private:
    static std::uint32_t Crc(std::uint32_t crc, std::uint8_t b) {
        const z_crc_t* table = get_crc_table();
        return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    void Update(std::uint8_t c) {
        keys_[0] = Crc(keys_[0], c);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1u;
        keys_[2] = Crc(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
    }
    std::array<std::uint32_t, 3> keys_ = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Raw deflate at level 9 (window bits -15, memory level 8).
bool RawDeflate(const std::vector<char>& in, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

}  // namespace

std::uint32_t GetZipFileTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    std::tm tm{};
    const std::time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return (1u << 21) | (1u << 16);  // DOS dates start in 1980
    const std::uint32_t date = static_cast<std::uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | time;
}

TZipWriter::TZipWriter(const std::string& archivePath, const std::string& password) : password_(password) {
    ::unlink(archivePath.c_str());
    // The archive holds the report: readable by its user only, here and
    // wherever it is kept unsent. minizip creates with the process's umask,
    // so the file is made first and minizip truncates it, keeping the mode.
    const int fd = ::open(archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::close(fd);
    handle_ = zipOpen(archivePath.c_str(), APPEND_STATUS_CREATE);
}

TZipWriter::~TZipWriter() { Close(); }

bool TZipWriter::Close() {
    if (!handle_) return false;
    // Every entry is closed when it has been written.
    const int close = zipClose(handle_, nullptr);
    handle_ = nullptr;
    return close == ZIP_OK;
}

bool TZipWriter::AddFile(const std::string& filePath, const std::string& nameInArchive) {
    if (!handle_) return false;
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Without Zip64 a size of 4 GiB or more cannot be stored: refused, not truncated.
    if (static_cast<std::uint64_t>(st.st_size) >= 0xFFFFFFFFull) return false;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size));
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return false;
    if (!buffer.empty() && !in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) return false;

    zip_fileinfo info{};
    info.dosDate = GetZipFileTime(filePath);
    const std::uint32_t d = info.dosDate;
    info.tmz_date.tm_sec = (d & 0x1F) * 2;
    info.tmz_date.tm_min = (d >> 5) & 0x3F;
    info.tmz_date.tm_hour = (d >> 11) & 0x1F;
    info.tmz_date.tm_mday = (d >> 16) & 0x1F;
    info.tmz_date.tm_mon = ((d >> 21) & 0x0F) - 1;
    info.tmz_date.tm_year = ((d >> 25) & 0x7F) + 1980;
    if (password_.empty()) {
        if (zipOpenNewFileInZip3(handle_, nameInArchive.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0) != ZIP_OK)
            return false;
        const bool written = zipWriteInFileInZip(handle_, buffer.data(), static_cast<unsigned>(buffer.size())) >= 0;
        return zipCloseFileInZip(handle_) == ZIP_OK && written;
    }

    // With a password: the CRC-32 of the whole data goes into the encryption header.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(buffer.size()));
    std::vector<std::uint8_t> deflated;
    if (!RawDeflate(buffer, deflated)) return false;
    PkwareCipher cipher(password_);
    std::vector<std::uint8_t> data;
    data.reserve(deflated.size() + 12);
    std::random_device random;
    for (int i = 0; i < 10; ++i) data.push_back(cipher.Encrypt(static_cast<std::uint8_t>(random())));
    data.push_back(cipher.Encrypt(static_cast<std::uint8_t>(crc >> 16)));
    data.push_back(cipher.Encrypt(static_cast<std::uint8_t>(crc >> 24)));
    for (std::uint8_t b : deflated) data.push_back(cipher.Encrypt(b));
    // Flag bit 0: encrypted; minizip adds the level bits of level 9.
    if (zipOpenNewFileInZip4_64(handle_, nameInArchive.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1, 0) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(handle_, data.data(), static_cast<unsigned>(data.size())) >= 0;
    return zipCloseFileInZipRaw(handle_, static_cast<uLong>(buffer.size()), crc) == ZIP_OK && written;
}

int CheckZlibResult(int code) {
    if (code < 0) throw EZLibError(zError(code));
    return code;
}

std::vector<std::uint8_t> InflateMemoryBlock(const void* input, std::size_t size) {
    const std::size_t step = (size + 255) & ~static_cast<std::size_t>(255);
    std::vector<std::uint8_t> out(step == 0 ? 256 : step);
    z_stream stream{};
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    CheckZlibResult(inflateInit(&stream));
    int result = Z_OK;
    while (true) {
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK) break;
        if (stream.avail_out == 0) {
            out.resize(out.size() + out.size() / 2 + 256);
            stream.next_out = out.data() + stream.total_out;
            stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        }
    }
    const uLong total = stream.total_out;
    inflateEnd(&stream);
    // A stream that needs a preset dictionary cannot be inflated here: an error, not a short result.
    if (result == Z_NEED_DICT) throw EZLibError(zError(Z_DATA_ERROR));
    CheckZlibResult(result);
    out.resize(total);
    return out;
}

}  // namespace reporting

#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/exceptions.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

int IoCodeOf(int err) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM:
        case EROFS: return 5;
        default: return 101;
    }
}

[[noreturn]] void RaiseIo(const std::string& what, const std::string& path, int err) {
    throw EInOutError(IoCodeOf(err), what + " \"" + path + "\": " + std::strerror(err));
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return DirectoryExists(path);
}

bool CopyFileNoOverwrite(const std::string& source, const std::string& target) {
    if (!FileExists(source) || fs::exists(target)) return false;
    try {
        auto bytes = ReadFileBytes(source);
        WriteFileBytes(target, bytes.data(), bytes.size());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool DeleteFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) RaiseIo("Cannot read", path, errno);
    return static_cast<std::uint64_t>(st.st_size);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string ExtractFilePath(std::string_view path) {
    auto pos = path.find_last_of('/');
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view path) {
    auto pos = path.find_last_of('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    if (path.empty()) throw EInOutError(2, "Cannot open a file without a name");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseIo("Cannot open", path, errno);
    std::vector<std::uint8_t> bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        RaiseIo("Cannot open", path, EISDIR);
    }
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            RaiseIo("Cannot read", path, err);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

std::string ReadFileText(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    AtomicFileWriter writer(path);
    writer.Write(data, size);
    writer.Commit();
}

void WriteFileText(const std::string& path, std::string_view bytes) { WriteFileBytes(path, bytes.data(), bytes.size()); }

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
    if (path_.empty()) throw EInOutError(2, "Cannot create a file without a name");
    if (DirectoryExists(path_)) RaiseIo("Cannot create", path_, EISDIR);
    std::string folder = ExtractFilePath(path_);
    std::string pattern = folder + "." + ExtractFileName(path_) + ".saving-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd_ < 0) RaiseIo("Cannot create", path_, errno);
    tempPath_ = buffer.data();
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st {};
    mode_t mode = 0644;
    if (stat(path_.c_str(), &st) == 0) mode = st.st_mode & 07777;
    ::fchmod(fd_, mode);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseIo("Cannot write", path_, errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::Commit() {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    if (::fsync(fd_) != 0) RaiseIo("Cannot write", path_, errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseIo("Cannot write", path_, errno);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) RaiseIo("Cannot replace", path_, errno);
    committed_ = true;
}

}  // namespace plat

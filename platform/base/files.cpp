#include "platform/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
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

[[noreturn]] void RaiseTooLarge(const std::string& path, std::uint64_t maxBytes) {
    std::string bound = std::to_string(maxBytes) + " bytes";
    if (maxBytes % (1 << 20) == 0) bound = std::to_string(maxBytes >> 20) + " MiB (" + bound + ")";
    throw EInOutError(100, "The file \"" + path + "\" is larger than " + bound + ", the most read from it here");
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

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::uint64_t maxBytes) {
    if (path.empty()) throw EInOutError(2, "Cannot open a file without a name");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseIo("Cannot open", path, errno);
    std::vector<std::uint8_t> bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        RaiseIo("Cannot open", path, EISDIR);
    }
    if (maxBytes > 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        RaiseTooLarge(path, maxBytes);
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
        if (maxBytes > 0 && bytes.size() > maxBytes) {
            ::close(fd);
            RaiseTooLarge(path, maxBytes);
        }
    }
    ::close(fd);
    return bytes;
}

std::string ReadFileText(const std::string& path, std::uint64_t maxBytes) {
    auto bytes = ReadFileBytes(path, maxBytes);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    AtomicFileWriter writer(path);
    writer.Write(data, size);
    writer.Commit();
}

void WriteFileText(const std::string& path, std::string_view bytes) { WriteFileBytes(path, bytes.data(), bytes.size()); }

namespace {

constexpr std::size_t kSaveBufferBytes = std::size_t{256} << 10;
// The most a writer may ask to make in place (the buffer holds it many times over).
constexpr std::size_t kRoomBytes = std::size_t{64} << 10;
// Written bytes are handed to the disk in steps of this size while a save goes on.
constexpr std::uint64_t kWritebackStepBytes = std::uint64_t{1} << 20;
constexpr std::string_view kTempInfix = ".saving-";
constexpr std::string_view kTempAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffixLength = 6;

// The file a save of `path` replaces: the end of the chain of symbolic links that starts at `path` (a
// relative link is taken from the folder of the link). The file itself need not exist.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) RaiseIo("Cannot create", path, errno);
        if (static_cast<std::size_t>(n) >= link.size()) RaiseIo("Cannot create", path, ENAMETOOLONG);
        const std::string to(link.data(), static_cast<std::size_t>(n));
        current = !to.empty() && to.front() == '/' ? to : ExtractFilePath(current) + to;
    }
    RaiseIo("Cannot create", path, ELOOP);
}

bool IsTempNameOf(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + kTempSuffixLength || entry.substr(0, prefix.size()) != prefix) return false;
    return entry.substr(prefix.size()).find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

// Removes the temporary files of earlier saves of `target` that no save holds: a live save keeps a lock on
// its temporary file until it ends, a killed one holds none. Only regular files of this user are touched.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = ExtractFilePath(target);
    const std::string prefix = "." + ExtractFileName(target) + std::string(kTempInfix);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir))
        if (IsTempNameOf(e->d_name, prefix)) stale.push_back(folder + e->d_name);
    ::closedir(dir);
    for (const std::string& name : stale) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlink(name.c_str());
        ::close(fd);
    }
}

std::string RandomSuffix() {
    unsigned char bytes[kTempSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the clock and a counter still make clashes rare, and a clash is retried.
        static std::atomic<unsigned> counter{0};
        std::uint64_t v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (std::uint64_t{counter++} << 40) ^ static_cast<std::uint64_t>(::getpid());
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(v), v = v * 6364136223846793005ull + 1;
    }
    std::string s;
    for (unsigned char b : bytes) s += kTempAlphabet[b % kTempAlphabet.size()];
    return s;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
    if (path_.empty()) throw EInOutError(2, "Cannot create a file without a name");
    target_ = FollowLinks(path_);
    if (DirectoryExists(target_)) RaiseIo("Cannot create", path_, EISDIR);
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists) {
        // Renaming over a file needs no permission on the file itself: ask the system whether this user
        // may write it, and take a file that nobody may write as made read-only on purpose (the system lets
        // a privileged user write it all the same).
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) RaiseIo("Cannot replace", path_, errno);
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) RaiseIo("Cannot replace", path_, EACCES);
    }
    RemoveStaleTemporaries(target_);
    const std::string prefix = ExtractFilePath(target_) + "." + ExtractFileName(target_) + std::string(kTempInfix);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string name = prefix + RandomSuffix();
        // A new file is made as any program makes one (0666 less the umask); the temporary file of a
        // replacement is private until it takes the old file's permissions below.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            RaiseIo("Cannot create", path_, errno);
        }
        // The lock tells later saves that this file is in use. Another save that cleaned up between the open
        // and the lock may have removed the name: then make another one.
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(name.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            if (attempt < 100) continue;
            RaiseIo("Cannot create", path_, EEXIST);
        }
        fd_ = fd;
        tempPath_ = name;
    }
    // Keep the permissions of the file being replaced.
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSaveBufferBytes);
    bufferSize_ = kSaveBufferBytes;
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

namespace {

void WriteAll(int fd, const std::uint8_t* p, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseIo("Cannot write", path, errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void AtomicFileWriter::WriteThrough(const void* data, std::size_t size) {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    const auto* p = static_cast<const std::uint8_t*>(data);
    Flush();
    if (size >= bufferSize_) {
        WriteAll(fd_, p, size, path_);  // a large piece goes out as it is
        written_ += size;
        StartWriteback();
        return;
    }
    std::memcpy(buffer_.get(), p, size);
    buffered_ = size;
}

void AtomicFileWriter::MakeRoom(std::size_t size) {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    if (size > kRoomBytes)
        throw EInOutError(103, "Cannot write \"" + path_ + "\": a piece made in place may have at most " +
                                   std::to_string(kRoomBytes) + " bytes");
    Flush();
}

void AtomicFileWriter::Flush() {
    WriteAll(fd_, buffer_.get(), buffered_, path_);
    written_ += buffered_;
    buffered_ = 0;
    StartWriteback();
}

void AtomicFileWriter::StartWriteback() {
    // The disk writes what is already written while the rest is being made, so the sync before the rename
    // finds little left to wait for. Only a hint: the sync in Commit reports any failure.
    if (written_ - writebackStarted_ < kWritebackStepBytes) return;
    ::sync_file_range(fd_, static_cast<off_t>(writebackStarted_), static_cast<off_t>(written_ - writebackStarted_),
                      SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = written_;
}

void AtomicFileWriter::Commit() {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    Flush();
    if (::fsync(fd_) != 0) RaiseIo("Cannot write", path_, errno);
    int fd = fd_;
    fd_ = -1;
    buffer_.reset();  // no room left: a later write finds the file closed
    bufferSize_ = 0;
    if (::close(fd) != 0) RaiseIo("Cannot write", path_, errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) RaiseIo("Cannot replace", path_, errno);
    committed_ = true;
}

}  // namespace plat

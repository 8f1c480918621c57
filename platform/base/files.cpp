#include "platform/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/base/pages.h"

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

bool ForcePrivateDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ForcePrivateDirectories(folder.substr(0, slash))) return false;
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The mode of mkdir is less the umask, which can only take bits away: 0700 stays 0700 or less.
        (void)::chmod(folder.c_str(), 0700);
        return true;
    }
    return errno == EEXIST && DirectoryExists(folder);
}

namespace {

// How far the process that holds the lock on the open folder has come: its processor time in clock ticks
// plus the bytes it read and wrote, or nothing when the holder cannot be told (not in the system's list
// of locks as seen here, the own process, its files not readable).
std::optional<std::uint64_t> LockHolderProgress(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    std::ifstream locks("/proc/locks");
    long holder = 0;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:131 0 EOF"; a waiter's line has "->" after the number.
    for (std::string line; std::getline(locks, line);) {
        char kind[16] = {}, mode[16] = {}, access[16] = {};
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        const char* text = line.c_str();
        const char* colon = std::strchr(text, ':');
        if (colon == nullptr || std::strstr(text, "->") != nullptr) continue;
        if (std::sscanf(colon + 1, "%15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major, &minor,
                        &inode) != 7)
            continue;
        if (std::strcmp(kind, "FLOCK") == 0 && inode == st.st_ino && major == ::major(st.st_dev) &&
            minor == ::minor(st.st_dev)) {
            holder = pid;
            break;
        }
    }
    if (holder <= 0 || holder == static_cast<long>(::getpid())) return std::nullopt;
    const std::string proc = "/proc/" + std::to_string(holder);
    std::ifstream statFile(proc + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat)) return std::nullopt;
    // After the name in parentheses (which may hold anything): the state, then 10 fields to utime, stime.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, skip;
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> skip;
    std::uint64_t utime = 0, stime = 0;
    if (!(fields >> utime >> stime)) return std::nullopt;
    // A stopped holder makes no progress, whatever its counters say.
    if (state == "T" || state == "t" || state == "Z") return std::uint64_t{0};
    std::uint64_t progress = utime + stime;
    std::ifstream io(proc + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar: ", 0) == 0 || line.rfind("wchar: ", 0) == 0)
            progress += std::strtoull(line.c_str() + 7, nullptr, 10);
    }
    return progress;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait, Wait rule) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Asked again and again rather than waited for in the system, which waits without a bound; a short
    // pause between the asks keeps a waiter cheap and lets it go soon after the holder lets go. The
    // holder's progress is looked at less often: reading the system's lists takes longer than an ask.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastProgress = start, nextLook = start;
    std::optional<std::uint64_t> seen;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::Held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;  // no lock on this file system: none to take
        const auto now = Clock::now();
        if (rule == Wait::WhileHolderWorks && now >= nextLook) {
            // A new holder (another waiter that came first) counts as progress too: its figures differ.
            const std::optional<std::uint64_t> progress = LockHolderProgress(fd_);
            if (progress && seen && *progress != *seen) lastProgress = now;
            seen = progress;
            nextLook = now + std::chrono::milliseconds(250);
        }
        if (now - lastProgress >= wait || now - start >= kHolderWorkLimit) {
            ::close(fd_);
            fd_ = -1;
            state_ = State::Busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

bool CopyFileNoOverwrite(const std::string& source, const std::string& target, std::uint64_t maxBytes) {
    std::error_code ec;
    if (!FileExists(source) || fs::exists(fs::symlink_status(target, ec))) return false;
    // Through the saver: a copy cut short (a full disk, a killed process) leaves no file, never part of one.
    const auto bytes = ReadFileBytes(source, maxBytes);
    WriteFileBytes(target, bytes.data(), bytes.size());
    return true;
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

int OpenFileForReading(const std::string& path) {
    if (path.empty()) throw EInOutError(2, "Cannot open a file without a name");
    // Without waiting: the open of a FIFO would wait for a writer, for ever when none comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) RaiseIo("Cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseIo("Cannot read", path, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        RaiseIo("Cannot open", path, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "a device";
        throw EInOutError(5, "Cannot open \"" + path + "\": it is " + std::string(kind) + ", not a file");
    }
    // Reads of a regular file never wait anyway; the flag goes so that nothing later depends on it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// The whole file in `Bytes` (a vector of bytes or a string), read straight into it.
template <class Bytes>
Bytes ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    const int fd = OpenFileForReading(path);
    Bytes bytes;
    struct stat st {};
    ::fstat(fd, &st);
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

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::uint64_t maxBytes) {
    return ReadWholeFile<std::vector<std::uint8_t>>(path, maxBytes);
}

std::string ReadFileText(const std::string& path, std::uint64_t maxBytes) {
    return ReadWholeFile<std::string>(path, maxBytes);
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    AtomicFileWriter writer(path);
    writer.Write(data, size);
    writer.Commit();
}

void WriteFileText(const std::string& path, std::string_view bytes) { WriteFileBytes(path, bytes.data(), bytes.size()); }

namespace {

constexpr std::size_t kSaveBufferBytes = std::size_t{256} << 10;
// Buffers of one save, the one being filled included: the others wait for or are in the writing thread.
constexpr int kSaveBuffers = 4;
// The most a writer may ask to make in place (the buffer holds it many times over).
constexpr std::size_t kRoomBytes = std::size_t{64} << 10;
// A replaced file from this size on is freed after the save, off the saver's thread.
constexpr std::uint64_t kFreeLaterBytes = std::uint64_t{1} << 20;
// Written bytes are handed to the disk in steps of this size while a save goes on.
constexpr std::uint64_t kWritebackStepBytes = std::uint64_t{1} << 20;
constexpr std::string_view kTempInfix = ".saving-";
constexpr std::string_view kTempAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffixLength = 6;

// A descriptor closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Whether an entry of a folder (the file a save replaces, or a link on the way to it) may be used, by the
// rule the system applies in shared folders: in a folder that everybody may write and that keeps its files
// to their owners (the sticky bit, as /tmp), only an entry of the saver's own or of the folder's owner.
// Anybody may make a name there first: a link would send the save wherever its maker likes, and a file
// would make the saved file its maker's (a replaced file keeps its owner). Elsewhere only those who may
// write the folder make its entries, and a link there is followed as an ordinary open follows it.
bool SharedFolderAllows(int folder, const struct stat& entry) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || entry.st_uid == ::geteuid() || entry.st_uid == dir.st_uid;
}

[[noreturn]] void RaiseAnotherUsers(const std::string& path, const char* what, const std::string& entry,
                                    const char* where = "") {
    throw EInOutError(IoCodeOf(EACCES), "Cannot replace \"" + path + "\": " + what + " \"" + entry +
                                            "\" belongs to another user" + where);
}

// Where a save of `path` goes: the folder of the file replaced, held open, and the file's name in it. The
// path is taken one name at a time, as the system does, following symbolic links on the way and at its end
// (a relative link from the folder of the link; a chain of them): the file replaced is the one at the end
// of the chain, which need not exist. A link, and the file replaced, of another user in a shared folder is
// refused (SharedFolderAllows). The folder stays open, so that nothing renamed on the way to it afterwards
// takes the save elsewhere.
struct SaveTarget {
    Descriptor folder;
    std::string name;
    bool exists = false;
    struct stat st {};  // of the file replaced, when it exists
};

SaveTarget FindSaveTarget(const std::string& path) {
    std::deque<std::string> rest;  // the names still to take
    const auto pushFront = [&rest](std::string_view names) {
        std::vector<std::string> parts;
        for (std::size_t pos = 0; pos <= names.size();) {
            std::size_t end = names.find('/', pos);
            if (end == std::string_view::npos) end = names.size();
            if (end > pos && names.substr(pos, end - pos) != ".") parts.emplace_back(names.substr(pos, end - pos));
            pos = end + 1;
        }
        rest.insert(rest.begin(), parts.begin(), parts.end());
    };
    // The folders taken, as the messages name them: the path as given, with the links followed.
    std::string shown;
    const auto shownEntry = [&shown](const std::string& name) {
        return shown.empty() ? name : shown == "/" ? "/" + name : shown + "/" + name;
    };
    const auto openFolder = [&](int at, const char* name) {
        Descriptor folder(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0) RaiseIo("Cannot create", path, errno);
        return folder;
    };
    const bool absolute = path.front() == '/';
    SaveTarget target{openFolder(AT_FDCWD, absolute ? "/" : "."), {}};
    shown = absolute ? "/" : "";
    pushFront(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "..") {
            target.folder = openFolder(target.folder.Get(), "..");
            const std::size_t slash = shown.find_last_of('/');
            const std::string last = slash == std::string::npos ? shown : shown.substr(slash + 1);
            if (shown.empty() || last == "..") {
                shown = shownEntry("..");
            } else if (shown != "/") {
                shown = slash == 0 ? "/" : slash == std::string::npos ? "" : shown.substr(0, slash);
            }
            continue;
        }
        struct stat st {};
        if (::fstatat(target.folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !rest.empty()) RaiseIo("Cannot create", path, errno);
            target.name = name;  // a new file
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!SharedFolderAllows(target.folder.Get(), st))
                RaiseAnotherUsers(path, "the link", shownEntry(name), " of a shared folder");
            if (++links > 40) RaiseIo("Cannot create", path, ELOOP);
            std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlinkat(target.folder.Get(), name.c_str(), link.data(), link.size());
            if (n < 0) RaiseIo("Cannot create", path, errno);
            if (n == 0) RaiseIo("Cannot create", path, ENOENT);
            if (static_cast<std::size_t>(n) >= link.size()) RaiseIo("Cannot create", path, ENAMETOOLONG);
            const std::string_view to(link.data(), static_cast<std::size_t>(n));
            if (to.front() == '/') {
                target.folder = openFolder(AT_FDCWD, "/");
                shown = "/";
            }
            pushFront(to);
            continue;
        }
        if (rest.empty()) {
            if (S_ISDIR(st.st_mode)) RaiseIo("Cannot create", path, EISDIR);
            if (!SharedFolderAllows(target.folder.Get(), st)) RaiseAnotherUsers(path, "the file", shownEntry(name), " of a shared folder");
            target.name = name;
            target.exists = true;
            target.st = st;
            break;
        }
        target.folder = openFolder(target.folder.Get(), name.c_str());
        shown = shownEntry(name);
    }
    // No name left for a file ("/", "folder/.."), or one written as a folder ("name/").
    if (target.name.empty() || path.back() == '/') RaiseIo("Cannot create", path, EISDIR);
    return target;
}

// The start of the names of the temporary files of saves of `name`: ".NAME.saving-", which with its suffix
// fits the folder's longest name (255 bytes) for a name of up to 240. A longer one keeps as much of its
// start as fits (whole UTF-8 characters) and a hash of the whole name, so that saves of two long names that
// begin alike keep apart.
std::string TempPrefix(const std::string& name) {
    constexpr std::size_t kMaxName = 255;
    std::string prefix = "." + name + std::string(kTempInfix);
    if (prefix.size() + kTempSuffixLength <= kMaxName) return prefix;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[10];
    std::snprintf(hex, sizeof hex, "~%08x", hash);
    std::size_t keep = kMaxName - kTempSuffixLength - kTempInfix.size() - 1 - (sizeof hex - 1);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + name.substr(0, keep) + hex + std::string(kTempInfix);
}

bool IsTempNameOf(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + kTempSuffixLength || entry.substr(0, prefix.size()) != prefix) return false;
    return entry.substr(prefix.size()).find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

// Removes the temporary files of earlier saves of the file `name` in `folder` that no save holds: a live save
// keeps a lock on its temporary file until it ends, a killed one holds none. Only regular files of this user
// are touched.
void RemoveStaleTemporaries(int folder, const std::string& name) {
    const std::string prefix = TempPrefix(name);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir))
        if (IsTempNameOf(e->d_name, prefix)) stale.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& entry : stale) {
        const int fd = ::openat(folder, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlinkat(folder, entry.c_str(), 0);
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
    SaveTarget target = FindSaveTarget(path_);
    const int folder = target.folder.Get();
    const bool exists = target.exists;
    const struct stat& st = target.st;
    if (exists) {
        // Renaming over a file needs no permission on the file itself: ask the system whether this user
        // may write it, and take a file that nobody may write as made read-only on purpose (the system lets
        // a privileged user write it all the same).
        if (::faccessat(folder, target.name.c_str(), W_OK, AT_EACCESS) != 0) RaiseIo("Cannot replace", path_, errno);
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) RaiseIo("Cannot replace", path_, EACCES);
    }
    RemoveStaleTemporaries(folder, target.name);
    const std::string prefix = TempPrefix(target.name);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string temp = prefix + RandomSuffix();
        // A new file is made as any program makes one (0666 less the umask); the temporary file of a
        // replacement is private until it takes the old file's permissions below.
        const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            RaiseIo("Cannot create", path_, errno);
        }
        // The lock tells later saves that this file is in use. Another save that cleaned up between the open
        // and the lock may have removed the name: then make another one.
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
            ::fstatat(folder, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            if (attempt < 100) continue;
            RaiseIo("Cannot create", path_, EEXIST);
        }
        fd_ = fd;
        tempName_ = temp;
    }
    folder_ = target.folder.Release();
    name_ = std::move(target.name);
    if (exists) {
        // Keep the owner and group of the file being replaced where this user may set them (a privileged
        // user saving another user's file; an owner giving the file one of the user's own groups), then its
        // permissions: a change of owner clears the set-user and set-group bits. Otherwise the file becomes
        // the saver's, as any file the saver makes.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_, st.st_uid, st.st_gid) != 0 &&
            st.st_gid != ::getegid())
            (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
        ::fchmod(fd_, st.st_mode & 07777);
    }
    drain_ = std::make_unique<Drain>(fd_, path_);
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSaveBufferBytes);
    bufferSize_ = kSaveBufferBytes;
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

// A buffer of a save past its first: all of it will be filled, so its pages are mapped in one call rather
// than by a page fault each on first use, which in a virtual machine costs microseconds apiece. A system
// without the call maps them on first use, as for any memory.
std::unique_ptr<std::uint8_t[]> FullBuffer() {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kSaveBufferBytes);
    PrefaultPages(buffer.get(), kSaveBufferBytes);
    return buffer;
}

// An O_RDONLY descriptor of the file `name` in `folder` when it is a regular file of kFreeLaterBytes or more
// that no other name holds, else -1. Held across the rename over it, it keeps the rename from freeing the old
// file's blocks.
int HoldLargeFile(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        static_cast<std::uint64_t>(st.st_size) >= kFreeLaterBytes)
        return fd;
    ::close(fd);
    return -1;
}

// The last close of a replaced file frees its blocks, milliseconds for a file of tens of megabytes: done on
// a short-lived thread of its own, as nothing waits for it. Without a thread to be had, it is done here.
void CloseLater(int fd) {
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

}  // namespace

// Writes a save's buffers in the order handed, on a thread started with the first one, so that making the
// next buffer, copying this one to the file and the disk's writing of earlier ones go on at once. Of the
// file's writes, it owns everything but the descriptor: the caller writes itself only when Wait said that
// the thread holds nothing. The first failed write ends the writing for good: the buffers handed after it
// are dropped, and every later Hand and Wait raises it.
class AtomicFileWriter::Drain {
public:
    Drain(int fd, const std::string& path) : fd_(fd), path_(path) {}
    ~Drain() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // Queues the first `size` bytes of a full buffer; gives back an empty buffer of the save's size, waiting
    // for one while all are queued.
    using Buffer = std::unique_ptr<std::uint8_t[]>;  // of kSaveBufferBytes

    Buffer Hand(Buffer buffer, std::size_t size) {
        std::unique_lock lock(mutex_);
        if (!Queue(lock, buffer, size)) return buffer;
        if (spare_.empty() && made_ < kSaveBuffers) {
            ++made_;
            lock.unlock();
            return FullBuffer();
        }
        changed_.wait(lock, [this] { return !spare_.empty() || error_; });
        if (error_) std::rethrow_exception(error_);
        Buffer spare = std::move(spare_.back());
        spare_.pop_back();
        return spare;
    }

    // Returns once everything handed is written; raises the first failure, also one raised before.
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_.empty() && !writing_; });
        if (error_) std::rethrow_exception(error_);
    }

    // On the caller's thread, while the thread holds nothing. A failure here ends the writing as one on the
    // thread does: a save that lost bytes must not go on and commit.
    void WriteHere(const std::uint8_t* p, std::size_t size) {
        try {
            Write(p, size);
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            throw;
        }
    }

private:
    // Queues the buffer for the thread, which is started if need be; false when it was written here instead.
    bool Queue(std::unique_lock<std::mutex>& lock, Buffer& buffer, std::size_t size) {
        if (error_) std::rethrow_exception(error_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to be had (a process at its limit): this buffer is written here, as the next
                // one will be when its turn comes.
                lock.unlock();
                WriteHere(buffer.get(), size);
                return false;
            }
        }
        full_.emplace_back(std::move(buffer), size);
        changed_.notify_all();
        return true;
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
            if (stop_) return;
            auto [buffer, size] = std::move(full_.front());
            full_.pop_front();
            if (!error_) {
                writing_ = true;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    Write(buffer.get(), size);
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                writing_ = false;
                if (failure) error_ = failure;
            }
            spare_.push_back(std::move(buffer));
            changed_.notify_all();
        }
    }

    void Write(const std::uint8_t* p, std::size_t size) {
        WriteAll(fd_, p, size, path_);
        written_ += size;
        // The disk writes what is already written while the rest is being made, so the sync before the
        // rename finds little left to wait for. Only a hint: the sync in Commit reports any failure.
        if (written_ - writebackStarted_ < kWritebackStepBytes) return;
        ::sync_file_range(fd_, static_cast<off_t>(writebackStarted_), static_cast<off_t>(written_ - writebackStarted_),
                          SYNC_FILE_RANGE_WRITE);
        writebackStarted_ = written_;
    }

    const int fd_;
    const std::string& path_;  // the writer's, for messages
    std::uint64_t written_ = 0;           // bytes in the file
    std::uint64_t writebackStarted_ = 0;  // of which the disk was asked to write the first ones

    std::mutex mutex_;
    std::condition_variable changed_;  // a buffer queued or written, or the end asked for
    std::deque<std::pair<Buffer, std::size_t>> full_;  // buffers and their bytes, in order
    std::vector<Buffer> spare_;                        // written, to be filled again
    int made_ = 1;                                                      // the caller's first buffer
    bool writing_ = false;  // the thread is writing a buffer it took from full_
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

AtomicFileWriter::~AtomicFileWriter() {
    drain_.reset();  // the thread ends before the file is closed
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempName_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
    if (folder_ >= 0) ::close(folder_);
}

void AtomicFileWriter::WriteThrough(const void* data, std::size_t size) {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size >= kSaveBufferBytes) {
        WriteOut();
        drain_->WriteHere(p, size);  // a large piece goes out as it is
        return;
    }
    HandOn();
    std::memcpy(buffer_.get(), p, size);
    buffered_ = size;
}

void AtomicFileWriter::MakeRoom(std::size_t size) {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    if (size > kRoomBytes)
        throw EInOutError(103, "Cannot write \"" + path_ + "\": a piece made in place may have at most " +
                                   std::to_string(kRoomBytes) + " bytes");
    HandOn();
}

void AtomicFileWriter::HandOn() {
    // Should the thread raise a failure, the writer is left with no room, so every later write asks here
    // again and gets the failure too.
    Drain::Buffer full = std::move(buffer_);
    const std::size_t size = std::exchange(buffered_, 0);
    bufferSize_ = 0;
    buffer_ = drain_->Hand(std::move(full), size);
    bufferSize_ = kSaveBufferBytes;
}

void AtomicFileWriter::WriteOut() {
    drain_->Wait();
    drain_->WriteHere(buffer_.get(), buffered_);
    buffered_ = 0;
}

void AtomicFileWriter::Commit() {
    if (fd_ < 0) throw EInOutError(103, "File not open: \"" + path_ + "\"");
    WriteOut();
    drain_.reset();
    const int fd = std::exchange(fd_, -1);
    buffer_.reset();  // no room left: a later write finds the file closed, also after a failed sync
    bufferSize_ = 0;
    buffered_ = 0;
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseIo("Cannot write", path_, err);
    }
    // The temporary file stays open, and so locked, until it has taken the target's name: another save's
    // clean-up takes an unlocked temporary file for one left by a killed save and removes it.
    const int replaced = HoldLargeFile(folder_, name_);
    if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) {
        const int err = errno;
        if (replaced >= 0) ::close(replaced);
        ::close(fd);
        RaiseIo("Cannot replace", path_, err);
    }
    // Its bytes are on the disk (the sync above reported any failure to write them).
    ::close(fd);
    if (replaced >= 0) CloseLater(replaced);
    committed_ = true;
}

}  // namespace plat

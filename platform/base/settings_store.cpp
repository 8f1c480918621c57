#include "platform/base/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/number_text.h"
#include "platform/base/text.h"

namespace plat {

namespace {

// File format: one "[key]" line per key, then one "name=t:value" line per
// value, t being "s" (string) or "i" (32-bit integer). Backslash, line breaks
// and "=" in names and values are escaped so every entry stays on one line,
// and "[" so that no entry line reads as a key's ("[a" = "b]").
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '=': out += "\\e"; break;
            case '[': out += "\\["; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 'e' ? '=' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A store as read: its file's text, kept as it is, and where each key's line starts. A key's values are the
// lines after its line, up to the next key's; lines of no key and lines that are not entries are ignored.
// The text is looked through at each access rather than taken apart into strings, which for a file of many
// short entries would take many times its size; the store holds a few kilobytes, and at its bound a look
// through the text takes milliseconds.
struct Store {
    std::string text;
    std::vector<std::uint32_t> keys;  // offsets of the "[key]" lines (the text is below 4 GiB: it is bounded)
};

// A line of the text: [begin, end), end at its '\n' or at the end of the text.
struct Line {
    std::size_t begin = 0, end = 0;
};

// A CR before the '\n' (a file edited on a system that ends lines with CR LF) is not part of the line: a
// changed line keeps its CR, and the file its line ends.
Line LineAt(const std::string& text, std::size_t begin) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    return {begin, end > begin && text[end - 1] == '\r' ? end - 1 : end};
}

// Where the line after `line` starts.
std::size_t NextLine(const std::string& text, const Line& line) {
    const std::size_t lf = text.find('\n', line.end);
    return lf == std::string::npos ? text.size() : lf + 1;
}

bool IsKeyLine(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

Store Parse(const std::string& path) {
    Store store{ReadFileText(path, SettingsStore::kMaxFileBytes), {}};
    for (std::size_t pos = 0; pos < store.text.size();) {
        const Line line = LineAt(store.text, pos);
        if (IsKeyLine(std::string_view(store.text).substr(line.begin, line.end - line.begin)))
            store.keys.push_back(static_cast<std::uint32_t>(line.begin));
        pos = NextLine(store.text, line);
    }
    return store;
}

// Whether an escaped name from the file names `name` (registry names match without regard to letter case).
bool SameName(std::string_view escaped, const std::string& name) {
    if (escaped.find('\\') == std::string_view::npos) return SameText(escaped, name);
    return SameText(Unescape(escaped), name);
}

// A key of a store: its "[key]" line and where its values end (the next key's line, or the end of the text).
struct KeyLines {
    Line header;
    std::size_t end = 0;
};

// The first key of that name.
std::optional<KeyLines> FindKey(const Store& store, const std::string& path) {
    const std::string_view text(store.text);
    for (std::size_t i = 0; i < store.keys.size(); ++i) {
        const Line header = LineAt(store.text, store.keys[i]);
        if (!SameName(text.substr(header.begin + 1, header.end - header.begin - 2), path)) continue;
        return KeyLines{header, i + 1 < store.keys.size() ? store.keys[i + 1] : store.text.size()};
    }
    return std::nullopt;
}

// An entry line "name=t:value", t being "s" or "i".
struct Entry {
    Line line;
    SettingType type;
    std::string_view escapedValue;
};

// The first value of that name in the key.
std::optional<Entry> FindValue(const Store& store, const std::optional<KeyLines>& key, const std::string& name) {
    if (!key) return std::nullopt;
    const std::string_view text(store.text);
    for (std::size_t pos = NextLine(store.text, key->header); pos < key->end;) {
        const Line line = LineAt(store.text, pos);
        pos = NextLine(store.text, line);
        const std::string_view entry = text.substr(line.begin, line.end - line.begin);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq + 3 > entry.size() || entry[eq + 2] != ':') continue;
        const char t = entry[eq + 1];
        if ((t != 's' && t != 'i') || !SameName(entry.substr(0, eq), name)) continue;
        return Entry{line, t == 's' ? SettingType::String : SettingType::Integer, entry.substr(eq + 3)};
    }
    return std::nullopt;
}

// What tells one version of a store file from another: a save replaces the file (another inode), an edit in
// place changes its size or its times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The stores read in this process, by file, each with the version of the file it was read from: an access
// asks the system for the file's identity and reads the file only when it differs. Programs that share
// the file still see each other's values, as every change gives the file another identity.
class ReadStores {
public:
    std::shared_ptr<const Store> Get(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            Forget(path);
            return std::make_shared<const Store>();
        }
        const FileIdentity id{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        {
            std::lock_guard lock(mutex_);
            if (auto it = stores_.find(path); it != stores_.end() && it->second.first == id) return it->second.second;
        }
        // Read after the identity was taken: a change in between gives the next access another identity.
        auto store = std::make_shared<const Store>(Parse(path));
        std::lock_guard lock(mutex_);
        stores_[path] = {id, store};
        return store;
    }
    void Forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        stores_.erase(path);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<FileIdentity, std::shared_ptr<const Store>>> stores_;
};

ReadStores& Stores() {
    static ReadStores stores;
    return stores;
}

// The store's own folder made private to its user (0700) when an earlier version left it open to others
// (0755, 1755): whoever can open it can take its lock and hold up every change. It is done at each use of
// the store, reads included, and before the lock is asked for, so also while another process (another user
// among them) holds it. A folder other users may write (a shared one such as /tmp, sticky or not) is theirs
// too and keeps its mode, as does a folder of another owner; a link is followed, as the store's file is.
void MakeStoreFolderPrivate(const std::string& storePath) {
    std::string folder = ExtractFilePath(storePath);
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07077) != 0 &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        (void)::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

// The store as read (shared with the other readers). Without a folder for it there is no store: nothing is
// read, and a change is refused.
std::shared_ptr<const Store> Load(const std::string& path) {
    if (path.empty()) return std::make_shared<const Store>();
    MakeStoreFolderPrivate(path);
    return Stores().Get(path);
}

// Writes the store's text with its bytes [begin, end) replaced by `with`. The store is never written past
// its bound, which it would not read back: such a change is refused and the file stays as it was.
void Save(const std::string& path, const Store& store, std::size_t begin, std::size_t end, std::string_view with) {
    if (path.empty())
        throw EInOutError(5, "Cannot write the settings: there is no settings store, as neither XDG_CONFIG_HOME "
                             "nor HOME names an absolute folder");
    const std::uint64_t size = store.text.size() - (end - begin) + with.size();
    if (size > SettingsStore::kMaxFileBytes)
        throw EInOutError(101, "Cannot write \"" + path + "\": the settings would take more than " +
                                   std::to_string(SettingsStore::kMaxFileBytes >> 20) + " MiB (" +
                                   std::to_string(SettingsStore::kMaxFileBytes) + " bytes), the most the store holds");
    const std::string folder = ExtractFilePath(path);
    if (!folder.empty() && !DirectoryExists(folder)) {
        // The lock made it where it could: say why it is not there.
        std::error_code ec;
        if (!ForcePrivateDirectories(folder)) std::filesystem::create_directories(folder, ec);
        if (ec || !DirectoryExists(folder))
            throw EInOutError(5, "Cannot create the folder \"" + folder + "\": " +
                                     (ec ? ec.message() : std::string("it is not a folder")));
    }
    Stores().Forget(path);
    const std::string_view text(store.text);
    AtomicFileWriter writer(path);
    writer.Write(text.substr(0, begin));
    writer.Write(with);
    writer.Write(text.substr(end));
    writer.Commit();
}

// The store's folder, locked against the other writers of the store (in this process and in others, as
// both programs share it) from before a change reads the file until its new version has replaced it, so that
// every change starts from the file as the last one left it. The folder is made first when missing, private
// to the user as everything the store holds is, and an existing one is made private as at every use
// (MakeStoreFolderPrivate). One that cannot be made or opened is not locked, and the save that follows
// reports why. A lock another process keeps for the whole wait is an EInOutError naming the store.
class StoreLock {
public:
    explicit StoreLock(const std::string& storePath) {
        if (storePath.empty()) return;
        std::string folder = ExtractFilePath(storePath);
        if (folder.empty()) folder = ".";
        ForcePrivateDirectories(folder);
        MakeStoreFolderPrivate(storePath);
        lock_.emplace(folder, SettingsStore::kLockWait);
        if (lock_->Result() == FolderLock::State::Busy) throw EInOutError(kSharingViolation, BusyText(storePath));
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    static std::string BusyText(const std::string& storePath) {
        return "Cannot change the settings store \"" + storePath + "\": " + SettingsStore::kBusyReason;
    }

private:
    // The system's code of a file another process keeps to itself.
    static constexpr int kSharingViolation = 32;
    std::optional<FolderLock> lock_;
};

std::string EntryLine(const std::string& name, SettingType type, const std::string& text) {
    return Escape(name) + "=" + (type == SettingType::String ? "s:" : "i:") + Escape(text);
}

// Whether the store already holds that value, of that type.
bool Holds(const Store& store, const std::string& keyPath, const std::string& name, SettingType type,
           const std::string& text) {
    const auto value = FindValue(store, FindKey(store, keyPath), name);
    return value && value->type == type && Unescape(value->escapedValue) == text;
}

void Put(const std::string& storePath, const std::string& keyPath, const std::string& name, SettingType type,
         const std::string& text) {
    // The same value again changes nothing: the file is not written (a save syncs it to the disk, and the
    // programs store their language and units at every start), and the lock is not taken, as a save's
    // file is whole whenever it is read. A lock held elsewhere never holds up a program that only reads.
    if (!storePath.empty() && Holds(*Load(storePath), keyPath, name, type, text)) return;
    const StoreLock lock(storePath);
    const auto store = Load(storePath);
    const auto key = FindKey(*store, keyPath);
    if (const auto value = FindValue(*store, key, name)) {
        // Another process may have stored it meanwhile.
        if (value->type == type && Unescape(value->escapedValue) == text) return;
        Save(storePath, *store, value->line.begin, value->line.end, EntryLine(name, type, text));
        return;
    }
    // A new value follows its key's lines; a new key follows the whole text, after a line end should the
    // last line lack one.
    const std::size_t at = key ? key->end : store->text.size();
    // Lines are ended as the file's first line is.
    const std::size_t firstEnd = store->text.find('\n');
    const std::string eol = firstEnd != std::string::npos && firstEnd > 0 && store->text[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    std::string added = (key ? "" : "[" + Escape(keyPath) + "]" + eol) + EntryLine(name, type, text) + eol;
    if (at > 0 && store->text[at - 1] != '\n') added.insert(0, eol);
    Save(storePath, *store, at, at, added);
}

[[noreturn]] void WrongType(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

}  // namespace

std::string SettingsStore::DefaultPath() {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : JoinPath(folder, "orvane/registry.ini");
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

bool SettingsStore::KeyExists(const std::string& key) const {
    const auto store = Load(path_);
    return FindKey(*store, key).has_value();
}

bool SettingsStore::ValueExists(const std::string& key, const std::string& name) const {
    return ValueType(key, name).has_value();
}

std::optional<SettingType> SettingsStore::ValueType(const std::string& key, const std::string& name) const {
    const auto store = Load(path_);
    if (const auto v = FindValue(*store, FindKey(*store, key), name)) return v->type;
    return std::nullopt;
}

std::optional<std::string> SettingsStore::ReadString(const std::string& key, const std::string& name) const {
    const auto store = Load(path_);
    const auto v = FindValue(*store, FindKey(*store, key), name);
    if (!v) return std::nullopt;
    if (v->type != SettingType::String) WrongType(name);
    return Unescape(v->escapedValue);
}

std::optional<std::int32_t> SettingsStore::ReadInteger(const std::string& key, const std::string& name) const {
    const auto store = Load(path_);
    const auto v = FindValue(*store, FindKey(*store, key), name);
    if (!v) return std::nullopt;
    if (v->type != SettingType::Integer) WrongType(name);
    auto number = TryStrToInt(Unescape(v->escapedValue));
    if (!number) WrongType(name);
    return *number;
}

void SettingsStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
    Put(path_, key, name, SettingType::String, value);
}

void SettingsStore::WriteInteger(const std::string& key, const std::string& name, std::int32_t value) {
    Put(path_, key, name, SettingType::Integer, std::to_string(value));
}

bool SettingsStore::DeleteValue(const std::string& key, const std::string& name) {
    // Nothing to delete: nothing written, no lock taken.
    if (!ValueExists(key, name)) return false;
    const StoreLock lock(path_);
    const auto store = Load(path_);
    const auto v = FindValue(*store, FindKey(*store, key), name);
    if (!v) return false;
    Save(path_, *store, v->line.begin, NextLine(store->text, v->line), {});
    return true;
}

}  // namespace plat

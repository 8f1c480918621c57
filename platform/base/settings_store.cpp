#include "platform/base/settings_store.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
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
// and "=" in names and values are escaped so every entry stays on one line.
struct Value {
    std::string name;
    SettingType type;
    std::string text;
};
struct Key {
    std::string path;
    std::vector<Value> values;
};
using Store = std::vector<Key>;

std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '=': out += "\\e"; break;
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

Store Parse(const std::string& path) {
    Store store;
    std::string text = ReadFileText(path, SettingsStore::kMaxFileBytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            store.push_back({Unescape(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        auto eq = line.find('=');
        if (store.empty() || eq == std::string_view::npos || eq + 3 > line.size() || line[eq + 2] != ':')
            continue;  // not an entry line: ignored
        const char t = line[eq + 1];
        if (t != 's' && t != 'i') continue;
        store.back().values.push_back(
            {Unescape(line.substr(0, eq)), t == 's' ? SettingType::String : SettingType::Integer,
             Unescape(line.substr(eq + 3))});
    }
    return store;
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

// The store as read (shared with the other readers; a change works on a copy).
std::shared_ptr<const Store> Load(const std::string& path) { return Stores().Get(path); }

void Save(const std::string& path, const Store& store) {
    std::string text;
    for (const auto& key : store) {
        text += "[" + Escape(key.path) + "]\n";
        for (const auto& v : key.values)
            text += Escape(v.name) + "=" + (v.type == SettingType::String ? "s:" : "i:") + Escape(v.text) + "\n";
    }
    ForceDirectories(ExtractFilePath(path));
    Stores().Forget(path);
    WriteFileText(path, text);
}

// Registry keys and value names match without regard to letter case.
template <class S>
auto FindKey(S& store, const std::string& path) -> decltype(&store.front()) {
    for (auto& key : store)
        if (SameText(key.path, path)) return &key;
    return nullptr;
}

template <class K>
auto FindValue(K* key, const std::string& name) -> decltype(&key->values.front()) {
    if (!key) return nullptr;
    for (auto& v : key->values)
        if (SameText(v.name, name)) return &v;
    return nullptr;
}

void Put(const std::string& storePath, const std::string& keyPath, const std::string& name, SettingType type,
         const std::string& text) {
    Store store = *Load(storePath);
    Key* key = FindKey(store, keyPath);
    if (!key) {
        store.push_back({keyPath, {}});
        key = &store.back();
    }
    if (Value* v = FindValue(key, name)) {
        // The same value again changes nothing: the file is not written (a save syncs it to the disk,
        // and the programs store their language and units at every start).
        if (v->type == type && v->text == text) return;
        v->type = type;
        v->text = text;
    } else {
        key->values.push_back({name, type, text});
    }
    Save(storePath, store);
}

[[noreturn]] void WrongType(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

}  // namespace

std::string SettingsStore::DefaultPath() { return JoinPath(UserConfigFolder(), "orvane/registry.ini"); }

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

bool SettingsStore::KeyExists(const std::string& key) const {
    const auto store = Load(path_);
    return FindKey(*store, key) != nullptr;
}

bool SettingsStore::ValueExists(const std::string& key, const std::string& name) const {
    return ValueType(key, name).has_value();
}

std::optional<SettingType> SettingsStore::ValueType(const std::string& key, const std::string& name) const {
    const auto store = Load(path_);
    if (const Value* v = FindValue(FindKey(*store, key), name)) return v->type;
    return std::nullopt;
}

std::optional<std::string> SettingsStore::ReadString(const std::string& key, const std::string& name) const {
    const auto store = Load(path_);
    const Value* v = FindValue(FindKey(*store, key), name);
    if (!v) return std::nullopt;
    if (v->type != SettingType::String) WrongType(name);
    return v->text;
}

std::optional<std::int32_t> SettingsStore::ReadInteger(const std::string& key, const std::string& name) const {
    const auto store = Load(path_);
    const Value* v = FindValue(FindKey(*store, key), name);
    if (!v) return std::nullopt;
    if (v->type != SettingType::Integer) WrongType(name);
    auto number = TryStrToInt(v->text);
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
    Store store = *Load(path_);
    Key* k = FindKey(store, key);
    if (!k) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (SameText(it->name, name)) {
            k->values.erase(it);
            Save(path_, store);
            return true;
        }
    }
    return false;
}

}  // namespace plat

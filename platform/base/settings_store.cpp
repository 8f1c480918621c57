#include "platform/base/settings_store.h"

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

Store Load(const std::string& path) {
    Store store;
    if (!FileExists(path)) return store;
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

void Save(const std::string& path, const Store& store) {
    std::string text;
    for (const auto& key : store) {
        text += "[" + Escape(key.path) + "]\n";
        for (const auto& v : key.values)
            text += Escape(v.name) + "=" + (v.type == SettingType::String ? "s:" : "i:") + Escape(v.text) + "\n";
    }
    ForceDirectories(ExtractFilePath(path));
    WriteFileText(path, text);
}

// Registry keys and value names match without regard to letter case.
Key* FindKey(Store& store, const std::string& path) {
    for (auto& key : store)
        if (SameText(key.path, path)) return &key;
    return nullptr;
}

Value* FindValue(Key* key, const std::string& name) {
    if (!key) return nullptr;
    for (auto& v : key->values)
        if (SameText(v.name, name)) return &v;
    return nullptr;
}

void Put(const std::string& storePath, const std::string& keyPath, const std::string& name, SettingType type,
         const std::string& text) {
    Store store = Load(storePath);
    Key* key = FindKey(store, keyPath);
    if (!key) {
        store.push_back({keyPath, {}});
        key = &store.back();
    }
    if (Value* v = FindValue(key, name)) {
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
    Store store = Load(path_);
    return FindKey(store, key) != nullptr;
}

bool SettingsStore::ValueExists(const std::string& key, const std::string& name) const {
    return ValueType(key, name).has_value();
}

std::optional<SettingType> SettingsStore::ValueType(const std::string& key, const std::string& name) const {
    Store store = Load(path_);
    if (Value* v = FindValue(FindKey(store, key), name)) return v->type;
    return std::nullopt;
}

std::optional<std::string> SettingsStore::ReadString(const std::string& key, const std::string& name) const {
    Store store = Load(path_);
    Value* v = FindValue(FindKey(store, key), name);
    if (!v) return std::nullopt;
    if (v->type != SettingType::String) WrongType(name);
    return v->text;
}

std::optional<std::int32_t> SettingsStore::ReadInteger(const std::string& key, const std::string& name) const {
    Store store = Load(path_);
    Value* v = FindValue(FindKey(store, key), name);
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
    Store store = Load(path_);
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

// The per-user settings store: a small typed key/value store standing in for
// the per-user registry. One text file for the whole store, under
// $XDG_CONFIG_HOME (default ~/.config); keys are backslash paths as the
// programs name them ("Software\\Orvane\\Morvel\\Param"). The file is read once and kept
// until it changes (an access compares its inode, size and times with those
// of the version read) and replaced atomically on every write, so two
// programs that share it see each other's values. A change holds a lock on
// the store's folder from reading the file to replacing it, so changes made
// by several processes at once all arrive; a read, and a write of the value a
// name already holds, take no lock. The store's folders are private to the
// user (0700): those it makes, and its own folder at every use (unless other
// users may write it). Lines may end in LF or CR LF.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

enum class SettingType { String, Integer };

class SettingsStore {
public:
    // The store file of the current user ($XDG_CONFIG_HOME/orvane/registry.ini), or "" when there is no
    // configuration folder (UserConfigFolder): then there is no store, whose reads find nothing and whose
    // writes raise EInOutError.
    static std::string DefaultPath();
    explicit SettingsStore(std::string path = DefaultPath());
    // The store holds a few kilobytes; a store file over this size is refused
    // on every access (EInOutError naming the file and the bound) and left as it is,
    // and a write that would take the file past it is refused (EInOutError) and not made.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{16} << 20;
    // How long a change waits for another process's change to end. A lock kept longer (a stopped or hung
    // process) makes the change an EInOutError whose text is "Cannot change the settings store \"<file>\": "
    // followed by kBusyReason; nothing is changed.
    static constexpr std::chrono::milliseconds kLockWait{5000};
    static constexpr const char* kBusyReason = "another process has kept it locked for more than 5 seconds";

    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& key, const std::string& name) const;
    std::optional<SettingType> ValueType(const std::string& key, const std::string& name) const;

    // Missing key or value: nullopt. A value stored with another type raises
    // ERegistryException, as reading a registry value of the wrong type does.
    std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
    std::optional<std::int32_t> ReadInteger(const std::string& key, const std::string& name) const;

    // Creates the key when needed. EInOutError when the store cannot be written or stays locked. Writing
    // the value a name already holds, of the same type, leaves the file as it is and takes no lock.
    void WriteString(const std::string& key, const std::string& name, const std::string& value);
    void WriteInteger(const std::string& key, const std::string& name, std::int32_t value);
    bool DeleteValue(const std::string& key, const std::string& name);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace plat

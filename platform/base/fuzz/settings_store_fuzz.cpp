// libFuzzer target of the settings store's file, which any program or person may have edited. The
// input: a key's length (one byte) and the key, a name's length and the name, then the file. Reading a
// value of the file may refuse only with the store's own exceptions. A value written is read back as
// written, and writing it leaves another name's value as it was; anything else, an escaping exception
// or a memory fault is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/base/settings_store.h"
#include "platform/base/text.h"

namespace {

// The file lies in a folder of the run's own: the store locks its folder and keeps it private, which
// is not for a folder other users share. The folder is left behind as a fuzzing run ends by a signal.
const std::string& ScratchFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-settings-store-fuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) __builtin_trap();
        return folder + "/registry.ini";
    }();
    return path;
}

// Takes `length` (the next byte) bytes of the input.
bool Take(const std::uint8_t*& data, std::size_t& size, std::string& out) {
    if (size < 1) return false;
    const std::size_t length = data[0];
    if (size < 1 + length) return false;
    out.assign(reinterpret_cast<const char*>(data + 1), length);
    data += 1 + length;
    size -= 1 + length;
    return true;
}

// The value of a name as the store reads it: a string, an integer's text, or nothing.
std::optional<std::string> Read(const plat::SettingsStore& store, const std::string& key, const std::string& name) {
    try {
        if (store.ValueType(key, name) == plat::SettingType::Integer) {
            const auto n = store.ReadInteger(key, name);
            return n ? std::optional<std::string>("i" + std::to_string(*n)) : std::nullopt;
        }
        const auto s = store.ReadString(key, name);
        return s ? std::optional<std::string>("s" + *s) : std::nullopt;
    } catch (const plat::ERegistryException&) {
        return std::string("?");  // an integer entry whose text is no number
    }
}

// The file goes after each input, and the store forgets it (a read of a missing file), so that the next
// input's file is read afresh whatever its times.
struct RemoveScratch {
    const plat::SettingsStore& store;
    ~RemoveScratch() {
        std::remove(ScratchFile().c_str());
        (void)store.KeyExists("");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string key, name;
    if (!Take(data, size, key) || !Take(data, size, name)) return 0;
    std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
    if (!f) __builtin_trap();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    plat::SettingsStore store(ScratchFile());
    RemoveScratch remove{store};

    (void)store.KeyExists(key);
    (void)store.ValueExists(key, name);
    (void)Read(store, key, name);

    // Another name of the same key, which the write must leave alone.
    const std::string other = name + "~";
    const std::optional<std::string> otherBefore = Read(store, key, other);
    const std::string value = name + "=\r\n\\[" + key + "]";
    store.WriteString(key, name, value);
    if (Read(store, key, name) != "s" + value) __builtin_trap();
    if (Read(store, key, other) != otherBefore) __builtin_trap();
    if (!store.DeleteValue(key, name)) __builtin_trap();
    if (Read(store, key, other) != otherBefore) __builtin_trap();
    return 0;
}

#include "platform/base/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/base/exceptions.h"

namespace plat {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    std::string dir = Env(variable);
    if (!dir.empty() && dir.front() == '/') {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::string home = Env("HOME");
    if (home.empty()) return std::string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/" + fallbackUnderHome;
}

// The process's private temporary folder, removed at exit.
struct PrivateTemp {
    std::string path;
    ~PrivateTemp() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

}  // namespace

std::string CommonAppDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string TempFolder() {
    static PrivateTemp temp;
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (temp.path.empty() || !std::filesystem::is_directory(temp.path)) {
        std::string base = Env("TMPDIR");
        if (base.empty()) base = "/tmp";
        std::string pattern = base + "/kelvarin-" + std::to_string(getpid()) + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) throw EInOutError(5, "Cannot create a temporary folder under \"" + base + "\"");
        temp.path = buffer.data();
    }
    return temp.path;
}

std::string SystemLanguageName() {
    std::string locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(var);
        if (!locale.empty()) break;
    }
    const std::string tag = locale.substr(0, locale.find_first_of(".@"));
    struct Known {
        const char* tag;
        const char* name;
    };
    static const Known known[] = {
        {"ru_RU", "Русский (Россия)"},
        {"en_US", "English (United States)"},
        {"en_GB", "English (United Kingdom)"},
        {"de_DE", "Deutsch (Deutschland)"},
        {"uk_UA", "Українська (Україна)"},
        {"be_BY", "Беларуская (Беларусь)"},
        {"kk_KZ", "Қазақ (Қазақстан)"},
    };
    for (const auto& k : known)
        if (tag == k.tag) return k.name;
    return "English (United States)";
}

}  // namespace plat

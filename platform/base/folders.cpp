#include "platform/base/folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// The folder a variable names, or the one below HOME. A relative folder is no folder (the XDG rules ignore
// a relative one): it would be taken from whatever folder the program was started in, which anybody may
// have prepared. Neither: "".
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    std::string dir = Env(variable);
    if (!dir.empty() && dir.front() == '/') {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::string home = Env("HOME");
    if (home.empty() || home.front() != '/') return std::string();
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

// Where the private temporary folder may go, in the order tried: $TMPDIR, then the system's folders. A
// relative TMPDIR names no folder (it would be taken from whatever folder the program was started in).
std::vector<std::string> TempBases() {
    std::vector<std::string> bases;
    std::string dir = Env("TMPDIR");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty() && dir.front() == '/') bases.push_back(dir);
    for (const char* system : {"/tmp", "/var/tmp"})
        if (std::find(bases.begin(), bases.end(), system) == bases.end()) bases.emplace_back(system);
    return bases;
}

}  // namespace

std::string PrivateFolderPrefix() {
    // The running program's file name, so a user can tell whose folder it is;
    // only characters that need no quoting anywhere.
    const std::string name = std::filesystem::path(ProgramFileName()).filename().string();
    std::string safe;
    for (const char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '+')
            safe += c;
    return safe.empty() ? std::string("program") : safe;
}

int RemoveStaleTempFolders() {
    const std::string prefix = PrivateFolderPrefix() + "-";
    int removed = 0;
    // The folder this program's processes put theirs in first (others only when it cannot be used).
    const std::string base = TempBases().front();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // <program>-<pid>-XXXXXX, as TempFolder names them.
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6) continue;
        const std::string number = rest.substr(0, dash);
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(number));
        // A folder of a process that still runs (or whose id was taken by
        // another one) stays; so does one of another user or a link.
        if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
        if (!removeError) ++removed;
    }
    return removed;
}

std::string CommonAppDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string ProgramFileName() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string ProgramFolder() {
    const std::string exe = ProgramFileName();
    if (exe.empty()) return ".";
    return std::filesystem::path(exe).parent_path().string();
}

namespace {

PrivateTemp& Temp() {
    static PrivateTemp temp;
    return temp;
}

std::mutex& TempLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void RemoveTempFolder() {
    std::lock_guard guard(TempLock());
    PrivateTemp& temp = Temp();
    if (temp.path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(temp.path, ec);
    temp.path.clear();
}

std::string TempFolder() {
    PrivateTemp& temp = Temp();
    std::lock_guard guard(TempLock());
    if (temp.path.empty() || !std::filesystem::is_directory(temp.path)) {
        // A folder that cannot take ours (TMPDIR naming a file, a missing or read-only folder) is passed
        // over for the next one.
        std::string failures;
        for (const std::string& base : TempBases()) {
            std::string pattern = base + "/" + PrivateFolderPrefix() + "-" + std::to_string(getpid()) + "-XXXXXX";
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            if (mkdtemp(buffer.data())) {
                temp.path = buffer.data();
                return temp.path;
            }
            failures += (failures.empty() ? "\"" : ", \"") + base + "\": " + std::strerror(errno);
        }
        throw EInOutError(5, "Cannot create a temporary folder under any of " + failures);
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

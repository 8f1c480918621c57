// Files, folders, INI and settings-store reads, and byte-order-mark text files.
#include "tracing/util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/base/date_time.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/settings_store.h"
#include "platform/base/text.h"
#include "tracing/util/variables.h"
#include "tracing/util/ini_file.h"

namespace tracing {

std::string GetProgramFileName() { return plat::ProgramFileName(); }

std::string UserAppDataFolder() { return plat::UserConfigFolder(); }

namespace {

// The library's folder below `base`; none without a base (never one at the root of the file system).
std::string LibraryFolderIn(const std::string& base) {
    return base.empty() ? std::string() : IncludeTrailingPathDelimiter(base) + "TelvanLog";
}

}  // namespace

std::string LibraryUserFolder() { return LibraryFolderIn(UserAppDataFolder()); }

std::string LibraryDataFolder() { return LibraryUserFolder(); }

std::string LibraryLogFolder() {
    const std::string data = plat::CommonAppDataFolder();
    return LibraryFolderIn(data.empty() ? UserAppDataFolder() : data);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

bool IsExistingFolder(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolder(std::string_view path) {
    if (path.empty()) return false;
    const std::string folder = ExpandPercentNames(ExcludeTrailingPathDelimiter(path));
    // "/" and the empty path left by it count as existing, like a drive root. The library's folders hold
    // its user's reports and settings: private to the user.
    return folder.empty() || plat::ForcePrivateDirectories(folder);
}

bool CanOpenFile(const std::string& file, bool readOnly) {
    if (file.empty()) return false;
    // Without waiting: the open of a FIFO waits for its other end, for ever when none comes.
    if (readOnly) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != ENOENT) return false;
    // Whether the file could be made is asked of a file of another name beside it: made under the file's
    // own name and removed again, it would remove what another process saves there meanwhile (a report
    // log written by two programs at once).
    const std::size_t slash = file.rfind('/');
    std::string probe = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ".probe-XXXXXX";
    fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool WritePrivateFile(const std::string& file, std::string_view text, bool append) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return false;
    // The mode of open applies to a new file only, less the umask (which can only take bits away).
    (void)::fchmod(fd, 0600);
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

bool ResolveAccessibleFileName(std::string& file, bool perProgramSubfolder, bool readOnly,
                               const std::string& fallbackFolder) {
    file = ExpandPercentNames(file);
    if (CanOpenFile(file, readOnly)) return true;
    std::string folder = fallbackFolder;
    if (!ForceFolder(folder)) return false;
    if (perProgramSubfolder) {
        std::string program = plat::ExtractFileName(GetProgramFileName());
        const std::size_t dot = program.rfind('.');
        if (dot != std::string::npos && dot > 0) program.resize(dot);
        folder = IncludeTrailingPathDelimiter(folder) + program;
        if (!ForceFolder(folder)) return false;
    }
    const std::string candidate = IncludeTrailingPathDelimiter(folder) + plat::ExtractFileName(file);
    if (!CanOpenFile(candidate, readOnly)) return false;
    file = candidate;
    return true;
}

double FileModifiedTime(const std::string& file) {
    struct stat st{};
    if (stat(file.c_str(), &st) != 0) return 0;
    return plat::LocalDaysOfUnixTime(st.st_mtime);
}

namespace {

// Without a data folder a bare name names no file (rather than one in whatever folder the program runs in).
std::string PlaceInDataFolder(const std::string& file) {
    if (file.find('/') != std::string::npos) return file;
    const std::string folder = LibraryDataFolder();
    return folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder) + file;
}

}  // namespace

std::string ReadIniText(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback) {
    std::string path = PlaceInDataFolder(file);
    if (!ResolveAccessibleFileName(path, false, false)) return fallback;
    try {
        const auto value = IniFile::Load(path).Read(section, key);
        return value ? *value : fallback;
    } catch (const plat::Exception&) {
        return fallback;
    }
}

bool WriteIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
    std::string path = PlaceInDataFolder(file);
    if (!ResolveAccessibleFileName(path, false, false)) return false;
    try {
        IniFile ini = IniFile::Load(path);
        ini.Write(section, key, value);
        ini.Save(path);
        return true;
    } catch (const plat::Exception&) {
        return false;
    }
}

std::string ReadRegistryText(RegistryRoot root, std::string_view keyPath, const std::string& valueName) {
    if (root != RegistryRoot::CurrentUser) return {};
    if (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
    try {
        const auto value = plat::SettingsStore().ReadString(std::string(keyPath), valueName);
        return value ? *value : std::string();
    } catch (const plat::Exception&) {
        return {};  // a value of another type reads as missing here
    }
}

bool LoadTextFileToList(std::vector<std::string>& list, const std::string& file) {
    std::string bytes;
    try {
        bytes = plat::ReadFileText(file);
    } catch (const plat::Exception&) {
        return false;
    }
    std::string text;
    auto startsWith = [&](std::string_view mark) { return bytes.size() > mark.size() && bytes.compare(0, mark.size(), mark) == 0; };
    auto utf16 = [&](bool bigEndian) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
        }
        return plat::Utf16ToUtf8(units);
    };
    if (startsWith(kBomUtf16Le)) text = utf16(false);
    else if (startsWith(kBomUtf16Be)) text = utf16(true);
    else if (startsWith(kBomUtf8)) text = bytes.substr(kBomUtf8.size());
    else text = bytes;
    // Lines as the string list reads them: CR LF, LF or a lone CR end a line.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        list.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) list.push_back(text.substr(start));
    return true;
}

int DefaultAnsiCharset() {
    switch (plat::AnsiCodePage()) {
        case 1250: return 238;
        case 1251: return 204;
        default: return 0;
    }
}

}  // namespace tracing

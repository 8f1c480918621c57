// Version texts from the version note or the file name; file and text helpers.
#include "tracing/modules/file_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/base/files.h"
#include "tracing/modules/elf_image.h"
#include "tracing/util/files.h"

namespace tracing {

// Yields what follows the first ".so." of the last path component, so "/opt/a.so.9/libz.so.1.2"
// gives "1.2". Dropping the folders first keeps a ".so." in a folder name from matching.
std::string VersionOfLibraryFileName(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const std::size_t so = fileName.find(".so.");
    if (so == std::string_view::npos) return {};
    const std::string_view version = fileName.substr(so + 4);
    // Numbers separated by single dots, nothing else.
    bool digitBefore = false;
    // digitBefore is true only right after a digit, so a dot at the start or a second dot in a row
    // ends the scan with an empty result.
    for (char c : version) {
        if (std::isdigit(static_cast<unsigned char>(c))) digitBefore = true;
        else if (c == '.' && digitBefore) digitBefore = false;
        else return {};
    }
    // Still false after a trailing dot or when nothing follows ".so.", so "1.2." is refused as a
    // whole.
    return digitBefore ? std::string(version) : std::string();
}

// A file that cannot be examined leaves both texts empty; its name is not tried then.
FileVersionTexts GetFileVersionTexts(const std::string& file) {
    FileVersionTexts texts;
    struct stat info {};
    if (file.empty() || stat(file.c_str(), &info) != 0) return texts;
    try {
        for (const ElfNote& note : ElfImage::OfFile(file).Notes()) {
            if (note.owner != kVersionNoteOwner || note.type != kVersionNoteType) continue;
            // The note holds the description, a NUL, then the version, which ends at the next NUL
            // or at the end of the note. A note without the first NUL is passed over.
            const std::size_t end = note.description.find('\0');
            if (end == std::string::npos) continue;
            const std::string description = note.description.substr(0, end);
            std::string version = note.description.substr(end + 1);
            version = version.substr(0, version.find('\0'));
            if (description.size() > 1) texts.description = description;
            if (version != "0.0.0.0") texts.version = version;
            return texts;
        }
    } catch (const EElfFormatError&) {
        // Not a readable ELF file: only its name can tell.
    }
    texts.version = VersionOfLibraryFileName(file);
    return texts;
}

std::string ProgramVersionText() { return GetFileVersionTexts(GetProgramFileName()).version; }

std::string FileFolderOf(std::string_view path) {
    std::string folder = plat::ExtractFilePath(path);
    // The size check keeps the root folder "/" whole.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string KilobytesText(std::uint64_t bytes) {
    if (bytes == 0) return {};
    std::uint64_t kilobytes = bytes / 1024;
    const std::uint64_t rest = bytes % 1024;
    // Halves round to the even number: 1536 bytes give "2 Kb", and so do 2560. Sizes from 1 to 512
    // give "0 Kb"; only zero gives an empty text.
    if (rest > 512 || (rest == 512 && kilobytes % 2 == 1)) ++kilobytes;
    return std::to_string(kilobytes) + " Kb";
}

std::string MajorMinorVersionMask(std::string_view version) {
    const std::size_t first = version.find('.');
    if (first == std::string_view::npos) return std::string(version);
    const std::size_t second = version.find('.', first + 1);
    if (second == std::string_view::npos) return std::string(version);
    return std::string(version.substr(0, second + 1)) + "x";
}

std::string NumberOrUnknownText(std::uint64_t number) { return number == 0 ? "??" : std::to_string(number); }

// 0 means an empty file as well as one that cannot be examined.
std::uint64_t FileSizeOf(const std::string& file) {
    struct stat info {};
    if (file.empty() || stat(file.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool ForceDeleteFile(const std::string& file) {
    struct stat info {};
    // chmod follows symbolic links while unlink removes the link itself, so links are left out
    // here to keep the target's mode unchanged.
    if (lstat(file.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) chmod(file.c_str(), info.st_mode | S_IWUSR);
    return unlink(file.c_str()) == 0;
}

}  // namespace tracing

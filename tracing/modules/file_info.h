// Version texts of program and library files, and the small file and text
// helpers of the module and process lists.
//
// The project's own binaries carry a version note (kv_add_version_note in
// version_note.cmake): an ELF note of owner "Kelvarin", type 1, whose
// description is the file description, a NUL, the version and a NUL. Other
// libraries give the version their file name carries (libQt6Core.so.6.4.2 ->
// "6.4.2") and no description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tracing {

inline constexpr std::string_view kVersionNoteOwner = "Kelvarin";
inline constexpr std::uint32_t kVersionNoteType = 1;

struct FileVersionTexts {
    std::string description;
    std::string version;
    bool operator==(const FileVersionTexts&) const = default;
};
// Both empty for an empty name or a file without version information; a
// description of one character is dropped, and version "0.0.0.0" is empty.
FileVersionTexts GetFileVersionTexts(const std::string& file);
// The version of the running program's own file.
std::string ProgramVersionText();
// "libQt6Core.so.6.4.2" -> "6.4.2"; "" when the name carries none.
std::string VersionOfLibraryFileName(std::string_view fileName);

// The folder of a path without its trailing "/" ("/" for a file in the root,
// "" for a bare name).
std::string FileFolderOf(std::string_view path);
// bytes / 1024 rounded (halves to the even neighbour) followed by " Kb"; "" for 0.
std::string KilobytesText(std::uint64_t bytes);
// "1.2.3.4" -> "1.2.x"; unchanged with fewer than two dots.
std::string MajorMinorVersionMask(std::string_view version);
// The decimal number; "??" for 0.
std::string NumberOrUnknownText(std::uint64_t number);
// Size of the file in bytes; 0 when it is missing.
std::uint64_t FileSizeOf(const std::string& file);
// Makes the file writable for its owner, then deletes it: the result of the delete.
bool ForceDeleteFile(const std::string& file);

}  // namespace tracing

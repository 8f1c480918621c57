// Files, folders and settings of the tracing library: the per-user folder
// (under $XDG_CONFIG_HOME), folder creation, usability tests that move a file
// the program cannot write into the per-user folder, INI and settings-store
// reads, and text files with a byte-order mark. Every helper answers a missing
// file, key or value with an empty or false result and raises nothing of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tracing {

// The byte-order marks the text loader recognises.
inline constexpr std::string_view kBomUtf16Le = "\xFF\xFE";
inline constexpr std::string_view kBomUtf16Be = "\xFE\xFF";
inline constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

// Full path of the running program (plat::ProgramFileName).
std::string GetProgramFileName();
// $XDG_CONFIG_HOME (default ~/.config); "" when neither it nor HOME names an absolute folder.
std::string UserAppDataFolder();
// UserAppDataFolder + "/TelvanLog"; "" without that folder (the library then keeps no files of its own).
std::string LibraryUserFolder();
// Where files named without a folder go: the per-user folder.
std::string LibraryDataFolder();
// Where a report log goes that cannot be written where the options place it: $XDG_DATA_HOME (default
// ~/.local/share) + "/TelvanLog", or the per-user folder's; "" without either. A log is data the program
// keeps, not a setting.
std::string LibraryLogFolder();

// A non-empty path gets a trailing "/" when it has none; "" gives "/".
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
bool IsExistingFolder(const std::string& path);
// True when the folder exists afterwards; %NAME% placeholders are expanded first.
bool ForceFolder(std::string_view path);
// Read only: the file opens for reading. Otherwise it opens for reading and
// writing, or, when missing, can be created in its folder (the file itself is never made or removed).
bool CanOpenFile(const std::string& file, bool readOnly);
// When the file (placeholders expanded) cannot be opened, it moves into the
// fallback folder, by default the per-user folder (and a subfolder named after
// the program, when asked).
bool ResolveAccessibleFileName(std::string& file, bool perProgramSubfolder, bool readOnly,
                               const std::string& fallbackFolder = LibraryUserFolder());
// Writes the text to the file, replacing it or appended to it, as a file private to the user (0600,
// whatever the umask; a file made earlier with another mode becomes private too). False when it cannot be
// opened or written whole.
bool WritePrivateFile(const std::string& file, std::string_view text, bool append);
// Last-write time as local date and time in days since 30 December 1899; 0 when missing.
double FileModifiedTime(const std::string& file);
// Linux paths have no short forms: the path unchanged.
inline std::string LongPathOf(std::string_view path) { return std::string(path); }

// INI values of a file; a name without folder is placed in LibraryDataFolder.
// The value is at most 2047 bytes, as the platform's 2048-byte buffer holds.
std::string ReadIniText(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback);
bool WriteIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

// The per-user settings store stands in for the registry; only the current
// user's root exists, other roots read as missing.
enum class RegistryRoot { CurrentUser, LocalMachine };
std::string ReadRegistryText(RegistryRoot root, std::string_view keyPath, const std::string& valueName);

// Loads a text file into lines by its byte-order mark (UTF-16 LE/BE, UTF-8);
// without a mark the bytes are taken as they are. False when it cannot be read.
bool LoadTextFileToList(std::vector<std::string>& list, const std::string& file);

// The character-set number of the ANSI code page for dialog fonts
// (1250 → 238, 1251 → 204, 1252 → 0).
int DefaultAnsiCharset();

}  // namespace tracing

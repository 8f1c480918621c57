// An INI file with the platform's profile semantics, kept as the lines it was
// read from so that writing a value changes only that value's line:
// section and key names compared without regard to ASCII case and surrounding
// blanks, the first section of a name wins, values trimmed and freed of one pair
// of enclosing quotes, ";" lines are comments, new keys go after the section's
// last key, new sections at the end, lines end in CR LF when written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tracing {

class IniFile {
public:
    IniFile() = default;
    // Parses the bytes of a file (any of LF, CR LF line ends).
    explicit IniFile(std::string_view bytes);

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    void Write(std::string_view section, std::string_view key, std::string_view value);
    std::vector<std::string> Sections() const;
    std::string Text() const;  // the lines joined by CR LF

    // File access: Load of a missing file gives an empty INI; Save writes
    // through a temporary file and a rename. Both raise plat::EInOutError;
    // Load also for a file over kMaxFileBytes (option files hold a few kilobytes).
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{16} << 20;
    static IniFile Load(const std::string& path);
    void Save(const std::string& path) const;

private:
    // Index of the section header line, or npos.
    std::size_t FindSection(std::string_view section) const;
    std::vector<std::string> lines_;
};

}  // namespace tracing

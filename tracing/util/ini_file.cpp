// INI files with the platform's profile semantics (see the header).
#include "tracing/util/ini_file.h"

#include <fstream>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace tracing {

namespace {

constexpr std::size_t npos = std::string::npos;

std::string TrimText(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return std::string(text.substr(b, e - b));
}

bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only a to z are folded, by hand, so the result does not depend on the locale and bytes
        // above 127 must match exactly.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The name of a section header line, or nullopt.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = TrimText(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const std::size_t close = t.find(']');
    // Text after the bracket is dropped, and without a closing bracket the rest of the line is
    // taken: "[ Main ] x" and "[Main" both give "Main". "[]" gives an empty name, which still
    // counts as a section.
    return TrimText(std::string_view(t).substr(1, close == npos ? npos : close - 1));
}

// Key and raw value of a key line, or nullopt (comments, blank lines, no "=").
std::optional<std::pair<std::string, std::string>> KeyLine(const std::string& line) {
    const std::string t = TrimText(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
    const std::size_t eq = t.find('=');
    if (eq == npos) return std::nullopt;
    // The first equals sign splits the line, so "a = b=c" gives the key "a" and the value "b=c".
    return std::make_pair(TrimText(std::string_view(t).substr(0, eq)), TrimText(std::string_view(t).substr(eq + 1)));
}

}  // namespace

IniFile::IniFile(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // The last line may lack its line end. A line end that closes the text adds no empty line,
        // since the loop stops once start reaches the size.
        if (end == npos) end = bytes.size();
        std::string line(bytes.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

std::size_t IniFile::FindSection(std::string_view section) const {
    const std::string wanted = TrimText(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (name && SameAscii(*name, wanted)) return i;
    }
    return npos;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    const std::size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    const std::string wanted = TrimText(key);
    // The next header ends the search, whatever its name, so keys in a later section of the same
    // name are not seen.
    for (std::size_t i = header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto kv = KeyLine(lines_[i]);
        if (!kv || !SameAscii(kv->first, wanted)) continue;
        std::string value = kv->second;
        // Quotes come off after the trimming, so blanks inside them survive. The size test keeps a
        // lone quote character from counting as both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.size() > 2047) value.resize(2047);
        return value;
    }
    return std::nullopt;
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    const std::string line = TrimText(key) + "=" + std::string(value);
    const std::size_t header = FindSection(section);
    if (header == npos) {
        // One blank line sets the new section apart, unless there are no lines yet or the last one
        // is already blank.
        if (!lines_.empty() && !TrimText(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + TrimText(section) + "]");
        lines_.push_back(line);
        return;
    }
    const std::string wanted = TrimText(key);
    // Starts at the header so that a section without keys gets its first one right below it.
    std::size_t lastKey = header;
    std::size_t i = header + 1;
    for (; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto kv = KeyLine(lines_[i]);
        if (!kv) {
            // Comments move the insertion point but blank lines do not: with the header at 0, a
            // key at 1, a blank line at 2 and the next header at 3, the new line goes in at 2,
            // before the gap.
            if (!TrimText(lines_[i]).empty()) lastKey = i;
            continue;
        }
        if (SameAscii(kv->first, wanted)) {
            lines_[i] = line;
            return;
        }
        lastKey = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), line);
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& l : lines_)
        if (auto name = SectionName(l)) names.push_back(*name);
    return names;
}

std::string IniFile::Text() const {
    std::string out;
    // The last line gets its CR LF too, so a text read without a final line end is written with
    // one.
    for (const auto& l : lines_) out += l + "\r\n";
    return out;
}

IniFile IniFile::Load(const std::string& path) {
    if (!plat::FileExists(path)) return IniFile();
    return IniFile(plat::ReadFileText(path, kMaxFileBytes));
}

void IniFile::Save(const std::string& path) const {
    plat::AtomicFileWriter writer(path);
    writer.Write(Text());
    writer.Commit();
}

}  // namespace tracing

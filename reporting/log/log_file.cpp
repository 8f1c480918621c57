// Reading, changing and writing the report log.
#include "reporting/log/log_file.h"

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "reporting/report/log_item.h"
#include "tracing/util/files.h"
#include "tracing/util/text_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace reporting {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFourCrLf = "\r\n\r\n\r\n\r\n";
constexpr std::string_view kTableMark = "-\r\n|";

std::string FieldKey(const std::string& id) { return "\r\n  " + id + " "; }

// The characters of a text (its code points counted).
std::size_t CharCount(std::string_view text) { return plat::Utf8Length(text); }

// Start of the value of a field and the end of its extent (the line break that ends it).
bool FindFieldExtent(const std::string& block, const std::string& id, std::size_t& keyPos, std::size_t& valueStart,
                     std::size_t& valueEnd) {
    keyPos = block.find(FieldKey(id));
    if (keyPos == std::string::npos) return false;
    const std::size_t colon = block.find(": ", keyPos + 2);
    if (colon == std::string::npos) return false;
    valueStart = colon + 2;
    std::size_t end = block.find(kCrLf, valueStart);
    while (end != std::string::npos) {
        const std::size_t next = end + 2;
        std::size_t lineEnd = block.find(kCrLf, next);
        const std::string_view line =
            std::string_view(block).substr(next, lineEnd == std::string::npos ? std::string::npos : lineEnd - next);
        if (line.empty() || (line.size() >= 4 && line[0] == ' ' && line[1] == ' ' && line[3] != ' ')) break;
        if (lineEnd == std::string::npos) {
            end = block.size();
            break;
        }
        end = lineEnd;
    }
    valueEnd = end == std::string::npos ? block.size() : end;
    return true;
}

}  // namespace

std::string StoredValueText(std::string_view value, std::size_t indent) {
    const std::string normal = NormalizeLineBreaks(value);
    const std::string replaced = tracing::ReplaceAllText(normal, ": ", ":_");
    std::string out;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t end = replaced.find(kCrLf, start);
        std::string line = replaced.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!first) {
            if (plat::Trim(line).empty()) line = ".";
            out.append(indent, ' ');
        }
        out += line;
        out += kCrLf;
        first = false;
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

TLogFile::TLogFile() = default;

TLogFile::TLogFile(const std::string& fileName, bool readOnly) : FileName(fileName), readOnly_(readOnly) {
    tracing::ResolveAccessibleFileName(FileName, true, readOnly);
    if (!readOnly) {
        // The log's folder, as the file is replaced whole by each save. From the read to the save and until
        // this object goes, no other writer reads the log: each adds to what the last one saved.
        // Another writer of a large log on a busy machine may take longer than kLockWait to read, add and
        // save: it is waited for as long as it works, so that no report is lost to the wait.
        lock_ = std::make_unique<plat::FolderLock>(plat::ExtractFilePath(FileName), kLockWait,
                                                   plat::FolderLock::Wait::WhileHolderWorks);
        if (lock_->Result() == plat::FolderLock::State::Busy)
            throw ELogFileError("The report log \"" + FileName +
                                "\" is locked by another process, which has done no work on it for more than " +
                                std::to_string(kLockWait.count() / 1000) + " seconds");
    }
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0 && errno == ENOENT) return;
    std::string data;
    try {
        data = plat::ReadFileText(FileName, kMaxLogBytes);
    } catch (const plat::EInOutError& e) {
        throw ELogFileError(e.what());
    }
    LoadFromText(data);
}

TLogFile::~TLogFile() = default;

namespace {

// Whether a text holds a line break other than CR LF.
bool HasLoneLineBreak(std::string_view text) {
    for (std::size_t p = text.find_first_of("\r\n"); p != std::string_view::npos; p = text.find_first_of("\r\n", p)) {
        if (text[p] == '\n' || p + 1 >= text.size() || text[p + 1] != '\n') return true;
        p += 2;
    }
    return false;
}

}  // namespace

void TLogFile::LoadFromText(std::string_view data) {
    Reports.clear();
    if (data.size() < 8) return;
    // A log of some size is taken apart without further copies of the whole: only a text with other line
    // breaks than CR LF is made over first.
    std::string normalized;
    if (HasLoneLineBreak(data)) {
        normalized = NormalizeLineBreaks(data);
        data = normalized;
    }
    if (data.size() < kFourCrLf.size() || data.substr(data.size() - kFourCrLf.size()) != kFourCrLf) {
        if (normalized.empty()) normalized = std::string(data);
        normalized += kFourCrLf;
        data = normalized;
    }
    const std::string_view text = data;
    std::size_t start = 0;
    // A text that begins with line breaks: the first block starts at its first line.
    while (text.compare(start, 2, kCrLf) == 0) start += 2;
    while (start < text.size()) {
        const std::size_t run = text.find(kFourCrLf, start);
        if (run == std::string_view::npos) break;
        const std::string_view block = text.substr(start, run + 6 - start);
        if (block.find(kTableMark) != std::string_view::npos) Reports.emplace_back(block);
        start = run + 8;
        while (text.compare(start, 2, kCrLf) == 0) start += 2;
    }
}

namespace {

// The size of the saved log at most (the blocks and the line break after each).
std::uint64_t SavedSize(const std::vector<std::string>& reports) {
    std::uint64_t size = 0;
    for (const std::string& block : reports) size += block.size() + kCrLf.size();
    return size;
}

std::string TooLargeText(const std::string& fileName) {
    return "The report is too large for the report log \"" + fileName + "\", which holds at most " +
           std::to_string(TLogFile::kMaxLogBytes >> 20) + " MiB";
}

}  // namespace

void TLogFile::AddReport(const std::string& text, std::int32_t max) {
    std::string block = text + "\r\n\r\n\r\n";
    if (block.size() + kCrLf.size() > kMaxLogBytes) throw ELogFileError(TooLargeText(FileName));
    if (max != -1) {
        const std::size_t keep = max > 1 ? static_cast<std::size_t>(max - 1) : 0;
        if (Reports.size() > keep) Reports.erase(Reports.begin(), Reports.end() - static_cast<std::ptrdiff_t>(keep));
    }
    Reports.push_back(std::move(block));
    KeepWithinBound();
}

void TLogFile::KeepWithinBound() {
    std::uint64_t size = SavedSize(Reports);
    std::size_t drop = 0;
    while (size > kMaxLogBytes && Reports.size() - drop > 1) size -= Reports[drop++].size() + kCrLf.size();
    Reports.erase(Reports.begin(), Reports.begin() + static_cast<std::ptrdiff_t>(drop));
}

std::string TLogFile::LogText() const {
    std::string all;
    for (const std::string& block : Reports) {
        all += block;
        all += kCrLf;
    }
    return all;
}

std::string TLogFile::SavedText() const {
    std::string all = LogText();
    const std::size_t n = all.size();
    // A last report that ends with a line break already has its fourth CR LF.
    if (n >= 10 && all.compare(n - 10, 2, kCrLf) == 0) all.resize(n - 2);
    return all;
}

void TLogFile::Save() {
    if (FileName.empty()) throw ELogFileError("The report log has no file");
    if (readOnly_) throw ELogFileError("The report log \"" + FileName + "\" is open for reading only");
    // Never written past what it reads back: after that it would take no report again.
    KeepWithinBound();
    if (SavedSize(Reports) > kMaxLogBytes) throw ELogFileError(TooLargeText(FileName));
    // A new log is private to its user (it may hold what users typed into their reports); a save over an
    // existing one keeps that file's permissions.
    const int created = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (created >= 0) ::close(created);
    // The whole log is replaced at once: a save that fails or is killed leaves the old log as it was. The
    // blocks go out as they are, without a copy of the whole log made first.
    try {
        plat::AtomicFileWriter writer(FileName);
        for (std::size_t i = 0; i < Reports.size(); ++i) {
            const std::string& block = Reports[i];
            writer.Write(block);
            // A last report that ends with a line break already has its fourth CR LF.
            const bool last = i + 1 == Reports.size();
            if (!(last && block.size() >= 8 && block.compare(block.size() - 8, 2, kCrLf) == 0)) writer.Write(kCrLf);
        }
        writer.Commit();
    } catch (const plat::EInOutError& e) {
        throw ELogFileError(e.what());
    }
}

std::string TLogFile::GetFieldValue(const std::string& id, std::int32_t index) const {
    if (index < 0 || index >= ReportCount()) return {};
    const std::string& block = Reports[static_cast<std::size_t>(index)];
    std::size_t keyPos = 0, start = 0, end = 0;
    if (!FindFieldExtent(block, id, keyPos, start, end)) return {};
    // Continuation lines lose their leading blanks; the line breaks stay.
    std::vector<std::string> lines;
    std::size_t p = start;
    while (true) {
        const std::size_t e = block.find(kCrLf, p);
        const std::size_t lineEnd = (e == std::string::npos || e > end) ? end : e;
        std::string line = block.substr(p, lineEnd - p);
        if (!lines.empty()) {
            std::size_t b = 0;
            while (b < line.size() && line[b] == ' ') ++b;
            line.erase(0, b);
        }
        lines.push_back(std::move(line));
        if (lineEnd >= end) break;
        p = lineEnd + 2;
    }
    std::string value;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line that is only the placeholder "." stood for an empty line; a
        // full stop that ends a line of text is kept.
        if (i > 0) {
            value += kCrLf;
            if (lines[i] == ".") lines[i].clear();
        }
        value += lines[i];
    }
    return plat::Trim(tracing::ReplaceAllText(value, ":_", ": "));
}

void TLogFile::SetFieldValue(const std::string& id, const std::string& value, std::int32_t index,
                             const std::string& caption) {
    if (index < 0 || index >= ReportCount()) return;
    std::string& block = Reports[static_cast<std::size_t>(index)];
    std::size_t keyPos = 0, start = 0, end = 0;
    if (FindFieldExtent(block, id, keyPos, start, end)) {
        const std::size_t lineStart = keyPos + 2;
        const std::size_t indent = CharCount(std::string_view(block).substr(lineStart, start - lineStart));
        std::string stored = StoredValueText(value, indent);
        stored.resize(stored.size() - 2);  // the line break that ends the value stays in the block
        block.replace(start, end - start, stored);
        if (block.size() < 6 || block.compare(block.size() - 6, 6, "\r\n\r\n\r\n") != 0) block += kCrLf;
        return;
    }
    const std::size_t point = id.find('.');
    if (point == std::string::npos) return;
    const std::string prefix = id.substr(0, point + 1);
    std::size_t last = std::string::npos;
    for (int n = 1; n <= 19; ++n) {
        const std::size_t p = block.find(FieldKey(prefix + std::to_string(n)));
        if (p != std::string::npos) last = p;
    }
    if (last == std::string::npos) return;
    const std::size_t lineStart = last + 4;  // after CR LF and the two blanks
    const std::size_t colon = block.find(": ", lineStart);
    const std::size_t blank = block.find("\r\n\r\n", last + 2);
    if (colon == std::string::npos || blank == std::string::npos) return;
    const std::size_t width = CharCount(std::string_view(block).substr(lineStart, colon - lineStart));
    const std::string name = tracing::PadRightText(id + " " + caption, width);
    std::string stored = StoredValueText(value, CharCount(name) + 4);
    block.insert(blank + 2, "  " + name + ": " + stored);
}

std::int32_t TLogFile::FindReport(const std::vector<std::string>& ids, const std::vector<std::string>& values) const {
    std::int32_t found = -1;
    for (std::size_t r = 0; r < Reports.size(); ++r) {
        const std::string& block = Reports[r];
        for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i) {
            std::size_t keyPos = 0, start = 0, end = 0;
            if (!FindFieldExtent(block, ids[i], keyPos, start, end)) continue;
            const std::size_t indent = CharCount(std::string_view(block).substr(keyPos + 2, start - keyPos - 2));
            const std::string stored = StoredValueText(values[i], indent);
            if (block.compare(start, stored.size(), stored) == 0) {
                found = static_cast<std::int32_t>(r);
                break;
            }
        }
    }
    return found;
}

}  // namespace reporting

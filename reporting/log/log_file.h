// The report log: the last reports of a program in one text file, each report
// followed by three CR LF and separated from the next by one more. Fields of a
// stored report are found by their number ("2.7") and can be read, replaced or
// added in place; the log can also be written as XML (log_xml.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class FolderLock;
}

namespace reporting {

// A log file that cannot be opened, read or written.
class ELogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLogFile {
public:
    // A log holds the last few reports: it is kept within this size (the oldest reports go first), and a
    // file larger than this is no log of ours and is refused.
    static constexpr std::uint64_t kMaxLogBytes = std::uint64_t{64} << 20;
    // How long opening a log for writing waits for another process that is changing it.
    static constexpr std::chrono::milliseconds kLockWait{5000};

    // Resolves the name to an accessible file (moving it into the per-user
    // folder when needed) and loads it when it exists. ELogFileError, naming
    // the file, when it cannot be read, is no regular file or is larger than
    // kMaxLogBytes. A log opened for writing is locked against the other
    // writers (processes and threads) from here until it is destroyed, so that
    // reports added at once by several processes are all kept: ELogFileError
    // when another writer keeps it for longer than kLockWait.
    TLogFile(const std::string& fileName, bool readOnly);
    // A log in memory only (no file); Save then raises.
    TLogFile();
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Loads blocks from a text (what the file holds).
    void LoadFromText(std::string_view data);

    // Keeps at most max - 1 older reports (unless max is -1), then adds the text; older reports go too,
    // oldest first, as far as the log would otherwise pass kMaxLogBytes. A report that alone would pass it
    // is refused (ELogFileError) and the log left as it was.
    void AddReport(const std::string& text, std::int32_t max);
    // Index of the most recent report in which one id/value pair matches; -1 when none.
    std::int32_t FindReport(const std::vector<std::string>& ids, const std::vector<std::string>& values) const;
    std::string GetFieldValue(const std::string& id, std::int32_t index) const;
    void SetFieldValue(const std::string& id, const std::string& value, std::int32_t index,
                       const std::string& caption);
    // Writes all reports to the file (created when missing), replacing it whole; oldest reports are
    // dropped first as far as the file would pass kMaxLogBytes (a field made longer may take it there).
    void Save();
    // The bytes Save writes.
    std::string SavedText() const;
    std::int32_t ReportCount() const { return static_cast<std::int32_t>(Reports.size()); }
    std::string LogText() const;

    // XML form (log_xml.cpp).
    std::string XmlDocument() const;
    std::string ReportXml(std::int32_t index) const;
    std::string ReportVersion(std::int32_t index) const;
    void SaveToXmlFile(const std::string& fileName) const;

    std::string FileName;
    std::vector<std::string> Reports;
    std::string Password;

private:
    // Drops the oldest reports while more than one is left and the saved log would pass kMaxLogBytes.
    void KeepWithinBound();

    bool readOnly_ = false;
    std::unique_ptr<plat::FolderLock> lock_;
};

// A value in the form the log stores it: ": " as ":_", empty lines as ".",
// continuation lines indented by `indent` blanks, CR LF after every line.
std::string StoredValueText(std::string_view value, std::size_t indent);

}  // namespace reporting

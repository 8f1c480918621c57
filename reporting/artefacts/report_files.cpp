// Names, contents and log access of the report's files.
#include "reporting/artefacts/report_files.h"

#include "platform/base/text.h"
#include "reporting/report/log_item.h"
#include "reporting/report/report_builder.h"
#include "reporting/system/system_info.h"
#include "tracing/options/module_options.h"
#include "tracing/util/variables.h"
#include "tracing/util/files.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/text_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace reporting {

namespace {

// Returns the last extension with its dot, or an empty string when there is none. A dot that comes
// before the last slash belongs to a folder: "/a.b/log" gives "", "/a.b/log.txt" gives ".txt".
std::string Extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot);
}

// Lines of a text saved each with CR LF after it; false when it cannot be written.
bool SaveLines(const std::string& path, const std::string& text) {
    std::string out;
    std::size_t start = 0;
    const std::string normal = NormalizeLineBreaks(text);
    // A text that already ends in CR LF gets no extra empty line, because start then equals the
    // size and the loop ends: "a\r\nb" and "a\r\nb\r\n" both come out as "a\r\nb\r\n". An empty
    // text gives an empty file.
    while (start < normal.size()) {
        const std::size_t end = normal.find("\r\n", start);
        out += normal.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out += "\r\n";
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // An earlier file of this name is emptied and written anew. With O_NOFOLLOW the open fails
    // when the name itself is a symbolic link, and the mode 0600 applies only when the file is
    // created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    // One write may take only part of the bytes, so the loop goes on from done until everything is
    // out. A failure leaves the part already written in the file.
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string CompactDateTimeText(double days) {
    const std::tm tm = tracing::CalendarOfDays(days);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The zero-padded fields make
    // 5 March 2024, 07:08:09 into 20240305070809, so such names sort by time.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

TReportFiles::TReportFiles(const tracing::TTelvanModuleOptions& options, std::string tempFolder)
    : options_(options), temp_(std::move(tempFolder)) {
    // Without a temporary folder (none of the candidates can be used) there are no artefact files: their
    // names are empty, and the report still goes to the log and in the mail's body.
    if (temp_.empty()) {
        try {
            temp_ = tracing::TempFolder();
        } catch (const std::exception&) {
        }
    }
    // InTemp joins folder and name by plain concatenation and relies on this delimiter.
    if (!temp_.empty()) temp_ = tracing::IncludeTrailingPathDelimiter(temp_);
}

std::string TReportFiles::InTemp(const std::string& name) const { return temp_.empty() ? std::string() : temp_ + name; }

TReportFiles::~TReportFiles() = default;

std::string TReportFiles::LogPath() const { return tracing::ExpandPercentNames(options_.LogFileName("")); }

TLogFile& TReportFiles::OpenLogFile() {
    const std::string path = LogPath();
    // The path is expanded anew at each call, so a changed result drops the object of the old
    // path. The returned reference is good only until CloseLogFile or an opening under another
    // path.
    if (log_ && logPath_ != path) log_.reset();
    if (!log_) {
        logPath_ = path;
        log_ = std::make_unique<TLogFile>(path, false);
    }
    return *log_;
}

void TReportFiles::CloseLogFile() { log_.reset(); }

void TReportFiles::CheckDuplicateReport(bool count) {
    // Without the flag no report counts as a duplicate, and the log is not even opened.
    if (!(options_.LogFlags() & tracing::log_flags::kNoDuplicates)) {
        duplicate_ = false;
        return;
    }
    // Closes the log on every way out, also when the search or the save throws, so that it does
    // not stay open after the check.
    struct Closer {
        TReportFiles& files;
        ~Closer() { files.CloseLogFile(); }
    } closer{*this};
    TLogFile& log = OpenLogFile();
    // BugId must be set before the check, as it is the value searched for in field 2.7.
    const std::int32_t index = log.FindReport({"2.7"}, {BugId});
    duplicate_ = index != -1;
    if (!duplicate_ || !count) return;
    const std::string stored = log.GetFieldValue("2.8", index);
    // A missing or non-numeric count stands for one earlier report, so the field becomes 2; a
    // stored "3" becomes "4". At most 17 digits are accepted, which always fit a long long, so
    // stoll cannot overflow.
    long long n = 1;
    if (!stored.empty() && stored.find_first_not_of("0123456789") == std::string::npos && stored.size() < 18)
        n = std::stoll(stored);
    log.SetFieldValue("2.8", std::to_string(n + 1), index, "Count");
    log.Save();
}

std::string TReportFiles::GetAttachmentFileName(const std::string& path) const {
    std::string name = FileNameOf(path);
    const std::uint16_t flags = options_.SendFlags();
    // Puts the part before the extension, so the file type stays recognisable. With both flags the
    // computer name comes first: "report.txt" becomes "report__PC1__20240305070809.txt".
    auto insert = [&](const std::string& part) {
        const std::string extension = Extension(name);
        name = name.substr(0, name.size() - extension.size()) + "__" + part + extension;
    };
    if (flags & tracing::send_flags::kComputerNameInNames)
        insert(ComputerName.empty() ? GetComputerNameText() : ComputerName);
    if (flags & tracing::send_flags::kDateTimeInNames) insert(CompactDateTimeText(ExceptionTime));
    return name;
}

std::string TReportFiles::GetScreenshotFileName() const {
    return (options_.SendFlags() & tracing::send_flags::kScreenshot) ? InTemp("Screenshot.png") : std::string();
}

// Needs both the send flag and AttachScreenshot; either one missing gives an empty name.
std::string TReportFiles::GetScreenshotAttachment() const {
    return AttachScreenshot ? GetScreenshotFileName() : std::string();
}

std::string TReportFiles::GetLogCopyFileName() const { return InTemp(FileNameOf(LogPath())); }

std::string TReportFiles::GetZipFileName() const { return InTemp("BugReport.zip"); }

std::string TReportFiles::GetOptionsCarryFileName() const {
    // Process id and module handle in the name keep apart the files of several processes or
    // modules that share the temporary folder.
    return InTemp(HexText(static_cast<std::uint64_t>(tracing::OwnProcessId()), 8) + HexText(ModuleHandle, 16) + ".bin");
}

std::string TReportFiles::GetLastHtmlPageFileName() const {
    return (options_.SendFlags() & tracing::send_flags::kLastHtmlPage) ? InTemp("LastHTMLPage.html") : std::string();
}

std::string TReportFiles::GetLastHtmlPageAttachment() const {
    return LastHtmlPage.empty() ? std::string() : GetLastHtmlPageFileName();
}

std::string TReportFiles::GetXmlCopyFileName() const {
    if (!(options_.SendFlags() & tracing::send_flags::kXmlLog)) return {};
    const std::string name = FileNameOf(LogPath());
    return InTemp(name.substr(0, name.size() - Extension(name).size()) + ".xml");
}

void TReportFiles::WriteLogCopy() const {
    if (GetLogCopyFileName().empty()) return;
    std::string text = LogText;
    // The size test must come first: for a text under six characters, size() - 6 would wrap around
    // and compare would throw.
    if (text.size() < 6 || text.compare(text.size() - 6, 6, "\r\n\r\n\r\n") != 0) text += "\r\n\r\n\r\n";
    SaveLines(GetLogCopyFileName(), text);
}

void TReportFiles::WriteXmlReportCopy() const {
    const std::string xmlName = GetXmlCopyFileName();
    if (xmlName.empty()) return;
    try {
        const std::string copy = GetLogCopyFileName();
        std::unique_ptr<TLogFile> log;
        // Prefers the log copy on disk, so WriteLogCopy has to run first for it to be used.
        // Otherwise a log in memory with LogText as its single report takes its place.
        if (!copy.empty() && ::access(copy.c_str(), R_OK) == 0) {
            log = std::make_unique<TLogFile>(copy, true);
        } else {
            log = std::make_unique<TLogFile>();
            log->Reports.push_back(LogText);
        }
        log->Password = XmlPassword;
        log->SaveToXmlFile(xmlName);
    } catch (const std::exception&) {
        // The copy is then simply missing from the attachments.
    }
}

void TReportFiles::SaveLastHtmlPage(const std::string& page) const {
    const std::string name = GetLastHtmlPageAttachment();
    if (!name.empty()) SaveLines(name, page);
}

void SaveReportToLog(TReportFiles& files, const std::string& reportText, std::string& reportTextToSend,
                     const TLogSaveHooks& hooks) {
    const tracing::TTelvanModuleOptions& options = files.Options();
    bool execute = true;
    if (hooks.ClearWarning) hooks.ClearWarning();
    if (hooks.BeforeLogSave) hooks.BeforeLogSave(execute);
    // Remembers the event's refusal apart from execute, which an exception also clears, so that a
    // retry can tell the two cases apart.
    const bool vetoed = !execute;
    bool retry = false;
    do {
        if (hooks.ClearWarning) hooks.ClearWarning();
        try {
            TLogFile& log = files.OpenLogFile();
            // A duplicate is not added, and reportTextToSend then keeps what the caller put in it.
            // CheckDuplicateReport must therefore have run before.
            if (!files.IsDuplicate()) {
                log.AddReport(reportText, options.MaxLogEntries());
                // Taken before the save, so the whole log with the new report is ready for sending
                // even when the event refused the save or Save throws.
                if (options.SendFlags() & tracing::send_flags::kWholeLog) reportTextToSend = log.LogText();
                if (execute) log.Save();
            }
        } catch (const std::exception& e) {
            if (hooks.ReportLogError) hooks.ReportLogError(e.what());
            execute = false;
        }
        // The log is let go, and its lock with it, before the events run: a new try reads the file again
        // (instead of adding to the same object twice), and no other writer waits on an event handler.
        files.CloseLogFile();
        retry = false;
        // Runs after a refusal as well as after an exception, since both leave execute false.
        // Unless the event sets retry, the loop ends here.
        if (!execute && hooks.LogSaveFailed) hooks.LogSaveFailed(retry);
        // A retry after a failure saves again (unless the event kept the report out).
        if (retry) execute = !vetoed;
    } while (retry);
    files.CloseLogFile();
    if (hooks.AfterLogSave) hooks.AfterLogSave();
}

void DeleteLogOfOtherVersion(TReportFiles& files, const std::string& currentVersion) {
    if (!(files.Options().LogFlags() & tracing::log_flags::kDeleteOnNewVersion)) return;
    // Read and deleted under the log's lock: a report another process adds meanwhile is not taken with it.
    TLogFile& log = files.OpenLogFile();
    // The last report in the log decides, by its field 1.3.
    const std::string stored = log.GetFieldValue("1.3", log.ReportCount() - 1);
    // Any difference counts, not just a newer version: a stored "1.1" deletes the log under "1.0"
    // too. A log without a stored version stays.
    if (!stored.empty() && stored != currentVersion) ::unlink(log.FileName.c_str());
    files.CloseLogFile();
}

// An empty result can mean an empty path, an unreadable file, a failed load or an empty file. Each
// line gets CR LF after it, the last one included, whatever the line ends in the file were.
std::string ReadWholeTextFile(const std::string& path) {
    if (path.empty() || ::access(path.c_str(), R_OK) != 0) return {};
    std::vector<std::string> lines;
    if (!tracing::LoadTextFileToList(lines, path)) return {};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace reporting

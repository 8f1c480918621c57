// The files a report leaves behind and the access to the report log that the
// exception processing uses. Every file lives in the process's private
// temporary folder (mode 0700, made for the process), never at a fixed name
// in a shared folder. Writing them never raises: a file that cannot be
// written is simply absent, and delivery drops missing attachments.
#pragma once

#include "reporting/log/log_file.h"

#include <functional>
#include <memory>
#include <string>

namespace tracing {
class TTelvanModuleOptions;
}

namespace reporting {

class TReportFiles {
public:
    // The options in force are read at every call (the log path may change
    // between reports). tempFolder empty: the process's private folder; when
    // no temporary folder can be made, the artefact files' names are empty
    // and no such file is written.
    explicit TReportFiles(const tracing::TTelvanModuleOptions& options, std::string tempFolder = {});
    ~TReportFiles();
    TReportFiles(const TReportFiles&) = delete;
    TReportFiles& operator=(const TReportFiles&) = delete;

    // Texts and facts of the report being processed.
    std::string LogText;          // the text to send
    std::string LastHtmlPage;     // of a web program
    std::string BugId;
    double ExceptionTime = 0;     // local date-time, days since 30 December 1899
    bool AttachScreenshot = false;
    std::string ComputerName;     // default: the host name
    std::string XmlPassword;      // the password the password request last supplied
    std::uint64_t ModuleHandle = 0;

    // The log of the options' log path, reopened when that path changed.
    TLogFile& OpenLogFile();
    void CloseLogFile();
    TLogFile* Log() { return log_.get(); }
    // Whether the bug identifier is in the log; with count, the stored
    // report's count (field 2.8) grows by one and the log is saved.
    void CheckDuplicateReport(bool count);
    bool IsDuplicate() const { return duplicate_; }

    std::string LogPath() const;
    std::string GetAttachmentFileName(const std::string& path) const;
    std::string GetScreenshotFileName() const;
    std::string GetScreenshotAttachment() const;
    std::string GetLogCopyFileName() const;
    std::string GetZipFileName() const;
    std::string GetOptionsCarryFileName() const;
    std::string GetLastHtmlPageFileName() const;
    std::string GetLastHtmlPageAttachment() const;
    std::string GetXmlCopyFileName() const;

    void WriteLogCopy() const;
    void WriteXmlReportCopy() const;
    void SaveLastHtmlPage(const std::string& page) const;
    const std::string& TempFolder() const { return temp_; }
    const tracing::TTelvanModuleOptions& Options() const { return options_; }

private:
    // A file of the temporary folder; "" without one.
    std::string InTemp(const std::string& name) const;

    const tracing::TTelvanModuleOptions& options_;
    std::string temp_;
    std::unique_ptr<TLogFile> log_;
    std::string logPath_;
    bool duplicate_ = false;
};

// The events and warnings around storing a report in the log, supplied by the
// exception processing (which runs the events in the raising thread).
struct TLogSaveHooks {
    // Before saving; may clear the execute flag (the report then stays out of the file).
    std::function<void(bool& execute)> BeforeLogSave;
    // After a failed or vetoed save; may ask for another try.
    std::function<void(bool& retry)> LogSaveFailed;
    std::function<void()> AfterLogSave;
    // The library warning of a log failure (its text names the cause), and clearing it.
    std::function<void(const std::string& message)> ReportLogError;
    std::function<void()> ClearWarning;
};

// Stores the report text in the log of the options in force (unless it was
// counted as a duplicate), keeping at most MaxLogEntries reports; with
// SendFlags bit 2 the text to send becomes the whole log. A failure is a
// warning, and the failure event may ask to try again; a retry starts again
// from the file, so the report is never added twice.
void SaveReportToLog(TReportFiles& files, const std::string& reportText, std::string& reportTextToSend,
                     const TLogSaveHooks& hooks);

// With LogFlags bit 2: deletes the log when its newest report was written by
// another version of the program (field 1.3 not empty and different).
void DeleteLogOfOtherVersion(TReportFiles& files, const std::string& currentVersion);

// The text of a file (byte-order marks recognised, lines joined by CR LF);
// empty when the path is empty, the file is missing or cannot be read.
std::string ReadWholeTextFile(const std::string& path);

// "yyyymmddhhnnss" of a local date-time (days since 30 December 1899).
std::string CompactDateTimeText(double days);

}  // namespace reporting

// Sending a finished report away: every file of the report packed into one
// archive, the mail channel and then the web channel (each with its
// before-event that may veto it, its error event that may ask for another
// try, and its after-event), the outcome for the user, the archive kept when
// nothing went out, the clean-up of the private folder, and the steps after a
// delivery (crash loops, the call stack, a requested termination). Delivery
// runs in the caller or, when the options ask for it, in a send thread of its
// own under the global dispatch lock.
//
// The exception processing supplies its events, warnings, clipboard and
// termination through TDeliveryHooks; every hook has a harmless default.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/services.h"
#include "reporting/artefacts/report_files.h"
#include "reporting/log/log_error_codes.h"
#include "reporting/delivery/mail_client.h"
#include "reporting/delivery/send_progress.h"
#include "reporting/delivery/smtp_mail.h"
#include "reporting/web/http_connection.h"
#include "reporting/web/tracker_report.h"
#include "tracing/options/module_options.h"

namespace reporting {

struct TDeliveryHooks {
    // The events of the exception processing (run in the raising thread by their supplier).
    std::function<void(tracing::TVnNotifyAction action, bool& continueFlag)> ExceptionActionNotify;
    std::function<void(tracing::TVnNotifyAction action, bool& retry)> ExceptionErrorNotify;
    std::function<void(std::vector<std::string>& files)> AttachedFilesRequest;
    std::function<void(std::vector<std::string>& fields)> CustomWebFieldsRequest;
    // The library warning of a failed channel, and forgetting the last one.
    TWarningSink Warning;
    std::function<void()> ClearLibraryWarning;
    std::function<void(const std::string& text)> CopyTextToClipboard;
    // A message box of the delivery (the result box, a tracker's "already closed"): returns when the user
    // closed it. Empty: the platform's box in this process.
    std::function<void(const std::string& text, const std::string& caption, plat::MsgIcon icon)> ShowMessage;
    // A new send-progress window (centred, or at the side of the screen); nullptr when none can be shown.
    std::function<TSendProgressWindow*(bool centred)> StartProgressWindow;
    // The termination of the program: request one (1 terminate, 2 restart), ask, and carry it out.
    std::function<void(std::uint8_t operation)> RequestTermination;
    std::function<bool()> TerminationRequested;
    std::function<void(bool restart)> TerminateOrRestart;
    std::function<void()> FreeCallStackList;
    std::function<bool()> IsInsideIde;
    // The global dispatch lock the send thread holds while it delivers; nullptr: none.
    std::recursive_mutex* DispatchLock = nullptr;
};

// The facts of the report being sent: copied by value, so that a send thread
// keeps them after the raising thread has gone on.
struct TDeliveryReport {
    std::string ReportText;         // the report
    std::string ExceptionClass;
    std::string ExceptionMessage;
    std::string ProgramVersion;
    std::string OsType, OsBuild;    // the operating system's name and build
    std::vector<std::string> CrashTimes;   // date-time numbers written with a point, oldest first
    bool InlineProcessing = false;  // processed in the raising thread itself
};

// How delivery reaches its peers (the defaults are the product's).
struct TDeliveryTransport {
    TWebTransport Web;
    TMailEnvironment Mail;             // its Options, Warning and Progress are set by the delivery
    TMailClientEnvironment MailClient; // its Options, Warning, names and report text are set by the delivery
};

class TReportDelivery {
public:
    // files: the report's files and names in the private folder; its options are the ones in force.
    TReportDelivery(TReportFiles& files, TDeliveryHooks hooks, TDeliveryTransport transport = {});
    ~TReportDelivery();   // waits for a send thread still running
    TReportDelivery(const TReportDelivery&) = delete;
    TReportDelivery& operator=(const TReportDelivery&) = delete;

    // In a send thread (SendFlags bit 7, not inline; the thread also runs the
    // after-delivery steps) or at once; true when a send thread took it.
    bool SendBugReport(const TDeliveryReport& report);
    // Waits for every send thread started so far.
    void WaitForSendThread();

    void DeliverReport(const TDeliveryReport& report);
    bool SendReportByMail(const TDeliveryReport& report);
    bool SendReportByWeb(const TDeliveryReport& report);
    bool IsSmtpMailMode() const;
    std::string ReportForMailBody() const;
    void CollectAttachments(bool forMail, std::vector<std::string>& list) const;
    void BuildAttachmentArchive(bool forMail);
    bool CreateZipArchive(const std::string& zipPath, const std::string& password,
                          const std::vector<std::string>& files) const;
    // A free name in the log's folder (never one of an archive kept before).
    std::string GetUnsentArchiveFileName() const;
    void KeepLastUnsentArchives(const std::string& folder) const;

    bool UploadReportByHttp(const TParsedUrl& address);
    bool UploadReportByFtp(const TParsedUrl& address);
    bool SendReportToTracker(const TDeliveryReport& report);
    void ReportWebFailure(TTelvanLogErrorCode code, const std::string& word, int result, const std::string& answer);
    void ReportTrackerResult(int result, const THTTPResponse& response);
    void AddTrackerFields(std::vector<std::string>& fields, const TDeliveryReport& report) const;
    static std::string BuildLoginUrl(const std::string& address, const std::string& user, const std::string& password,
                                     const std::string& portText);

    void CheckCrashLoop(const TDeliveryReport& report);
    void FreeCallStackList();
    void TerminateIfRequested();

    // The state shared with the events.
    std::vector<std::string> AttachmentList;
    std::vector<std::string> WebFieldList;
    bool ContinueFlag = false;
    bool RetryFlag = false;
    bool TrackerClosed = false;
    TSendProgress& Progress() { return progress_; }

    // A kept archive names at most this many reports.
    static constexpr int kKeptArchives = 10;
    // The result of a web upload that had no file of the report to send.
    static constexpr int kNothingToSend = -2;

private:
    const tracing::TTelvanModuleOptions& Options() const { return files_.Options(); }
    std::string Text(tracing::TCustomText index) const;
    void StartSendProgress();
    void Warning(TTelvanLogErrorCode code, const std::string& message) const;
    // A box of the delivery, through the hooks' box when they have one.
    void ShowBox(const std::string& text, const std::string& caption, plat::MsgIcon icon) const;
    TMailEnvironment MailEnvironment();
    TMailClientEnvironment MailClientEnvironment(const TDeliveryReport& report);

    TReportFiles& files_;
    TDeliveryHooks hooks_;
    TDeliveryTransport transport_;
    TSendProgress progress_;
    // One per report handed over; never joined while another report is being
    // processed, since a thread may still wait for the dispatch lock its caller holds.
    std::vector<std::thread> sendThreads_;
    bool progressShown_ = false;
    bool inline_ = false;
    bool archiveWritten_ = false;
};

}  // namespace reporting

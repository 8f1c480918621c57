// The whole configuration of the exception-tracing library for one module:
// dialog, report fields and sections, the report log, delivery by e-mail, web
// and bug tracker, crash loops, hang detection, leak switches, exception
// filters and the 158 customizable texts. Options are stored as the binary
// options stream (current and older data versions); options of the module that
// holds the library are also published in that module's shared block.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tracing/options/byte_stream.h"
#include "tracing/options/custom_texts.h"
#include "tracing/util/process_helpers.h"  // kLibraryVersion

namespace tracing {

enum TVnDialogKind : std::uint8_t { dkNone = 0, dkMessageBox = 1, dkMsStyle = 2, dkDetailed = 3 };
enum TVnMailMode : std::uint8_t { mmNone = 0, mmMailClient = 1, mmSmtpClient = 2, mmSmtpServer = 3 };
enum TVnWebMode : std::uint8_t { wmNone = 0, wmHttp = 1, wmHttps = 2, wmFtp = 3, wmBugzilla = 4, wmFogBugz = 5, wmMantis = 6 };
enum TVnNotifyAction : std::uint8_t {
    naBeforeDialog = 0, naAfterDialog = 1, naBeforeLogSave = 2, naAfterLogSave = 3, naBeforeMail = 4,
    naAfterMail = 5, naBeforeWeb = 6, naAfterWeb = 7, naBeforeTermination = 8
};

// Bits of the flag sets (value = 1 << bit).
namespace dialog_flags {
inline constexpr std::uint16_t kSendChecked = 1 << 0, kScreenshotChecked = 1 << 1, kCopyChecked = 1 << 2,
                               kDetailsButton = 1 << 3, kOpenDetailed = 1 << 4, kTopMost = 1 << 5, kOwnLook = 1 << 6,
                               kOfferSend = 1 << 7, kOfferScreenshot = 1 << 8, kCustomButton = 1 << 9;
}
namespace log_flags {
inline constexpr std::uint8_t kNoDuplicates = 1 << 0, kAskReproduceText = 1 << 1, kDeleteOnNewVersion = 1 << 2,
                              kComputerNameInFileName = 1 << 3, kModulesAndProcesses = 1 << 4, kAssemblerAndCpu = 1 << 5;
}
namespace send_flags {
inline constexpr std::uint16_t kSendDialog = 1 << 0, kResultMessage = 1 << 1, kWholeLog = 1 << 2, kXmlLog = 1 << 3,
                               kScreenshot = 1 << 4, kForegroundWindowOnly = 1 << 5, kLastHtmlPage = 1 << 6,
                               kBackgroundThread = 1 << 7, kDateTimeInNames = 1 << 8, kComputerNameInNames = 1 << 9;
}
namespace stack_flags {
inline constexpr std::uint8_t kKnownProcedures = 1 << 0, kKnownUnits = 1 << 1, kRuntimeThreads = 1 << 2,
                              kSystemThreads = 1 << 3, kOlderData = 1 << 4;
}
namespace behaviour_flags {
inline constexpr std::uint16_t kSuspendRuntimeThreads = 1 << 0, kKeepMainThreadRunning = 1 << 1,
                               kSuspendSystemThreads = 1 << 2, kMainModuleOptions = 1 << 3, kClipboardOnSendFailure = 1 << 4,
                               kKeepUnsentZip = 1 << 5, kSafecall = 1 << 6, kAllHandled = 1 << 7,
                               kProcessCaughtAtCatchEnd = 1 << 8;
}
namespace leak_flags {
inline constexpr std::uint8_t kTracking = 1 << 0, kFoldOwned = 1 << 1, kDropKnownFalse = 1 << 2, kFreeAtEnd = 1 << 3,
                              kReportMisuse = 1 << 4;
}

// The 48 report-field flags; bit i belongs to report field caption i.
using TReportFields = std::bitset<48>;
namespace report_fields {
// The last field: the lines the program adds through the custom-data event.
inline constexpr std::size_t kCustomData = 47;
}
// Character k (from 1) of the 48-character text is "1" when bit k-1 is set.
std::string ReportFieldsToText(const TReportFields& fields);
TReportFields ReportFieldsFromText(std::string_view text);

// The values of an exception filter's choices (stored in option files).
namespace filter_scope {
inline constexpr std::uint8_t kAny = 0, kHandledOnly = 1, kUnhandledOnly = 2;
}
namespace filter_dialog {
// Any other value shows the detailed dialog.
inline constexpr std::uint8_t kNone = 0, kOptionsKind = 1, kMessageBox = 2, kMsStyle = 3, kDetailed = 4;
}
namespace filter_handler {
// Dropped unreported; left to the program's standard handling; processed.
inline constexpr std::uint8_t kDrop = 0, kStandardHandling = 1, kProcess = 2;
}
// What follows a processing: the filters' after-action, the crash-loop
// action, the terminate button and termination requests share these values.
namespace end_action {
inline constexpr std::uint8_t kNothing = 0, kTerminate = 1, kRestart = 2;
}

struct TTelvanExceptionFilter {
    bool Active = false;
    std::string ExceptionClassName;
    std::string ReplacementMessage;
    std::uint8_t ExceptionScope = filter_scope::kAny;
    std::uint8_t DialogChoice = filter_dialog::kNone;
    std::uint8_t HandlerChoice = filter_handler::kDrop;
    std::uint8_t AfterAction = end_action::kNothing;
    bool operator==(const TTelvanExceptionFilter&) const = default;
};

class TTelvanModuleOptions;

// The filters of one options object; every add, delete and clear calls the
// owner's Changed (clearing once per deleted record and once at the end).
class TTelvanExceptionsFilters {
public:
    explicit TTelvanExceptionsFilters(TTelvanModuleOptions* owner) : owner_(owner) {}
    TTelvanExceptionsFilters(const TTelvanExceptionsFilters&) = delete;
    TTelvanExceptionsFilters& operator=(const TTelvanExceptionsFilters&) = delete;

    int Add(const TTelvanExceptionFilter& filter);
    void Delete(int index);  // plat::EListError for a bad index
    void Clear();
    void Assign(const TTelvanExceptionsFilters& source);
    const TTelvanExceptionFilter& Item(int index) const;
    TTelvanExceptionFilter& Item(int index);
    int Count() const { return static_cast<int>(items_.size()); }

private:
    TTelvanModuleOptions* owner_;
    std::vector<TTelvanExceptionFilter> items_;
};

// Version of the options stream that the next LoadFromStream reads (process-wide).
std::uint16_t DataVersionInForce();
void SetDataVersionInForce(std::uint16_t version);

// The module that holds the library (its base address); options owned by it
// publish themselves in the shared block. Defaults to the module of this code.
const void* LibraryModuleHandle();
void SetLibraryModuleHandle(const void* handle);
// The loaded module of that file name or path (its base address), nullptr when none.
const void* ModuleHandleOfName(const std::string& name);

// The default sender address of reports sent by e-mail.
inline constexpr const char* kDefaultMailSenderAddress = "telvanlog@localhost";

class TTelvanModuleOptions {
public:
    explicit TTelvanModuleOptions(const std::string& moduleName = "");
    // The options of a module whose handle the caller knows: the name is not looked up among the loaded modules.
    TTelvanModuleOptions(const std::string& moduleName, const void* moduleHandle);
    virtual ~TTelvanModuleOptions();
    TTelvanModuleOptions(const TTelvanModuleOptions&) = delete;
    TTelvanModuleOptions& operator=(const TTelvanModuleOptions&) = delete;

    // --- virtual operations in the order of their slots ---
    virtual void SetEnabled(bool value);
    virtual void SetFreezeDetection(bool value);
    // plat::EConvertError "Impossible to assign nil as TTelvanModuleOptions." for nullptr.
    virtual void Assign(const TTelvanModuleOptions* source);
    virtual void SetDefaults();
    virtual void SaveToStream(ByteWriter& stream) const;
    virtual void SaveToFile(const std::string& fileName) const;
    // Reads a stream of DataVersionInForce. A stream that ends early or holds a
    // bad length raises EOptionsStreamError; fields read before it keep their
    // new values, the others their old ones.
    virtual void LoadFromStream(ByteReader& stream);
    virtual void LoadFromFile(const std::string& fileName);
    virtual void PublishShared() {}
    virtual void RestoreShared() {}

    void BeginOptionsUpdate() { ++updateCount_; }
    void EndOptionsUpdate() { --updateCount_; }
    // Publishes into the shared block when no update is open and the options
    // belong to the module that holds the library.
    void Changed();
    int UpdateCount() const { return updateCount_; }

    // Text with its %NAME% placeholders expanded; SetCustomText stores it as given.
    std::string GetCustomText(int index) const;
    void SetCustomText(int index, const std::string& text);
    const TCustomizedTexts& CustomTexts() const { return customTexts_; }
    TTelvanExceptionsFilters& ExceptionFilters() { return filters_; }
    const TTelvanExceptionsFilters& ExceptionFilters() const { return filters_; }

    // Path of the report log for a file name ("" = the owner module's).
    std::string LogFileName(const std::string& fileName) const;
    std::string LogFileNameFor(const std::string& fileName) const;

    // Setters with their own rules.
    void SetMaxLogEntries(std::int32_t n);                // 0 becomes 1
    void SetTerminateButtonMode(std::uint8_t operation);  // also PendingTermination when that is not 0
    void SetTerminationRequest(std::uint8_t operation);   // both fields

    bool Enabled() const { return enabled_; }
    bool FreezeDetection() const { return freezeDetection_; }
    std::int32_t MaxLogEntries() const { return maxLogEntries_; }
    std::uint8_t TerminateButtonMode() const { return terminateButtonMode_; }
    std::uint8_t PendingTermination() const { return pendingTermination_; }
    std::uint8_t LeakFlags() const { return leakFlags_; }
    const std::string& OwnerModuleName() const { return ownerModuleName_; }
    const void* OwnerModuleHandle() const { return ownerModuleHandle_; }
    void SetOwnerModuleName(const std::string& v) { ownerModuleName_ = v; Changed(); }
    void SetOwnerModuleHandle(const void* v) { ownerModuleHandle_ = v; Changed(); }

// Plain fields: a getter of the field's name and a setter that stores and calls Changed.
#define TRACING_OPTION(Type, Name, Param)                       \
public:                                                         \
    Type Name() const { return Name##_; }                       \
    void Set##Name(Param value) { Name##_ = value; Changed(); } \
private:                                                        \
    Type Name##_{};
#define TRACING_TEXT_OPTION(Name) TRACING_OPTION(std::string, Name, const std::string&)

    TRACING_TEXT_OPTION(MailSenderAddress)
    TRACING_TEXT_OPTION(MailServerHost)
    TRACING_TEXT_OPTION(MailServerUser)
    TRACING_TEXT_OPTION(MailServerUserPassword)
    TRACING_OPTION(std::uint16_t, MailServerPort, std::uint16_t)
    TRACING_TEXT_OPTION(ProxyHost)
    TRACING_TEXT_OPTION(ProxyUser)
    TRACING_TEXT_OPTION(ProxyUserPassword)
    TRACING_OPTION(std::uint16_t, ProxyPortNumber, std::uint16_t)
    TRACING_TEXT_OPTION(TrackerUser)
    TRACING_TEXT_OPTION(TrackerUserPassword)
    TRACING_TEXT_OPTION(TrackerAssignee)
    TRACING_TEXT_OPTION(TrackerProjectName)
    TRACING_TEXT_OPTION(TrackerCategoryName)
    TRACING_TEXT_OPTION(TrackerTrialCode)
    TRACING_TEXT_OPTION(ArchivePassword)
    TRACING_TEXT_OPTION(BuildStartCommand)
    TRACING_TEXT_OPTION(BuildSuccessCommand)
    TRACING_TEXT_OPTION(BuildFailureCommand)
    TRACING_OPTION(std::uint8_t, BuildOptions, std::uint8_t)
    TRACING_OPTION(std::int32_t, FreezeSeconds, std::int32_t)
    TRACING_OPTION(TReportFields, ReportFields, const TReportFields&)
    TRACING_OPTION(TVnDialogKind, DialogKind, TVnDialogKind)
    TRACING_TEXT_OPTION(TextLanguage)
    TRACING_OPTION(bool, LogSwitch, bool)
    TRACING_OPTION(bool, FiltersEnabled, bool)
    TRACING_OPTION(bool, ReportInMailBody, bool)
    TRACING_OPTION(bool, KeepLogFile, bool)
    TRACING_OPTION(std::uint8_t, LogFlags, std::uint8_t)
    TRACING_OPTION(std::uint16_t, SendFlags, std::uint16_t)
    TRACING_OPTION(std::uint8_t, InitialTab, std::uint8_t)
    TRACING_OPTION(std::int32_t, TerminateButtonAfter, std::int32_t)
    TRACING_TEXT_OPTION(LogLocation)
    TRACING_TEXT_OPTION(MailRecipients)
    TRACING_TEXT_OPTION(MailSubjectText)
    TRACING_TEXT_OPTION(MailBodyText)
    TRACING_OPTION(TVnMailMode, MailMode, TVnMailMode)
    TRACING_OPTION(TVnWebMode, WebMode, TVnWebMode)
    TRACING_TEXT_OPTION(ExtraAttachments)
    TRACING_OPTION(std::uint16_t, DialogFlags, std::uint16_t)
    TRACING_OPTION(std::int32_t, DialogAutoCloseSeconds, std::int32_t)
    TRACING_TEXT_OPTION(SupportLink)
    TRACING_TEXT_OPTION(WebPageTemplate)
    TRACING_OPTION(std::uint8_t, CrashLoopAction, std::uint8_t)
    TRACING_OPTION(std::int32_t, CrashLoopCount, std::int32_t)
    TRACING_OPTION(std::int32_t, CrashLoopMinutes, std::int32_t)
    TRACING_OPTION(std::uint8_t, StackFlags, std::uint8_t)
    TRACING_OPTION(std::uint16_t, BehaviourFlags, std::uint16_t)
    TRACING_TEXT_OPTION(WebAddress)
    TRACING_OPTION(std::int32_t, WebPortNumber, std::int32_t)
    TRACING_TEXT_OPTION(WebUserPassword)
    TRACING_TEXT_OPTION(WebUser)
    TRACING_TEXT_OPTION(ReproduceText)
#undef TRACING_TEXT_OPTION
#undef TRACING_OPTION

private:
    void ReadFields(ByteReader& in, unsigned version, std::string& frozenMessage);

    int updateCount_ = 0;
    std::uint8_t terminateButtonMode_ = 2;
    std::uint8_t pendingTermination_ = 0;
    bool freezeDetection_ = false;
    std::string ownerModuleName_;
    const void* ownerModuleHandle_ = nullptr;
    TTelvanExceptionsFilters filters_{this};
    TCustomizedTexts customTexts_;
    std::int32_t maxLogEntries_ = 32;
    std::uint8_t leakFlags_ = 30;
    bool enabled_ = true;
};

// The default page of web-program error pages; "<%HTML_TAG%>" receives the report.
std::string DefaultWebPageTemplate();

// The class of every options object the library makes: the options of the
// current module start and stop the hang watchdog, and publish to and restore
// from the module's shared block.
class TTelvanModuleOptionsEx : public TTelvanModuleOptions {
public:
    using TTelvanModuleOptions::TTelvanModuleOptions;
    void SetEnabled(bool value) override;
    void SetFreezeDetection(bool value) override;
    void PublishShared() override;
    void RestoreShared() override;

    // The options object of the module that holds the library, and the switch of
    // the hang watchdog (started with true, stopped with false).
    static void SetCurrentOptions(const TTelvanModuleOptions* options);
    static const TTelvanModuleOptions* CurrentOptions();
    using WatchdogSwitch = void (*)(bool run);
    static void SetWatchdogSwitch(WatchdogSwitch control);

private:
    void UpdateWatchdog();
};

}  // namespace tracing

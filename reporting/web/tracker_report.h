// Filing a report in a bug tracker by driving its web forms as a browser
// would: log in, search the tracker for the report by its identity, then file
// a new report with the archive attached, or raise the counter in the summary
// of the existing one unless it is closed. Three trackers, one sender class
// each; the page layouts and markers are those of the tracker versions the
// senders were written for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reporting/web/http_connection.h"

namespace reporting {

// The outcome of a tracker report.
enum TrackerResultCode : std::uint8_t {
    trDelivered = 0,       // filed, updated, or found with its counter at the limit
    trClosed = 1,          // the report exists and is closed
    trUnknownError = 2,
    trLoginFailed = 3,
    trSelectionFailed = 4,  // the project (or the new-report form) could not be had
    trSearchFailed = 5,
    trInsertFailed = 6,
    trModifyFailed = 7,
};

// Makes and opens the connection of one report (address, proxy address); raises
// when the server cannot be reached.
using TConnectionClass =
    std::function<std::unique_ptr<THTTPConnectionBase>(const std::string& address, const std::string& proxyAddress)>;

// What one report carries into the tracker, in the order the senders take it.
struct TTrackerReport {
    std::string Version;         // the program's version text
    std::string ExceptionClass;
    std::string Message;
    std::string BugId;           // four hex digits
    std::string Address;         // the tracker address with login and port
    std::string ProxyAddress;    // ":..." when no proxy host is set
    std::string User;
    std::string Password;
    std::string Project;
    std::string Category;
    std::string Assignee;
    std::string Attachment;      // may be empty
    // The application's fields, then "FogBugzTrialID", "Vn_OSType", "Vn_OSBuild", "Vn_ReproduceText".
    std::vector<std::string> ExtraFields;
};

// The value of the first "name=value" line of that name (exact), empty when none.
std::string ExtraFieldValue(const std::vector<std::string>& fields, const std::string& name);

class THTTPSendReport {
public:
    virtual ~THTTPSendReport() = default;
    TConnectionClass ConnectionClass;
    // response receives the last answer (or the failed call's error).
    virtual TrackerResultCode Send(const TTrackerReport& report, THTTPResponse& response) = 0;
};

class THTTPMantisSendReport : public THTTPSendReport {
public:
    TrackerResultCode Send(const TTrackerReport& report, THTTPResponse& response) override;
};

class THTTPBugzillaSendReport : public THTTPSendReport {
public:
    TrackerResultCode Send(const TTrackerReport& report, THTTPResponse& response) override;
};

class THTTPFogBugzSendReport : public THTTPSendReport {
public:
    TrackerResultCode Send(const TTrackerReport& report, THTTPResponse& response) override;
};

using TSenderClass = std::function<std::unique_ptr<THTTPSendReport>()>;

// Makes the sender, gives it the connection class, sends and frees it; an
// exception of the connection leaves here after the sender is freed.
TrackerResultCode SendTrackerReport(const TConnectionClass& connectionClass, const TSenderClass& senderClass,
                                    const TTrackerReport& report, THTTPResponse& response);

}  // namespace reporting

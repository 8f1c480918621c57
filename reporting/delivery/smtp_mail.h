// Report mail by SMTP: one session per recipient, through the configured
// server (with an optional AUTH LOGIN) or straight to each recipient's mail
// exchanger, and the MIME message with the report's attachments. Failures are
// never raised to the caller: each becomes a warning and a false result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/delivery/client_socket.h"
#include "reporting/log/log_error_codes.h"
#include "reporting/delivery/mx_lookup.h"

namespace tracing {
class TTelvanModuleOptions;
}

namespace reporting {

// The MIME boundary of every report mail.
inline constexpr std::string_view kMimeBoundary = "=_isftdldxfwlnslolkvagdzgtwz";
// The warning code of SMTP delivery failures.
inline constexpr TTelvanLogErrorCode kWarningEmailSmtp = eeEmailSMTPError;

// Where the mail client writes what it is doing: the send-progress window.
class TSendProgressSink {
public:
    virtual ~TSendProgressSink() = default;
    virtual bool HasWindow() const = 0;
    virtual void SetCount(int recipients) = 0;
    virtual void SetCurrent(int number) = 0;           // from 1
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void SetPosition(int position) = 0;        // 0..100
    virtual void Pump() = 0;                           // window messages of an inline delivery
    virtual void CloseInlineWindow() = 0;              // the modeless window of an inline delivery
    virtual void Close() = 0;
};

// What the mail client takes from the rest of the library. Every hook has a
// working default; the delivery driver connects them to the report's own.
struct TMailEnvironment {
    std::uint32_t SessionTimeoutMs = 30000;
    std::uint32_t LookupTimeoutMs = 30000;
    std::uint16_t DirectPort = 25;                 // the port of mail exchangers
    std::string MessageIdDomain = "telvanlog.invalid";
    TSocketTimings Timings;
    TDnsSettings Dns;
    const tracing::TTelvanModuleOptions* Options = nullptr;  // customized texts; the defaults without
    std::function<std::string()> DateText;                   // the "Date:" value; default: now, RFC 822
    std::function<std::string()> SenderDisplayName;          // default: the logged-on user's name
    std::function<std::string(const std::string& path)> AttachmentName;  // default: the file name
    TWarningSink Warning;  // default: standard error
    TSendProgressSink* Progress = nullptr;
};

struct TSmtpMailRequest {
    bool Direct = false;  // to each recipient's mail exchanger instead of the server
    std::string Sender;
    std::string ServerHost;
    std::vector<std::string> Attachments;
    std::vector<std::string> ExtraFiles;
    std::string Body;
    std::string Subject;
    std::string Recipients;  // separated by "," or ";"
    std::string User;
    std::string Password;
    std::uint16_t Port = 25;
};

// "Www, d Mmm yyyy hh:nn:ss +zzzz" of the local time now.
std::string CurrentRfc822Date();

// The From: value: the sender as it stands when it holds a quotation mark or
// "<", else "\"<display name>\" <sender>".
std::string SenderHeaderValue(std::string_view sender, std::string_view displayName);
// The address inside "\"name\" <address>", else the header value itself.
std::string EnvelopeSender(std::string_view header);
// The multipart body: the text part and one part per existing attachment
// (the attachments first, then the extra files).
std::string BuildMimeText(std::string_view body, const std::vector<std::string>& attachments,
                          const std::vector<std::string>& extraFiles,
                          const std::function<std::string(const std::string&)>& attachmentName);
// The text sent after DATA: headers, the MIME text, every line starting with
// "." doubled, and the final ".".
std::string BuildSmtpMessageText(std::string_view date, std::string_view senderHeader, std::string_view subject,
                                 std::string_view recipient, std::string_view messageId, std::string_view mime);

// One session for one recipient; true when the server took the message.
bool SendSmtpMessage(const TSmtpMailRequest& request, const std::string& recipient, const TMailEnvironment& env);
// Every recipient in turn; true when at least one got the mail.
bool SendSmtpMail(const TSmtpMailRequest& request, const TMailEnvironment& env);

}  // namespace reporting

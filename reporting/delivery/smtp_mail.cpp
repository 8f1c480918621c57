// The SMTP session of one report mail and its MIME message. The message text is
// built completely before DATA, so the session only has to send it; every
// line break of the body is made CR LF first, so that "." stuffing reaches every
// line a server may see.
#include "reporting/delivery/smtp_mail.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "reporting/log/log_error_codes.h"
#include "reporting/system/system_info.h"
#include "tracing/options/custom_texts.h"
#include "tracing/options/module_options.h"
#include "tracing/util/variables.h"
#include "tracing/util/codecs.h"
#include "tracing/util/text_helpers.h"

namespace reporting {

namespace {

// Sends a report mail to each recipient in an SMTP session of its own and builds the MIME text for
// it. SendSmtpMail expands the subject and body, splits the recipient list and settles the server,
// then calls SendSmtpMessage, which connects, greets or logs in, and hands over the text made by
// BuildMimeText and BuildSmtpMessageText. The envelope address is cut out of the From: value, so
// both come from the same sender. An exception inside a session ends in WarnCurrentException and a
// false result, and the optional progress sink follows the whole path.
constexpr std::size_t kBase64LineLength = 80;

std::string Text(const TMailEnvironment& env, tracing::TCustomText index) {
    if (env.Options) return env.Options->GetCustomText(index);
    return std::string(tracing::DefaultCustomText(index));
}

std::string LocalHostName() {
    // Zero-filled and one byte longer than the length passed, so the name is terminated even when
    // it fills all 250 bytes.
    char buffer[251] = {};
    if (WsGetHostName(buffer, 250) != 0) return {};
    return buffer;
}

std::string LoggedOnUserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
    // name lies in the local buffer and is copied into the returned string.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

// Every CR LF, lone CR and lone LF becomes CR LF.
std::string CrLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // The LF of a pair is skipped, or it would add a second break: a, CR LF, CR, b becomes
            // a, CR LF, CR LF, b.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string UpperText(std::string text) {
    // Only a to z change, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Builds one base64 part with its leading delimiter. A file that is missing, not regular or
// unreadable gives an empty string, so the mail goes out without it; an empty file still gets its
// headers.
std::string AttachmentPart(const std::string& file,
                           const std::function<std::string(const std::string&)>& attachmentName) {
    std::string trimmed = file;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.pop_back();
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.erase(0, 1);
    std::error_code ec;
    if (trimmed.empty() || !std::filesystem::is_regular_file(file, ec)) return {};
    std::string content;
    if (!ReadWholeFile(file, content)) return {};
    const std::string name = attachmentName ? attachmentName(file) : std::filesystem::path(file).filename().string();
    const std::string type = UpperText(std::filesystem::path(file).extension().string()) == ".PNG"
                                 ? "image/png"
                                 : "application/octet-stream";
    std::string part = "\r\n--" + std::string(kMimeBoundary) + "\r\n";
    part += "Content-Type: " + type + ";\r\n";
    part += "        name=\"" + name + "\"\r\n";
    part += "Content-Transfer-Encoding: base64\r\n";
    part += "Content-Disposition: attachment;\r\n";
    part += "        filename=\"" + name + "\"\r\n";
    part += "\r\n";
    const std::string encoded = tracing::Base64EncodeBuffer(content.data(), content.size());
    std::size_t at = 0;
    // Full lines only: 200 encoded characters give two lines of 80 here and the last 40 after the
    // loop. At exactly 160 the append after the loop starts at the end of the string, which is
    // allowed and adds nothing.
    for (; at + kBase64LineLength <= encoded.size(); at += kBase64LineLength) {
        part.append(encoded, at, kBase64LineLength);
        part += "\r\n";
    }
    part.append(encoded, at, std::string::npos);
    part += "\r\n";
    return part;
}

void Warn(const TMailEnvironment& env, const std::string& message) {
    reporting::Warn(env.Warning, kWarningEmailSmtp, message);
}

// The warning of a failed SMTP step, from the exception in force.
void WarnCurrentException(const TMailEnvironment& env) {
    // The bare throw needs an exception that is being handled, so this may be called from a catch
    // block only; elsewhere it would end the program.
    try {
        throw;
    } catch (const std::exception& e) {
        Warn(env, std::string("[SMTP] ") + e.what());
    } catch (...) {
        Warn(env, "General 'SMTP' error.");
    }
}

}  // namespace

std::string CurrentRfc822Date() {
    const time_t now = time(nullptr);
    tm local{};
    // localtime_r fills the caller's own tm, so threads do not share a result. The offset it sets
    // is in seconds: 19800 becomes 330 minutes.
    localtime_r(&now, &local);
    // The zone of the clock above, with its minutes.
    return Rfc822Date(local, static_cast<int>(local.tm_gmtoff / 60));
}

std::string SenderHeaderValue(std::string_view sender, std::string_view displayName) {
    if (sender.find('"') != std::string_view::npos || sender.find('<') != std::string_view::npos)
        return tracing::SingleLineText(sender);
    return "\"" + tracing::SingleLineText(displayName) + "\" <" + tracing::SingleLineText(sender) + ">";
}

std::string EnvelopeSender(std::string_view header) {
    const std::size_t at = header.find("\" <");
    if (at == std::string_view::npos || header.size() < at + 4) return std::string(header);
    return std::string(header.substr(at + 3, header.size() - 1 - (at + 3)));
}

std::string BuildMimeText(std::string_view body, const std::vector<std::string>& attachments,
                          const std::vector<std::string>& extraFiles,
                          const std::function<std::string(const std::string&)>& attachmentName) {
    const std::string boundary(kMimeBoundary);
    // MIME readers skip the text before the first delimiter; it shows only in a reader that does
    // not know MIME.
    std::string mime = "This is a multi-part message in MIME format\r\n\r\n";
    mime += "--" + boundary + "\r\n";
    mime += "Content-Type: text/plain\r\n";
    mime += "Content-Transfer-Encoding: 7bit\r\n";
    mime += "\r\n";
    // Line ends are made uniform because BuildSmtpMessageText sees a line start only after CR LF;
    // a dot after a lone LF would stay single.
    mime += CrLfLines(body) + "\r\n";
    for (const auto& file : attachments) mime += AttachmentPart(file, attachmentName);
    for (const auto& file : extraFiles) mime += AttachmentPart(file, attachmentName);
    // The two closing dashes end the multipart, and the CR LF after them lets the final dot of the
    // message stand on a line of its own.
    mime += "--" + boundary + "--\r\n";
    return mime;
}

std::string BuildSmtpMessageText(std::string_view date, std::string_view senderHeader, std::string_view subject,
                                 std::string_view recipient, std::string_view messageId, std::string_view mime) {
    std::string text;
    text += "Date: " + std::string(date) + "\r\n";
    text += "From: " + std::string(senderHeader) + "\r\n";
    text += "Subject: " + tracing::SingleLineText(subject) + "\r\n";
    text += "To: <" + tracing::SingleLineText(recipient) + ">\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + std::string(kMimeBoundary) + "\";\r\nMIME-Version: 1.0\r\n";
    text += "Message-ID: <" + std::string(messageId) + ">\r\n";
    text += "\r\n";
    text += mime;
    // SMTP transparency: a line that begins with "." gets another one.
    std::string stuffed;
    stuffed.reserve(text.size() + 16);
    // True at first, since the first character of the text also begins a line. A line ".x" goes
    // out as "..x", and the server takes the extra dot off again.
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lineStart && text[i] == '.') stuffed += '.';
        stuffed += text[i];
        lineStart = text[i] == '\n' && i > 0 && text[i - 1] == '\r';
    }
    // Added after the stuffing, or the end mark would itself be doubled. It relies on the MIME
    // text ending in CR LF.
    return stuffed + ".";
}

// Runs one session from connecting to the message text. The attachments are read and encoded anew
// in each call, so three recipients mean three reads of every file.
bool SendSmtpMessage(const TSmtpMailRequest& request, const std::string& recipient, const TMailEnvironment& env) {
    TSendProgressSink* progress = env.Progress;
    auto pump = [progress] {
        if (progress) progress->Pump();
    };
    auto status = [&](tracing::TCustomText index) {
        if (progress) progress->ShowStatus(Text(env, index));
    };
    try {
        status(tracing::ctSendConnecting);
        // Checked before connecting: a password alone would select the login branch below with an
        // empty user name. The exception lands in this function's own handler.
        if (request.User.empty() && !request.Password.empty())
            throw ETelvanSocketError("A password is set for the SMTP login but no user name.");
        TTelvanClientSMTP smtp(request.ServerHost, request.Port, true, env.SessionTimeoutMs, env.Timings);
        pump();
        smtp.Connect();
        pump();
        auto command = [&](std::string text, std::initializer_list<std::uint16_t> accepted, bool mask = false) {
            pump();
            const bool ok = smtp.SendCommand(std::move(text), accepted, mask);
            pump();
            return ok;
        };

        const std::string displayName = env.SenderDisplayName ? env.SenderDisplayName() : LoggedOnUserName();
        const std::string header = SenderHeaderValue(request.Sender, displayName);
        const std::string envelope = EnvelopeSender(header);
        const std::string mime =
            BuildMimeText(request.Body, request.Attachments, request.ExtraFiles, env.AttachmentName);

        status(tracing::ctSendConnected);
        // One of the two being set is enough for the login branch, so a user with an empty
        // password still goes through AUTH LOGIN.
        if (request.User.empty() && request.Password.empty()) {
            command("HELO " + LocalHostName(), {250});
            command("RSET", {250});
        } else {
            command("EHLO " + LocalHostName(), {250});
            command("RSET", {250});
            // A server without AUTH answers 500 or 502, and the mail goes out without login.
            command("AUTH LOGIN", {334, 500, 502});
            // AUTH LOGIN takes the user name and then the password, each as a base64 line of its
            // own, so this order is fixed.
            command(tracing::Base64EncodeText(request.User), {334, 500, 502}, true);
            command(tracing::Base64EncodeText(request.Password), {235, 500, 502}, true);
        }
        command("MAIL FROM:<" + envelope + ">", {250});

        status(tracing::ctSendSending);
        const std::string date = env.DateText ? env.DateText() : CurrentRfc822Date();
        const std::string messageId = std::to_string(TickCount()) + "@" + env.MessageIdDomain;
        const std::string message = BuildSmtpMessageText(date, header, request.Subject, recipient, messageId, mime);
        // 251 is accepted too: the user is not local, but the server will forward the mail.
        command("RCPT TO:<" + recipient + ">", {250, 251});
        command("DATA", {354});
        // Set only after the DATA command, so that the short commands before it do not move the
        // bar.
        if (progress && progress->HasWindow()) {
            smtp.SetOnSent([progress](TTelvanClientSocket&, std::uint32_t position, std::uint32_t total) {
                // Widened before multiplying: from 42949673 bytes on, position times 100 no longer
                // fits in 32 bits.
                progress->SetPosition(static_cast<int>(static_cast<std::uint64_t>(position) * 100 / total));
            });
        }
        command(message, {250});
        // The handler holds a plain pointer to the progress sink and is taken off as soon as the
        // message is out.
        smtp.SetOnSent(nullptr);
        if (progress && progress->HasWindow()) progress->CloseInlineWindow();
        return true;  // no QUIT: closing the connection ends the session
    } catch (...) {
        WarnCurrentException(env);
        return false;
    }
}

bool SendSmtpMail(const TSmtpMailRequest& request, const TMailEnvironment& env) {
    bool result = false;
    // A copy, because the port, server and login change for direct delivery while the caller's
    // request has to stay as it was.
    TSmtpMailRequest r = request;
    if (r.Direct) r.Port = env.DirectPort;
    r.Subject = tracing::ExpandPercentNames(request.Subject);
    r.Body = tracing::ExpandPercentNames(request.Body);
    std::vector<std::string> recipients;
    tracing::SplitByChars(request.Recipients, recipients, tracing::MakeCharSet(",;"), false, false);
    TSendProgressSink* progress = env.Progress;
    if (progress) progress->SetCount(static_cast<int>(recipients.size()));
    try {
        for (std::size_t i = 0; i < recipients.size(); ++i) {
            if (progress) {
                // Without this reset TSendProgress would drop every position below the one the
                // previous recipient reached.
                progress->SetPosition(0);
                progress->SetCurrent(static_cast<int>(i) + 1);
            }
            if (r.Direct) {
                if (progress) progress->ShowStatus(Text(env, tracing::ctSendResolving));
                // Looked up for each recipient, since two addresses may belong to domains with
                // different exchangers.
                r.ServerHost = LookupMailExchanger(recipients[i], env.LookupTimeoutMs, env.Dns);
                r.User.clear();  // no login at an exchanger
                r.Password.clear();
            }
            // The call stands left of the || so that it runs even after an earlier success; with
            // result first, the remaining recipients would be skipped. A failed session leaves an
            // earlier true in place.
            result = SendSmtpMessage(r, recipients[i], env) || result;
        }
    } catch (...) {
        result = false;
        WarnCurrentException(env);
    }
    // Reached after a normal end and after a caught exception, so the progress window is closed in
    // both cases.
    if (progress) progress->Close();
    return result;
}

}  // namespace reporting

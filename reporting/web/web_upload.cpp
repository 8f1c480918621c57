// The plain uploads: multipart POST and FTP store.
#include "reporting/web/web_upload.h"

#include <algorithm>

#include "reporting/web/http_connection.h"
#include "tracing/util/codecs.h"

namespace reporting {

namespace {

// Delivers files to a server, either packed into one multipart POST body or stored one after
// another over FTP. Both uploads check the internet library first, open a session through the
// shared proxy settings, report progress in stages and turn a failure into a result code plus a
// text. The proxy setters therefore have to run before the upload starts. The POST builds its
// whole body in memory before it opens the session, while the FTP path reads a file only when its
// turn comes.
struct UploadProxySettings {
    std::string Proxy, User, Password;
};

// Process-wide by design: the driver writes them just before each upload, in the same thread.
UploadProxySettings& Settings() {
    // Built on first use, so callers do not depend on the order in which static objects are
    // initialised.
    static UploadProxySettings settings;
    return settings;
}

}  // namespace

// Host "proxy" with port 8080 is kept as "proxy:8080". The login is left as it was, even when the
// host is empty.
void SetUploadProxy(const std::string& host, std::uint16_t port) {
    Settings().Proxy = host.empty() ? std::string() : host + ":" + std::to_string(port);
}

void SetUploadProxyLogin(const std::string& user, const std::string& password) {
    Settings().User = user;
    Settings().Password = password;
}

void ClearUploadProxy() { Settings() = {}; }

std::string UploadProxy() { return Settings().Proxy; }

std::string BuildUploadBody(const std::string& boundary, const std::vector<std::string>& files,
                            const std::vector<std::string>& displayNames, const std::vector<std::string>& extraFields) {
    const std::string delimiter = "--" + boundary + "\r\n";
    std::string body;
    for (const auto& line : extraFields) {
        const auto [name, value] = SplitFieldLine(line);
        body += delimiter + "Content-Disposition: form-data; name=\"" + name + "\";\r\n\r\n" + value + "\r\n";
    }
    for (std::size_t n = 0; n < files.size(); ++n) {
        // The index in the field name still counts a skipped file: if only the second of three is
        // missing, the parts are numbered 0 and 2.
        if (!IsExistingFile(files[n])) continue;
        const std::string display = n < displayNames.size() ? displayNames[n] : FileNamePart(files[n]);
        body += delimiter + "Content-Disposition: form-data; name=\"vn_upload_file_" + std::to_string(n) +
                "\"; filename=\"" + display + "\";\r\nContent-Type: application/octet-stream\r\n\r\n" +
                ReadFileBytes(files[n]) + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

int UploadByHttp(const std::string& host, const std::string& path, const std::string& user,
                 const std::string& password, std::uint16_t port, bool secure, const std::vector<std::string>& files,
                 const std::vector<std::string>& displayNames, const std::vector<std::string>& extraFields,
                 const TUploadProgress& progress, std::string& errorText, const TWebTransport& transport) {
    errorText.clear();
    // This early return leaves errorText empty and reports no progress.
    if (!LoadInternetLibrary(transport)) return -1;
    const std::string boundary = NewBoundary();
    TInternetRequest request;
    request.Verb = "POST";
    request.Secure = secure;
    request.Host = host;
    request.Port = port;
    request.ObjectName = path;
    request.Body = BuildUploadBody(boundary, files, displayNames, extraFields);
    // Counts the whole body, with delimiters, part headers and extra fields, not just the file
    // contents.
    const std::uint64_t total = request.Body.size();
    if (progress) progress(0, total, 0);

    // A copy, so address and login stay a matching set even if the progress callback changes the
    // settings.
    const UploadProxySettings proxy = Settings();
    TInternetSession session("TelvanLog", proxy.Proxy, transport);
    int result = 0;
    if (!session.IsOpen()) {
        result = kInetInternalError;
    } else {
        if (progress) progress(1, total, 0);
        request.Headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
        if (!user.empty() || !password.empty())
            request.Headers.push_back("Authorization: Basic " + tracing::Base64EncodeText(user + ":" + password));
        if (!proxy.User.empty() || !proxy.Password.empty()) {
            request.ProxyUser = proxy.User;
            request.ProxyPassword = proxy.Password;
        }
        request.BlockSize = 1024;
        if (progress)
            request.BlockWritten = [&](std::size_t done) {
                // Rounds up to whole blocks of BlockSize, then caps at the total: 1500 bytes done
                // make 2 blocks or 2048, reported as 1500 if that is the total.
                const std::uint64_t blocks = (done + 1023) / 1024;
                progress(2, total, std::min<std::uint64_t>(total, 1024 * blocks));
            };
        // A block that cannot be written ends the upload with the error: a
        // truncated body is never reported as delivered.
        const TInternetAnswer answer = session.Perform(request);
        if (answer.ErrorCode != 0) {
            result = answer.ErrorCode;
        } else {
            const std::string& code = answer.StatusCodeText;
            // At most nine digits pass, so std::stoi below can neither throw nor overflow an int.
            if (code.empty() || code.size() > 9 || code.find_first_not_of("0123456789") != std::string::npos) {
                result = kUploadStatusNotNumber;
            } else if (std::stoi(code) != 200) {
                // Success is 200 alone; a 204, for example, comes back as the result.
                result = std::stoi(code);
                errorText = answer.StatusText;
            }
        }
    }
    // Also covers an HTTP status that came without a text. The session is declared outside the
    // branches so that its last response can still be read here.
    if (result != 0 && errorText.empty()) errorText = WinInetErrorText(result, session.LastResponseInfo());
    return result;
}

int UploadByFtp(const std::string& host, const std::string& folder, const std::string& user,
                const std::string& password, std::uint16_t port, const std::vector<std::string>& displayNames,
                const std::vector<std::string>& files, const TUploadProgress& progress, std::string& errorText,
                const TWebTransport& transport) {
    errorText.clear();
    // Tested before the library, so an empty list succeeds even where the library cannot be used.
    if (files.empty()) return 0;
    if (!LoadInternetLibrary(transport)) return -1;
    std::uint64_t total = 0;
    for (const auto& f : files)
        if (IsExistingFile(f)) total += FileSizeOf(f);
    if (progress) progress(0, total, 0);
    TInternetSession session("TelvanLog", UploadProxy(), transport);
    int result = 0;
    if (!session.IsOpen()) {
        result = kInetInternalError;
    } else {
        if (progress) progress(1, total, 0);
        // The first failed store ends the loop; files stored before it are not removed here.
        for (std::size_t i = 0; i < files.size() && result == 0; ++i) {
            if (!IsExistingFile(files[i])) continue;
            const std::string display = i < displayNames.size() ? displayNames[i] : files[i];
            std::string remote = folder;
            // Folder "in" becomes "in/", "in/" stays as it is, and an empty folder adds no slash.
            if (!remote.empty() && remote.back() != '/') remote += '/';
            remote += FileNamePart(display);
            std::function<void(std::size_t)> written;
            if (progress)
                written = [&](std::size_t done) { progress(2, total, 1024 * ((done + 1023) / 1024)); };
            result = session.FtpStore(host, port, user, password, remote, ReadFileBytes(files[i]), 1024, written);
        }
    }
    if (result != 0 && errorText.empty()) errorText = WinInetErrorText(result, session.LastResponseInfo());
    return result;
}

}  // namespace reporting

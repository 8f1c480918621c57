// The internet API of web delivery: a session with one server at a time over
// libcurl, shaped after the calls the uploads and the tracker connection make
// (open a root handle with an agent and a proxy, send a request whose body goes
// out in blocks, read status, headers and body, upload files by FTP), the
// numeric error codes of failed calls and their texts.
//
// TLS always verifies the server's chain and host name; a failure is the
// certificate error. Credentials travel only in libcurl options and request
// headers, never in a URL or a text this layer builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reporting {

// Error codes of failed internet calls (each has a row in the error table).
inline constexpr int kInetTimeout = 12002;
inline constexpr int kInetExtendedError = 12003;
inline constexpr int kInetInternalError = 12004;
inline constexpr int kInetInvalidUrl = 12005;
inline constexpr int kInetUnrecognizedScheme = 12006;
inline constexpr int kInetNameNotResolved = 12007;
inline constexpr int kInetIncorrectPassword = 12014;
inline constexpr int kInetCannotConnect = 12029;
inline constexpr int kInetConnectionAborted = 12030;
inline constexpr int kInetConnectionReset = 12031;
inline constexpr int kInetNoPassiveMode = 12112;
inline constexpr int kInetInvalidServerResponse = 12152;
inline constexpr int kInetRedirectFailed = 12156;
inline constexpr int kInetProxyUnreachable = 12165;
inline constexpr int kInetInvalidCertificate = 12169;
inline constexpr int kInetSecurityCheckFailed = 12171;
// "Insufficient buffer", the system code a header query grows its buffer on.
inline constexpr int kInsufficientBuffer = 122;

// How the transport behaves; the defaults are the product's.
struct TWebTransport {
    // A further trust anchor (PEM) beside the system's CA store; empty: the store only.
    std::string CaFile;
    long ConnectTimeoutMs = 60000;
    // A transfer that moves no byte for this long ends with the time-out error (whole seconds, at least 1).
    long StallTimeoutMs = 30000;
    // Bounds on what a server may send: all header lines of one answer, and the bodies of one request
    // (those of the answers of its redirects counted together: see TInternetRequest::BodyBytesBefore).
    std::size_t MaxHeaderBytes = 64 * 1024;
    std::size_t MaxBodyBytes = 64 * 1024 * 1024;
    // Test hook: the internet library cannot be loaded (the uploads' -1 and the connection's failure).
    bool LibraryMissing = false;
};

// The text of an error code from the built-in table; empty for a code not in it.
std::string InternetErrorTableText(int code);
// Whether the internet library can be used ("loaded"): false under the test hook or when it cannot start.
bool LoadInternetLibrary(const TWebTransport& transport);

// One request of a session.
struct TInternetRequest {
    std::string Verb = "GET";
    bool Secure = false;
    std::string Host;
    std::uint16_t Port = 80;
    std::string ObjectName = "/";       // path and query as sent
    std::vector<std::string> Headers;    // "Name: value"
    std::string Body;
    std::size_t BlockSize = 4096;        // the body goes out in blocks of this size
    std::function<void(std::size_t done)> BlockWritten;   // after each block
    std::function<void(std::size_t received, std::size_t contentLength)> BodyRead;
    std::string ProxyUser, ProxyPassword;
    // Body bytes already taken from earlier answers of the same request (the redirects that led here):
    // they count against the transport's body bound together with this answer's.
    std::size_t BodyBytesBefore = 0;
};

// The answer to one request, or the error that ended it.
struct TInternetAnswer {
    int ErrorCode = 0;             // 0, or the code of the failed call
    bool HaveStatus = false;
    std::string StatusLine;        // the last status line as received, without CR LF
    std::string StatusCodeText;    // its second word
    std::string StatusText;        // its reason phrase
    std::string RawHeaders;        // the status line and every header line, CR LF separated
    std::string Body;
};

// The value of the first header `name` (any letter case) in CR LF separated
// header lines; false when there is none.
bool FindHeaderValue(std::string_view rawHeaders, std::string_view name, std::string& value);

// A root handle: agent name, proxy, cookie store, and the one live connection.
class TInternetSession {
public:
    // proxy: "host:port", or empty for the system's preconfigured access.
    TInternetSession(const std::string& agent, const std::string& proxy, const TWebTransport& transport);
    ~TInternetSession();
    TInternetSession(const TInternetSession&) = delete;
    TInternetSession& operator=(const TInternetSession&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // Opens a TCP connection to the server (or to the proxy in its place) and
    // closes it again; 0 or the error code. Answers whether the server is there.
    int Probe(const std::string& host, std::uint16_t port);
    TInternetAnswer Perform(const TInternetRequest& request);
    // Stores `data` as `remotePath` (below the login folder) on an FTP server, in
    // binary, written in blocks; returns 0 or the error code.
    int FtpStore(const std::string& host, std::uint16_t port, const std::string& user, const std::string& password,
                 const std::string& remotePath, const std::string& data, std::size_t blockSize,
                 const std::function<void(std::size_t done)>& blockWritten);
    // The server's last response line of an FTP exchange (empty when none).
    const std::string& LastResponseInfo() const { return lastResponse_; }

private:
    void* handle_ = nullptr;   // CURL*
    std::string agent_, proxy_;
    TWebTransport transport_;
    std::string lastResponse_;
    bool cookieEngine_ = false;
};

}  // namespace reporting

// The internet API of web delivery over libcurl: error table, error mapping,
// HTTP requests with block-wise bodies and bounded answers, FTP stores.
#include "reporting/web/internet.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/base/shared_library.h"

namespace reporting {

namespace {

// Text points at string literals, so a row owns nothing and the table needs no set-up at run time.
struct ErrorRow {
    int Code;
    const char* Text;
};

// The documented meaning of every error code the internet calls report.
constexpr ErrorRow kErrorTable[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The request has timed out."},
    {12003, "An extended error was returned from the server."},
    {12004, "An internal error has occurred."},
    {12005, "The URL is invalid."},
    {12006, "The URL scheme could not be recognized, or is not supported."},
    {12007, "The server name could not be resolved."},
    {12008, "The requested protocol could not be located."},
    {12009, "A request specified an invalid option value."},
    {12010, "The length of an option supplied is incorrect for the type of option specified."},
    {12011, "The request option cannot be set, only queried."},
    {12012, "The internet function support is being shut down or unloaded."},
    {12013, "The request to connect and log on to an FTP server could not be completed because the supplied user "
            "name is incorrect."},
    {12014, "The request to connect and log on to an FTP server could not be completed because the supplied "
            "password is incorrect."},
    {12015, "The request to connect to and log on to an FTP server failed."},
    {12016, "The requested operation is invalid."},
    {12017, "The operation was canceled, usually because the handle on which the request was operating was closed "
            "before the operation completed."},
    {12018, "The type of handle supplied is incorrect for this operation."},
    {12019, "The requested operation cannot be carried out because the handle supplied is not in the correct "
            "state."},
    {12020, "The request cannot be made via a proxy."},
    {12021, "A required registry value could not be located."},
    {12022, "A required registry value was located but is an incorrect type or has an invalid value."},
    {12023, "Direct network access cannot be made at this time."},
    {12024, "An asynchronous request could not be made because a zero context value was supplied."},
    {12025, "An asynchronous request could not be made because a callback function has not been set."},
    {12026, "The required operation could not be completed because one or more requests are pending."},
    {12027, "The format of the request is invalid."},
    {12028, "The requested item could not be located."},
    {12029, "The attempt to connect to the server failed."},
    {12030, "The connection with the server has been terminated."},
    {12031, "The connection with the server has been reset."},
    {12032, "The function needs to redo the request."},
    {12033, "The request to the proxy was invalid."},
    {12036, "The request failed because the handle already exists."},
    {12037, "SSL certificate date that was received from the server is bad. The certificate is expired."},
    {12038, "SSL certificate common name (host name field) is incorrect."},
    {12039, "The application is moving from a non-SSL to an SSL connection because of a redirect."},
    {12040, "The application is moving from an SSL to an non-SSL connection because of a redirect."},
    {12041, "The content is not entirely secure. Some of the content being viewed may have come from unsecured "
            "servers."},
    {12042, "The application is posting and attempting to change multiple lines of text on a server that is not "
            "secure."},
    {12043, "The application is posting data to a server that is not secure."},
    {12044, "The server is requesting client authentication."},
    {12045, "The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
    {12052, "The data being submitted to an SSL connection is being redirected to a non-SSL connection."},
    {12055, "The SSL certificate contains errors."},
    {12110, "The requested operation cannot be made on the FTP session handle because an operation is already in "
            "progress."},
    {12111, "The FTP operation was not completed because the session was aborted."},
    {12112, "Passive mode is not available on the server."},
    {12130, "An error was detected while parsing data returned from the Gopher server."},
    {12131, "The request must be made for a file locator."},
    {12132, "An error was detected while receiving data from the Gopher server."},
    {12133, "The end of the data has been reached."},
    {12134, "The supplied locator is not valid."},
    {12135, "The type of the locator is not correct for this operation."},
    {12136, "The requested operation can be made only against a Gopher+ server, or with a locator that specifies "
            "a Gopher+ operation."},
    {12137, "The requested attribute could not be located."},
    {12138, "The locator type is unknown."},
    {12150, "The requested header could not be located."},
    {12151, "The server did not return any headers."},
    {12152, "The server response could not be parsed."},
    {12153, "The supplied header is invalid."},
    {12154, "The request made to query a header is invalid."},
    {12155, "The header could not be added because it already exists."},
    {12156, "The redirection failed because either the scheme changed or all attempts made to redirect failed."},
    {12160, "The HTTP request was not redirected."},
    {12161, "The HTTP cookie requires confirmation."},
    {12162, "The HTTP cookie was declined by the server."},
    {12163, "The Internet connection has been lost."},
    {12164, "The Web site or server indicated is unreachable."},
    {12165, "The designated proxy server cannot be reached."},
    {12166, "There was an error in the automatic proxy configuration script."},
    {12167, "The automatic proxy configuration script could not be downloaded."},
    {12168, "The redirection requires user confirmation."},
    {12169, "SSL certificate is invalid."},
    {12170, "SSL certificate was revoked."},
    {12171, "The function failed due to a security check."},
};
// The row count is pinned, so a row added or lost stops the build until this number is changed
// with it.
static_assert(std::size(kErrorTable) == 76);

// Turns libcurl's result into this layer's numeric codes, with several causes often sharing one
// code. Where a callback ended the transfer, the callers look at Transfer::HostileCode first,
// because libcurl then reports just a write error or an abort, and both would fall to the default
// here.
int MapCurlCode(CURLcode code) {
    switch (code) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return kInetTimeout;
    case CURLE_URL_MALFORMAT: return kInetInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return kInetUnrecognizedScheme;
    case CURLE_COULDNT_RESOLVE_HOST: return kInetNameNotResolved;
    case CURLE_COULDNT_RESOLVE_PROXY: return kInetProxyUnreachable;
    case CURLE_COULDNT_CONNECT: return kInetCannotConnect;
    case CURLE_LOGIN_DENIED: return kInetIncorrectPassword;
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_UPLOAD_FAILED: return kInetConnectionAborted;
    case CURLE_RECV_ERROR: return kInetConnectionReset;
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST: return kInetNoPassiveMode;
    // The server answered but refused. After an FTP store its own words are in LastResponseInfo,
    // which is why these causes share the extended error.
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL: return kInetExtendedError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_OUT_OF_MEMORY:  // also a header line past libcurl's own bound
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return kInetInvalidServerResponse;
    case CURLE_TOO_MANY_REDIRECTS: return kInetRedirectFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return kInetInvalidCertificate;
    case CURLE_SSL_CONNECT_ERROR: return kInetSecurityCheckFailed;
    // Every result without a case becomes the internal error, so a failure never comes out as 0.
    default: return kInetInternalError;
    }
}

// libcurl is loaded by the first session, not with the program: it brings some twenty libraries of
// its own (TLS, Kerberos, LDAP, SSH...) that every start would otherwise map and relocate.
#define KV_CURL_FUNCTIONS(X)                                                                               \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) X(curl_easy_setopt)      \
    X(curl_easy_perform) X(curl_easy_getinfo) X(curl_easy_escape) X(curl_free) X(curl_slist_append)        \
    X(curl_slist_free_all)

// Holds the libcurl entry points under their own names, so calls read
// Curl().curl_easy_setopt(...). A libcurl function needed later has to be added to
// KV_CURL_FUNCTIONS first, since the program calls none of them directly.
struct CurlFunctions {
    KV_LIBRARY_FUNCTIONS(KV_CURL_FUNCTIONS)
};

// Loads libcurl and starts it; nullptr when it cannot be loaded or started. Never unloaded.
const CurlFunctions* LoadCurl() {
    // RTLD_NOW resolves the library's undefined functions here, so an unusable libcurl fails at
    // this point and not in the middle of a transfer. RTLD_LOCAL keeps its symbols from satisfying
    // those of libraries loaded later.
    void* library = dlopen(KV_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // Static because the returned pointer is kept for the rest of the program's life.
    static CurlFunctions f;
    const bool bound = f.Bind(library);
    return bound && f.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? &f : nullptr;
}

// The local static runs LoadCurl once, even when several threads open their first session
// together, and later callers wait for that result. A failure is remembered too: after one nullptr
// no second attempt is made until the program restarts.
const CurlFunctions* CurlLibrary() {
    static const CurlFunctions* const functions = LoadCurl();
    return functions;
}

bool StartLibrary() { return CurlLibrary() != nullptr; }

// Only where a session has its handle, which it has only when the library started.
const CurlFunctions& Curl() { return *CurlLibrary(); }

// Compares byte by byte in the C locale's sense of letter case as set for the program. An empty
// prefix matches every text, and a text shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The casts to unsigned char matter: tolower is undefined for negative values, which bytes
    // above 127 would give where char is signed.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Removes every trailing CR and LF, so the blank line that closes a header block becomes an empty
// string, which ReceiveHeader tests for. The result is a copy and stays valid after libcurl reuses
// its buffer.
std::string TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return std::string(line);
}

// What the callbacks of one transfer share.
struct Transfer {
    // The pointers and the Body view here are borrowed. What they refer to, and the Transfer
    // itself, must stay in place until curl_easy_perform returns, because the callbacks reach them
    // through the user pointer.
    const TWebTransport* Limits = nullptr;
    std::size_t BodyBytesBefore = 0;   // of the request's earlier answers, within the same bound
    // upload
    std::string_view Body;
    // Bytes of Body already handed to libcurl; it never passes Body.size(), so the subtraction in
    // ReadBody cannot wrap.
    std::size_t Sent = 0;
    std::size_t BlockSize = 4096;
    const std::function<void(std::size_t)>* BlockWritten = nullptr;
    // answer
    TInternetAnswer* Answer = nullptr;
    std::size_t HeaderBytes = 0;
    std::size_t ContentLength = 0;
    const std::function<void(std::size_t, std::size_t)>* BodyRead = nullptr;
    std::string* LastResponse = nullptr;   // FTP server lines
    int HostileCode = 0;                    // set when a callback ended the transfer on a bound
    // Stall watch: the time the byte counts last moved.
    curl_off_t SeenDown = -1, SeenUp = -1;
    // The counts above start at -1, which no real count equals, so the first progress call always
    // registers as movement and restarts this clock.
    std::chrono::steady_clock::time_point LastMove = std::chrono::steady_clock::now();
};

// Ends a transfer on which no byte moved for the stall time, in either direction.
int WatchStall(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (down != t.SeenDown || up != t.SeenUp) {
        t.SeenDown = down;
        t.SeenUp = up;
        t.LastMove = now;
        return 0;
    }
    if (now - t.LastMove >= std::chrono::milliseconds(t.Limits->StallTimeoutMs)) {
        // Recorded before the abort, since libcurl's own result would say just that a callback
        // stopped it.
        t.HostileCode = kInetTimeout;
        return 1;
    }
    return 0;
}

void WatchTransfer(CURL* c, Transfer& t) {
    // libcurl has progress calls switched off by default, and curl_easy_reset restores that
    // default. Without this line WatchStall would not run, so each transfer sets it anew.
    Curl().curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    Curl().curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchStall);
    Curl().curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
}

std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // One block per call, so progress follows the blocks libcurl actually takes.
    const std::size_t n = std::min({size * count, t.BlockSize, t.Body.size() - t.Sent});
    std::memcpy(buffer, t.Body.data() + t.Sent, n);
    // Advances before the callback, so BlockWritten gets the running total and not the block's
    // size. A body of 10000 bytes in blocks of 4096 reports 4096, 8192 and 10000, given a libcurl
    // buffer of at least one block. The next call finds n = 0, reports nothing and returns 0,
    // which tells libcurl the body has ended.
    t.Sent += n;
    if (n > 0 && t.BlockWritten && *t.BlockWritten) (*t.BlockWritten)(t.Sent);
    return n;
}

// Gathers the body in the answer. libcurl takes any result other than the byte count it passed as
// a failed write and stops, so the refusal returns 0 and the other paths return n.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t.Answer) return n;
    // Checked before appending, so the stored body stays within the bound. This also covers
    // answers that announce no length or send more than they announced. With a bound of 100, 60
    // bytes from earlier answers and 30 stored here, a piece of 10 is accepted and one of 11
    // refused.
    if (t.BodyBytesBefore + t.Answer->Body.size() + n > t.Limits->MaxBodyBytes) {
        t.HostileCode = kInetInvalidServerResponse;
        return 0;
    }
    t.Answer->Body.append(data, n);
    // ContentLength is 0 when the answer announced none, so a receiver of this progress cannot
    // rely on it as a divisor.
    if (t.BodyRead && *t.BodyRead) (*t.BodyRead)(t.Answer->Body.size(), t.ContentLength);
    return n;
}

// libcurl passes one complete header line per call, including status lines and the closing blank
// line. The same function serves FTP, where the lines are the server's replies: a set LastResponse
// selects that branch, and Answer, null in an FTP store, is not touched.
std::size_t ReceiveHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Never set back at a new status line, so interim answers, a proxy's answer and the final one
    // share a single allowance.
    t.HeaderBytes += n;
    if (t.HeaderBytes > t.Limits->MaxHeaderBytes) {
        t.HostileCode = kInetInvalidServerResponse;
        return 0;
    }
    const std::string line = TrimLineEnd(std::string_view(data, n));
    if (t.LastResponse) {
        // FTP: every server reply line; the last complete one is the "last response".
        if (!line.empty()) *t.LastResponse = line;
        return n;
    }
    TInternetAnswer& a = *t.Answer;
    // Starting over at each status line leaves the answer with the status and headers of the last
    // one alone. Without it, a 200 from a proxy's tunnel would mix with the server's own headers.
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new status line (an interim 1xx answer, a proxy's CONNECT answer, then the real one).
        a.HaveStatus = true;
        a.StatusLine = line;
        a.RawHeaders = line + "\r\n";
        a.StatusCodeText.clear();
        a.StatusText.clear();
        t.ContentLength = 0;
        // For "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, giving "404" and "Not Found".
        // The reason phrase keeps its inner blanks. If there is no second blank, the rest of the
        // line is the code and the phrase stays empty.
        const std::size_t s1 = line.find(' ');
        if (s1 != std::string::npos) {
            const std::size_t s2 = line.find(' ', s1 + 1);
            a.StatusCodeText = line.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1);
            if (s2 != std::string::npos) a.StatusText = line.substr(s2 + 1);
        }
        return n;
    }
    // The blank line ends the block and is not stored, so RawHeaders holds no empty line.
    if (line.empty()) return n;
    a.RawHeaders += line + "\r\n";
    if (StartsWithNoCase(line, "content-length:")) {
        // 15 is the length of "content-length:" with its colon. A value that is blank or does not
        // start with a digit leaves the length at 0, which counts as not announced.
        const std::string value = line.substr(15);
        std::size_t i = value.find_first_not_of(" \t");
        unsigned long long length = 0;
        bool tooLong = false;
        for (; i != std::string::npos && i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
            length = length * 10 + static_cast<unsigned>(value[i] - '0');
            // The room left is the bound less what earlier answers used. The min keeps this
            // unsigned subtraction from wrapping to a huge number when they already used more than
            // the bound. With a bound of 100 and 60 used, 40 passes and 41 is refused.
            if (length > t.Limits->MaxBodyBytes - std::min(t.BodyBytesBefore, t.Limits->MaxBodyBytes)) tooLong = true;
            // Stops before the number can overflow: a value of at most 2^60 times ten plus nine
            // still fits 64 bits, but further rounds might not.
            if (length > (1ull << 60)) break;
        }
        // An announced body past the bound is refused before a byte of it is read.
        if (tooLong) {
            t.HostileCode = kInetInvalidServerResponse;
            return 0;
        }
        t.ContentLength = static_cast<std::size_t>(length);
    }
    return n;
}

// Settings shared by every transfer. curl_easy_reset wipes them, so this has to run again after
// each reset and before the options particular to one call.
void CommonOptions(CURL* c, const TWebTransport& transport, const std::string& agent) {
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    Curl().curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // A redirect comes back to the caller as an ordinary answer. The caller decides whether to
    // follow it and passes the bytes already received on in BodyBytesBefore.
    Curl().curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transport.CaFile.empty()) Curl().curl_easy_setopt(c, CURLOPT_CAINFO, transport.CaFile.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, transport.ConnectTimeoutMs);
}

}  // namespace

std::string InternetErrorTableText(int code) {
    // Searched row by row because the codes have gaps, such as from 12033 to 12036, so a code
    // cannot serve as an index.
    for (const auto& row : kErrorTable)
        if (row.Code == code) return row.Text;
    return {};
}

// The hook is tested first, so with LibraryMissing set no load is even attempted.
bool LoadInternetLibrary(const TWebTransport& transport) { return !transport.LibraryMissing && StartLibrary(); }

// Goes through the lines from the top and stops at the first match, so of repeated headers the
// first one counts. When nothing matches, value keeps what the caller had in it. The name is given
// without its colon.
bool FindHeaderValue(std::string_view rawHeaders, std::string_view name, std::string& value) {
    std::size_t start = 0;
    while (start < rawHeaders.size()) {
        std::size_t end = rawHeaders.find("\r\n", start);
        if (end == std::string_view::npos) end = rawHeaders.size();
        const std::string_view line = rawHeaders.substr(start, end - start);
        // The length test must come first, as it makes the index valid. Asking for the colon right
        // after the name keeps "Content" from matching "Content-Length: 5", and a status line such
        // as "HTTP/1.1 200 OK" from matching "HTTP".
        if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name)) {
            std::string_view v = line.substr(name.size() + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            value = std::string(v);
            return true;
        }
        // After a last line without CR LF this lands beyond the end, which finishes the loop.
        start = end + 2;
    }
    return false;
}

TInternetSession::TInternetSession(const std::string& agent, const std::string& proxy, const TWebTransport& transport)
    : agent_(agent), proxy_(proxy), transport_(transport) {
    // On failure the handle stays null and the object is still usable: IsOpen is false, and Probe,
    // Perform and FtpStore each return kInetInternalError without touching libcurl.
    if (!LoadInternetLibrary(transport_)) return;
    // The handle's cookie engine is the session's cookie store (started by the first request).
    handle_ = Curl().curl_easy_init();
}

TInternetSession::~TInternetSession() {
    // A handle exists only if the library was loaded, so Curl() is valid inside this test. The
    // cleanup also closes the live connection and discards the cookies.
    if (handle_) Curl().curl_easy_cleanup(static_cast<CURL*>(handle_));
}

int TInternetSession::Probe(const std::string& host, std::uint16_t port) {
    if (!handle_) return kInetInternalError;
    // A handle of its own, so the session's live connection, cookies and options are left as they
    // are.
    CURL* c = Curl().curl_easy_init();
    if (!c) return kInetInternalError;
    CommonOptions(c, transport_, agent_);
    const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
    Curl().curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    const bool local = host.find('.') == std::string::npos && host.find(':') == std::string::npos;
    if (!proxy_.empty()) Curl().curl_easy_setopt(c, CURLOPT_PROXY, local ? "" : proxy_.c_str());
    // libcurl stops once the connection stands and sends no request, so the result speaks of
    // reachability and not of what the server would answer.
    Curl().curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode rc = Curl().curl_easy_perform(c);
    Curl().curl_easy_cleanup(c);
    return MapCurlCode(rc);
}

// Sends one request on the session's handle and collects the answer through the callbacks.
// ErrorCode tells of transport failures alone: a 404 or 302 comes back with ErrorCode 0 and its
// status in StatusCodeText.
TInternetAnswer TInternetSession::Perform(const TInternetRequest& request) {
    TInternetAnswer answer;
    if (!handle_) {
        answer.ErrorCode = kInetInternalError;
        return answer;
    }
    CURL* c = static_cast<CURL*>(handle_);
    Curl().curl_easy_reset(c);   // keeps the live connection and the cookies
    CommonOptions(c, transport_, agent_);
    // The cookie engine starts with the first transfer and then outlives every
    // reset; naming the (empty) cookie file again would grow libcurl's list of names.
    if (!cookieEngine_) Curl().curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    cookieEngine_ = true;

    std::string object = request.ObjectName;
    // Ensures the slash between port and path: "" becomes "/" and "a?b=1" becomes "/a?b=1".
    // Nothing is escaped here, so the caller supplies a name already fit for a URL.
    if (object.empty() || object.front() != '/') object.insert(0, "/");
    const std::string url = std::string(request.Secure ? "https://" : "http://") + request.Host + ":" +
                            std::to_string(request.Port) + object;
    Curl().curl_easy_setopt(c, CURLOPT_URL, url.c_str());

    // A named proxy, bypassed for local (dot-less) host names; none given: the
    // system's configuration (the usual proxy variables).
    const bool local = request.Host.find('.') == std::string::npos && request.Host.find(':') == std::string::npos;
    if (!proxy_.empty()) {
        Curl().curl_easy_setopt(c, CURLOPT_PROXY, local ? "" : proxy_.c_str());
        // Proxy credentials are set only when the named proxy is really used, so a directly
        // reached local host never gets them.
        if (!local && (!request.ProxyUser.empty() || !request.ProxyPassword.empty())) {
            Curl().curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            Curl().curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, request.ProxyUser.c_str());
            Curl().curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, request.ProxyPassword.c_str());
        }
    }

    // libcurl keeps just the pointer to this list, unlike the string options, which it copies. The
    // list must therefore live until the transfer is over.
    curl_slist* headers = nullptr;
    for (const auto& h : request.Headers) headers = Curl().curl_slist_append(headers, h.c_str());
    headers = Curl().curl_slist_append(headers, "Expect:");   // the body follows the headers at once
    Curl().curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    Transfer t;
    t.Limits = &transport_;
    t.BodyBytesBefore = request.BodyBytesBefore;
    t.Answer = &answer;
    t.Body = request.Body;
    // A block size of 0 would make ReadBody return 0 at once, which libcurl reads as the end of
    // the body.
    t.BlockSize = std::max<std::size_t>(1, request.BlockSize);
    t.BlockWritten = &request.BlockWritten;
    t.BodyRead = &request.BodyRead;
    if (request.Verb == "POST") {
        Curl().curl_easy_setopt(c, CURLOPT_POST, 1L);
        // Announces the length beforehand, so the body goes out with a Content-Length. No POST
        // data is set on the handle, so libcurl fetches it through ReadBody.
        Curl().curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
        Curl().curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
        Curl().curl_easy_setopt(c, CURLOPT_READDATA, &t);
    } else if (request.Verb != "GET") {
        // Replaces just the method word. Request.Body is sent for POST alone.
        Curl().curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Verb.c_str());
    }
    Curl().curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    Curl().curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    WatchTransfer(c, t);
    Curl().curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    Curl().curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = Curl().curl_easy_perform(c);
    // Stays 0 when no proxy tunnel was asked for. If a proxy refuses one with 407, the transfer
    // fails, but the 407 and its headers are already in the answer, which is then returned with
    // ErrorCode 0.
    long connectCode = 0;
    Curl().curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // Detached before it is freed, because the handle outlives this call and would otherwise hold
    // a pointer to released memory.
    Curl().curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    Curl().curl_slist_free_all(headers);
    if (t.HostileCode != 0) {
        answer.ErrorCode = t.HostileCode;
    } else if (rc != CURLE_OK) {
        // A proxy that refused the tunnel answered: its answer is the request's answer.
        if (connectCode >= 300 && answer.HaveStatus) return answer;
        // The scheme is always one libcurl has: "unsupported protocol" here means
        // an answer that is no HTTP (a broken status line).
        answer.ErrorCode = rc == CURLE_UNSUPPORTED_PROTOCOL ? kInetInvalidServerResponse : MapCurlCode(rc);
    }
    return answer;
}

// Uploads over the session's own handle, after a reset that removes what an earlier Perform set.
// Leading slashes are dropped from the path, which keeps it relative to the login folder.
int TInternetSession::FtpStore(const std::string& host, std::uint16_t port, const std::string& user,
                               const std::string& password, const std::string& remotePath, const std::string& data,
                               std::size_t blockSize, const std::function<void(std::size_t)>& blockWritten) {
    if (!handle_) return kInetInternalError;
    CURL* c = static_cast<CURL*>(handle_);
    Curl().curl_easy_reset(c);
    CommonOptions(c, transport_, agent_);
    // Each path segment escaped, so the name is stored as given (blanks, "#", "?").
    std::string path;
    std::size_t start = 0;
    std::string_view remote = remotePath;
    while (!remote.empty() && remote.front() == '/') remote.remove_prefix(1);
    // Works segment by segment, because escaping the whole path would turn its slashes into %2F.
    // "/in box/a#1.txt" becomes "in%20box/a%231.txt".
    while (start <= remote.size()) {
        std::size_t end = remote.find('/', start);
        if (end == std::string_view::npos) end = remote.size();
        const std::string part(remote.substr(start, end - start));
        char* escaped = Curl().curl_easy_escape(c, part.c_str(), static_cast<int>(part.size()));
        path += escaped ? escaped : "";
        // The text was allocated by libcurl and has to be released by libcurl's own function,
        // after path has copied it.
        Curl().curl_free(escaped);
        if (end == remote.size()) break;
        path += "/";
        start = end + 1;
    }
    const std::string url = "ftp://" + host + ":" + std::to_string(port) + "/" + path;
    Curl().curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_PROXY, "");   // FTP never goes through the HTTP proxy
    Curl().curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    Curl().curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    Curl().curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    Transfer t;
    t.Limits = &transport_;
    t.Body = data;
    t.BlockSize = std::max<std::size_t>(1, blockSize);
    t.BlockWritten = &blockWritten;
    // Sends ReceiveHeader down its FTP branch. It must be set, since Answer stays null here.
    t.LastResponse = &lastResponse_;
    Curl().curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
    Curl().curl_easy_setopt(c, CURLOPT_READDATA, &t);
    Curl().curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    Curl().curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    WatchTransfer(c, t);
    // Cleared first, so a store that fails before any reply leaves an empty text and not the last
    // line of an earlier exchange.
    lastResponse_.clear();
    const CURLcode rc = Curl().curl_easy_perform(c);
    // As in Perform, the reason noted by a callback takes precedence over libcurl's general
    // result.
    if (t.HostileCode != 0) return t.HostileCode;
    return MapCurlCode(rc);
}

}  // namespace reporting

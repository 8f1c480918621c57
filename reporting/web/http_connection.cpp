// The HTTP connection layer: address convention, encodings, error texts and
// the request loop with manual redirects.
#include "reporting/web/http_connection.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tracing/util/codecs.h"

namespace reporting {

namespace {

bool IsHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// The part before `separator` when every character of it is a host character.
bool CutHostPart(std::string& address, std::string_view separator, std::string& part) {
    const std::size_t at = address.find(separator);
    if (at == std::string::npos) return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!IsHostChar(address[i])) return false;
    part = address.substr(0, at);
    address.erase(0, at + separator.size());
    return true;
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::size_t FindNoCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) return std::string::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < what.size() && same; ++j)
            same = std::tolower(static_cast<unsigned char>(text[i + j])) ==
                   std::tolower(static_cast<unsigned char>(what[j]));
        if (same) return i;
    }
    return std::string::npos;
}

}  // namespace

void THTTPResponse::Assign(const THTTPResponse* other) {
    if (!other) throw std::logic_error("Cannot assign a THTTPResponse class to a NIL value.");
    StatusCode = other->StatusCode;
    StatusText = other->StatusText;
    RawHeaders = other->RawHeaders;
    Body = other->Body;
    DocumentName = other->DocumentName;
    ErrorCode = other->ErrorCode;
    ErrorText = other->ErrorText;
}

void THTTPResponse::Clear() {
    StatusCode = 0;
    ErrorCode = 0;
    StatusText.clear();
    RawHeaders.clear();
    Body.clear();
    DocumentName.clear();
    ErrorText.clear();
}

TParsedUrl ParseUrl(std::string_view text) {
    TParsedUrl r;
    std::string address = Trim(text);
    if (!address.empty() && address.back() != '/') address += '/';
    // A trailing ":digits" before the final "/" is the port.
    if (address.size() >= 2) {
        std::size_t i = address.size() - 1;  // the final "/"
        std::size_t j = i;
        while (j > 0 && std::isdigit(static_cast<unsigned char>(address[j - 1]))) --j;
        if (j > 0 && address[j - 1] == ':') {
            const std::string digits = address.substr(j, i - j);
            unsigned long value = 0;
            bool ok = !digits.empty() && digits.size() <= 10;
            for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
            if (!ok || value > 2147483647ul) {  // no integer
                r.Ok = false;
                return r;
            }
            r.Port = static_cast<std::uint16_t>(value);  // taken as unsigned 16-bit
            address = address.substr(0, j - 1) + "/";
        }
    }
    CutHostPart(address, "://", r.Scheme);
    if (const std::size_t at = address.find(':'); at != std::string::npos) {
        r.User = address.substr(0, at);
        address.erase(0, at + 1);
    }
    if (const std::size_t at = address.find('@'); at != std::string::npos) {
        r.Password = address.substr(0, at);
        address.erase(0, at + 1);
    }
    CutHostPart(address, "/", r.Host);
    if (!address.empty()) address.pop_back();
    r.Path = address;
    return r;
}

void AddUrlLoginAndPort(std::string& address, std::string_view user, std::string_view password,
                        std::uint16_t port) {
    if (port != 0) address += ":" + std::to_string(port);
    if (!user.empty() || !password.empty()) {
        const std::string login = std::string(user) + ":" + std::string(password) + "@";
        const std::size_t at = address.find("://");
        if (at == std::string::npos) address.insert(0, login);
        else address.insert(at + 3, login);
    }
}

std::string UrlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 128) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string NewBoundary() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> below(0, 65534);
    char groups[16];
    std::snprintf(groups, sizeof groups, "%04X%04X%04X", below(generator), below(generator), below(generator));
    return std::string(27, '-') + groups;
}

TRequestPathParts SplitRequestPath(std::string_view path) {
    TRequestPathParts r;
    const std::size_t q = path.find('?');
    std::string_view plain = path;
    if (q != std::string_view::npos) {
        r.Query = std::string(path.substr(q));
        plain = path.substr(0, q);
    }
    r.Document = std::string(plain);
    // The last "/" before the query: a "/" inside the query is part of a value.
    const std::size_t slash = plain.rfind('/');
    if (slash != std::string_view::npos) {
        r.Directory = std::string(plain.substr(0, slash + 1));
        r.Document = std::string(plain.substr(slash + 1));
        if (const std::size_t scheme = r.Directory.find("://"); scheme != std::string::npos) {
            const std::size_t first = r.Directory.find('/', scheme + 3);
            if (first != std::string::npos) r.Directory.erase(0, first);
        }
    }
    return r;
}

std::string WinInetErrorText(int code, std::string_view lastResponse) {
    if (!lastResponse.empty()) return std::string(lastResponse);
    return InternetErrorTableText(code);
}

bool IsExistingFile(const std::string& name) {
    struct stat st {};
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint64_t FileSizeOf(const std::string& name) {
    struct stat st {};
    if (name.empty() || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string FileNamePart(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::pair<std::string, std::string> SplitFieldLine(std::string_view line) {
    const std::size_t at = line.find('=');
    if (at == std::string_view::npos) return {std::string(line), {}};
    return {std::string(line.substr(0, at)), std::string(line.substr(at + 1))};
}

void ControlCharsToBlanks(std::string& text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
}

std::string BuildMultipartBody(const std::vector<std::string>& fileParts, const std::vector<std::string>& formFields,
                               std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary) + "\r\n";
    std::string body;
    for (const auto& line : formFields) {
        const auto [name, value] = SplitFieldLine(line);
        body += delimiter + "Content-Disposition: form-data; name=\"" + name + "\";\r\n\r\n" + value + "\r\n";
    }
    for (const auto& line : fileParts) {
        const auto [name, path] = SplitFieldLine(line);
        const bool exists = IsExistingFile(path);
        body += delimiter + "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
                (exists ? FileNamePart(path) : std::string()) + "\";\r\nContent-Type: application/octet-stream\r\n\r\n";
        if (exists) body += ReadFileBytes(path);
        body += "\r\n";
    }
    body += "--" + std::string(boundary) + "--\r\n";
    return body;
}

THTTPConnectionBase::THTTPConnectionBase(const TWebTransport& transport) : transport_(transport) {}

THTTPConnectionBase::~THTTPConnectionBase() = default;

void THTTPConnectionBase::Setup(const std::string& address, const std::string& proxyAddress) {
    // Without the internet library there is nothing a sender could do with the
    // connection: fail its creation like an unreachable server.
    if (!LoadInternetLibrary(transport_))
        throw std::runtime_error("Cannot create an HTTP connection with the host: " + ParseUrl(address).Host);
    LastResponse.Clear();
    RequestPath.clear();
    const TParsedUrl url = ParseUrl(address);
    LoginUser = url.User;
    LoginPassword = url.Password;
    ServerHost = url.Host;
    RootPath = url.Path;
    if (const std::size_t q = RootPath.find('?'); q != std::string::npos) RootPath.erase(q);
    if (RootPath.empty() || RootPath.back() != '/') RootPath += '/';
    std::string scheme = url.Scheme;
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Secure = scheme == "https";
    ServerPort = url.Port != 0 ? url.Port : (Secure ? 443 : 80);
    ViaProxy = !proxyAddress.empty() && proxyAddress.front() != ':';
    ProxyInfo = {};
    if (ViaProxy) {
        const TParsedUrl proxy = ParseUrl(proxyAddress);
        ProxyInfo.HostName = proxy.Host;
        ProxyInfo.LoginUser = proxy.User;
        ProxyInfo.LoginPassword = proxy.Password;
        ProxyInfo.PortNumber = proxy.Port != 0 ? proxy.Port : 8080;
    }
    FormFields.clear();
    FileParts.clear();
    Open();
}

bool THTTPConnectionBase::Open() {
    Progress(0, 0);
    if (!LoadInternetLibrary(transport_)) return false;
    loaded_ = true;
    const std::string proxy = ViaProxy ? ProxyInfo.HostName + ":" + std::to_string(ProxyInfo.PortNumber) : "";
    session_ = std::make_unique<TInternetSession>("TelvanLog", proxy, transport_);
    if (!session_->IsOpen() || session_->Probe(ServerHost, ServerPort) != 0) {
        session_.reset();
        throw std::runtime_error("Cannot create an HTTP connection with the host: " + ServerHost);
    }
    Progress(1, 0);
    return true;
}

bool THTTPConnectionBase::Close() {
    Progress(8, 0);
    if (!loaded_ || !session_) throw std::runtime_error("Cannot close the HTTP connection with the host: " + ServerHost);
    session_.reset();
    Progress(9, 0);
    return true;
}

void THTTPConnectionBase::SetRequest(const std::string& page, THTTPRequestKind kind) {
    RequestPath = RootPath + page;
    RequestKind = kind;
    FormFields.clear();
    FileParts.clear();
}

bool THTTPConnectionBase::SendRequest(THTTPResponse& response, bool withProgress) {
    if (!LoadInternetLibrary(transport_) || !session_) return false;
    response.Clear();
    TRequestPathParts parts = SplitRequestPath(RequestPath);
    response.DocumentName = parts.Document;
    auto fail = [&](int code) {
        response.ErrorCode = code;
        response.ErrorText = WinInetErrorText(code, session_->LastResponseInfo());
        if (response.ErrorText.empty()) response.ErrorText = std::strerror(code);
        return false;
    };

    for (int pass = 0;; ++pass) {
        if (pass > kMaxRedirects) return fail(kInetRedirectFailed);  // a redirect loop ends here
        TInternetRequest request;
        request.Secure = Secure;
        request.Host = ServerHost;
        request.Port = ServerPort;
        std::string query = parts.Query;
        switch (RequestKind) {
        case THTTPRequestKind::rkGet:
            request.Verb = "GET";
            for (const auto& line : FormFields) {
                const auto [name, value] = SplitFieldLine(line);
                query += (query.empty() ? "?" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
            }
            break;
        case THTTPRequestKind::rkUrlEncodedPost:
            request.Verb = "POST";
            request.Headers.push_back("Content-Type: application/x-www-form-urlencoded");
            for (std::size_t i = 0; i < FormFields.size(); ++i) {
                const auto [name, value] = SplitFieldLine(FormFields[i]);
                request.Body += (i ? "&" : "") + name + "=" + UrlEncode(value);
            }
            break;
        case THTTPRequestKind::rkMultipartPost: {
            request.Verb = "POST";
            const std::string boundary = NewBoundary();
            request.Headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
            request.Body = BuildMultipartBody(FileParts, FormFields, boundary);
            break;
        }
        }
        request.ObjectName = parts.Directory + parts.Document + query;
        if (!LoginUser.empty() || !LoginPassword.empty())
            request.Headers.push_back("Authorization: Basic " + tracing::Base64EncodeText(LoginUser + ":" + LoginPassword));
        if (ViaProxy) {
            request.ProxyUser = ProxyInfo.LoginUser;
            request.ProxyPassword = ProxyInfo.LoginPassword;
        }
        request.BlockSize = 4096;
        // The bodies of the whole chain are kept, so one bound holds for all of them together.
        request.BodyBytesBefore = response.Body.size();
        const std::size_t bodyLength = request.Body.size();
        if (withProgress) {
            request.BlockWritten = [this, bodyLength](std::size_t done) {
                const std::size_t blocks = (done + 4095) / 4096;
                const double v = std::round(100.0 * 4096.0 * static_cast<double>(blocks) / static_cast<double>(bodyLength));
                Progress(6, static_cast<int>(std::min(50.0, v)));
            };
            request.BodyRead = [this, &response](std::size_t received, std::size_t contentLength) {
                const std::size_t length = contentLength == 0 ? 1 : contentLength;
                const std::size_t body = response.Body.size() + received;
                Progress(6, static_cast<int>(std::round(50.0 * static_cast<double>(body) / static_cast<double>(length) + 50.0)));
            };
        }
        TInternetAnswer answer = session_->Perform(request);
        if (answer.ErrorCode != 0) return fail(answer.ErrorCode);
        if (withProgress) Progress(6, 50);

        // A status that is no number is a broken answer, not an exception out of the delivery.
        const std::string& code = answer.StatusCodeText;
        if (code.empty() || code.size() > 9 ||
            code.find_first_not_of("0123456789") != std::string::npos)
            return fail(kInetInvalidServerResponse);
        response.StatusCode = std::stoi(code);
        response.StatusText = answer.StatusText;
        response.RawHeaders = answer.RawHeaders;
        if (response.Body.empty()) response.Body = std::move(answer.Body);
        else response.Body += answer.Body;

        std::string next;
        const int status = response.StatusCode;
        if (status == 301 || status == 302 || status == 303) {
            if (!FindHeaderValue(answer.RawHeaders, "Location", next)) break;
        } else if (status == 200 && FindHeaderValue(answer.RawHeaders, "Refresh", next)) {
            if (const std::size_t at = FindNoCase(next, "url="); at != std::string::npos) next = Trim(next.substr(at + 4));
            response.StatusCode = 302;
        } else {
            break;
        }
        RequestPath = next;
        const TRequestPathParts to = SplitRequestPath(next);
        parts.Document = to.Document;
        parts.Query = to.Query;
        if (!to.Directory.empty()) parts.Directory = to.Directory;
        response.DocumentName = to.Document;
        RequestKind = THTTPRequestKind::rkGet;
        FormFields.clear();
        FileParts.clear();
    }
    if (withProgress) Progress(7, 0);
    ControlCharsToBlanks(response.Body);
    LastResponse.Assign(&response);
    return true;
}

}  // namespace reporting

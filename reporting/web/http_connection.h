// The HTTP connection the bug-tracker senders drive request by request, the
// answer record, the library's address convention (login and a trailing port
// in one text), URL and multipart encoding, and the error texts of failed
// internet calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reporting/web/internet.h"

namespace reporting {

// The answer to a request.
class THTTPResponse {
public:
    virtual ~THTTPResponse() = default;
    std::int32_t StatusCode = 0;
    std::string StatusText;
    std::string RawHeaders;    // CR LF separated, the status line first
    std::string Body;          // the bodies of one redirect chain, appended; control characters made blanks
    std::string DocumentName;  // last path segment of the last request, without query
    std::int32_t ErrorCode = 0;
    std::string ErrorText;

    // Copies every field; from no response it raises the assertion text.
    virtual void Assign(const THTTPResponse* other);
    virtual void Clear();
};

struct TProxyRecord {
    std::string HostName;
    std::uint16_t PortNumber = 0;
    std::string LoginUser;
    std::string LoginPassword;
};

enum class THTTPRequestKind : std::uint8_t { rkGet = 0, rkUrlEncodedPost = 1, rkMultipartPost = 2 };

struct TParsedUrl {
    std::string Scheme, User, Password, Host, Path;
    std::uint16_t Port = 0;
    bool Ok = true;  // false when the trailing port text is no number
};

// scheme://user:password@host/path/:port — the port at the very end, after the path.
TParsedUrl ParseUrl(std::string_view address);
void AddUrlLoginAndPort(std::string& address, std::string_view user, std::string_view password,
                        std::uint16_t port);
// Letters and digits stay; every other byte becomes %XX (upper-case hex).
std::string UrlEncode(std::string_view text);
// 27 dashes and three groups of four upper-case hex digits.
std::string NewBoundary();

struct TRequestPathParts {
    std::string Directory, Document, Query;
};
TRequestPathParts SplitRequestPath(std::string_view path);

// The server's last response text when there is one, else the table's text.
std::string WinInetErrorText(int code, std::string_view lastResponse = {});

bool IsExistingFile(const std::string& name);
std::string ReadFileBytes(const std::string& name);
std::uint64_t FileSizeOf(const std::string& name);
// The part after the last "/" (or "\").
std::string FileNamePart(std::string_view path);
// Lines "name=value" split at the first "=".
std::pair<std::string, std::string> SplitFieldLine(std::string_view line);

// Form fields first, then the file parts (a missing file: an empty part), then the closing delimiter.
// Every control character (below 32) of an answer's page becomes a blank.
void ControlCharsToBlanks(std::string& text);

std::string BuildMultipartBody(const std::vector<std::string>& fileParts, const std::vector<std::string>& formFields,
                               std::string_view boundary);

// One server connection: cookies kept between requests, redirects followed by
// hand (at most kMaxRedirects per request), the last answer kept for the form
// operations. Create it with CreateConnection<T>; it is open when created.
class THTTPConnectionBase {
public:
    static constexpr int kMaxRedirects = 10;

    explicit THTTPConnectionBase(const TWebTransport& transport = {});
    virtual ~THTTPConnectionBase();
    THTTPConnectionBase(const THTTPConnectionBase&) = delete;
    THTTPConnectionBase& operator=(const THTTPConnectionBase&) = delete;

    // Parses the addresses and opens; raises std::runtime_error when the internet
    // library cannot be used or the server cannot be reached.
    void Setup(const std::string& address, const std::string& proxyAddress);

    virtual bool Open();
    // Progress 8, releases the connection, progress 9; raises when it was not open.
    virtual bool Close();
    virtual void Progress(int stage, int value) = 0;

    void SetRequest(const std::string& page, THTTPRequestKind kind);
    bool SendRequest(THTTPResponse& response, bool withProgress);

    // Form fields of the next request, read from the last answer's page (html_form.cpp).
    void AddField(const std::string& name, const std::string& value);
    void AddInputField(const std::string& name);
    void AddTextAreaField(const std::string& name);
    void AddSelectField(const std::string& name);
    void AddSelectFieldIfSet(const std::string& name);
    void AddSelectFieldByLabel(const std::string& name, const std::string& label);
    // Every entry but the last four replaces the first field of its name.
    void AddExtraFields(const std::vector<std::string>& extraFields);
    // The counter after " - " up by one; false (and nothing added) at the limit.
    bool IncrementCounterField(const std::string& name);
    void AddSummaryField(const std::string& name, const std::string& version, const std::string& bugId,
                         const std::string& exceptionClass);
    void AddSearchField(const std::string& name, const std::string& version, const std::string& bugId,
                        const std::string& exceptionClass);
    bool ResponseMatches(const std::string& document, const std::string& must, const std::string& mustNot) const;

    std::string RootPath;
    THTTPResponse LastResponse;
    std::string ServerHost;
    std::uint16_t ServerPort = 0;
    std::string RequestPath;
    bool Secure = false;
    std::string LoginUser, LoginPassword;
    THTTPRequestKind RequestKind = THTTPRequestKind::rkGet;
    std::vector<std::string> FileParts;   // "field=path"
    std::vector<std::string> FormFields;  // "name=value"
    bool ViaProxy = false;
    TProxyRecord ProxyInfo;

protected:
    const TWebTransport& Transport() const { return transport_; }

private:
    TWebTransport transport_;
    std::unique_ptr<TInternetSession> session_;
    bool loaded_ = false;
};

// The connection the delivery uses: its progress goes to a sink.
class THTTPConnection : public THTTPConnectionBase {
public:
    using ProgressFn = std::function<void(int stage, int value)>;
    explicit THTTPConnection(ProgressFn progress = {}, const TWebTransport& transport = {})
        : THTTPConnectionBase(transport), progress_(std::move(progress)) {}
    void Progress(int stage, int value) override {
        if (progress_) progress_(stage, value);
    }

private:
    ProgressFn progress_;
};

// Constructs T with the arguments and opens it on the address (see Setup).
template <typename T, typename... Args>
std::unique_ptr<T> CreateConnection(const std::string& address, const std::string& proxyAddress, Args&&... args) {
    auto connection = std::make_unique<T>(std::forward<Args>(args)...);
    connection->Setup(address, proxyAddress);
    return connection;
}

}  // namespace reporting

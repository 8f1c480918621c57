// The HTTP connection layer: the address convention and encodings by the
// examples worked out by hand, and requests against the loopback HTTP peer,
// whose recorded requests Python's parsers read back.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "reporting/tests/web/web_peers.h"
#include "reporting/web/http_connection.h"
#include "reporting/web/internet.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace reporting;
using kvtest::PeerProcess;

TEST(WebAddress, ParseUrlTable) {
    struct Case {
        const char* Address;
        TParsedUrl Want;
    } cases[] = {
        {"http://ann:s3cret@bugs.example.test/tracker/:81", {"http", "ann", "s3cret", "bugs.example.test", "tracker/", 81, true}},
        {"  bugs.example.test ", {"", "", "", "bugs.example.test", "", 0, true}},
        // A port right after the host with a path behind it is no port: the host becomes the user.
        {"http://bugs.example.test:8080/tracker", {"http", "bugs.example.test", "", "8080", "tracker", 0, true}},
        // A name and "@" without ":" give the name as the password.
        {"https://ann@bugs.example.test/", {"https", "", "ann", "bugs.example.test", "", 0, true}},
        {"http://h.example.test/a/b/:443/", {"http", "", "", "h.example.test", "a/b/", 443, true}},
        {"http://h.example.test/:99999999999", {"", "", "", "", "", 0, false}},
        {"", {"", "", "", "", "", 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        const TParsedUrl got = ParseUrl(c.Address);
        EXPECT_EQ(got.Ok, c.Want.Ok);
        if (!c.Want.Ok) continue;
        EXPECT_EQ(got.Scheme, c.Want.Scheme);
        EXPECT_EQ(got.User, c.Want.User);
        EXPECT_EQ(got.Password, c.Want.Password);
        EXPECT_EQ(got.Host, c.Want.Host);
        EXPECT_EQ(got.Path, c.Want.Path);
        EXPECT_EQ(got.Port, c.Want.Port);
    }
}

TEST(WebAddress, LoginAndPortRoundTripAndEncodings) {
    std::string a = "http://bugs.example.test/tracker/";
    AddUrlLoginAndPort(a, "ann", "pw", 8080);
    EXPECT_EQ(a, "http://ann:pw@bugs.example.test/tracker/:8080");
    const TParsedUrl back = ParseUrl(a);
    EXPECT_EQ(back.User, "ann");
    EXPECT_EQ(back.Password, "pw");
    EXPECT_EQ(back.Host, "bugs.example.test");
    EXPECT_EQ(back.Path, "tracker/");
    EXPECT_EQ(back.Port, 8080);
    std::string same = "http://bugs.example.test/tracker/";
    AddUrlLoginAndPort(same, "", "", 0);
    EXPECT_EQ(same, "http://bugs.example.test/tracker/");
    std::string proxy = "";
    AddUrlLoginAndPort(proxy, "u", "p", 3128);   // an empty proxy host: the address starts with ":" only without login
    EXPECT_EQ(proxy, "u:p@:3128");

    EXPECT_EQ(UrlEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(UrlEncode("Az09-_.~\xE9"), "Az09%2D%5F%2E%7E%E9");

    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string b = NewBoundary();
        ASSERT_EQ(b.size(), 39u);
        EXPECT_EQ(b.substr(0, 27), std::string(27, '-'));
        EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF", 27), std::string::npos) << b;
        seen.insert(b);
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST(WebAddress, SplitRequestPathTable) {
    struct Case {
        const char *Path, *Directory, *Document, *Query;
    } cases[] = {
        {"tracker/login.php?x=1", "tracker/", "login.php", "?x=1"},
        {"my_view_page.php", "", "my_view_page.php", ""},
        {"/login.php", "/", "login.php", ""},
        {"http://other.example.test:81/bugs/view.php?id=7", "/bugs/", "view.php", "?id=7"},
        // A "/" inside the query belongs to a value, not to the directory.
        {"page.php?return=/a/b", "", "page.php", "?return=/a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const TRequestPathParts p = SplitRequestPath(c.Path);
        EXPECT_EQ(p.Directory, c.Directory);
        EXPECT_EQ(p.Document, c.Document);
        EXPECT_EQ(p.Query, c.Query);
    }
}

TEST(WebAddress, MultipartBodyLayoutByHand) {
    kvtest::TempDir dir;
    webtest::WriteAll(dir.File("log.txt"), std::string("a\0b", 3));
    const std::string body =
        BuildMultipartBody({"file=" + dir.File("log.txt"), "other=" + dir.File("missing.txt")}, {"title=Hi", "x="}, "B");
    EXPECT_EQ(body,
              "--B\r\nContent-Disposition: form-data; name=\"title\";\r\n\r\nHi\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"x\";\r\n\r\n\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"log.txt\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" + std::string("a\0b", 3) + "\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"other\"; filename=\"\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\n\r\n"
              "--B--\r\n");
}

TEST(WebErrors, TableCoversItsRangesOnly) {
    const std::pair<int, int> ranges[] = {{12001, 12033}, {12036, 12045}, {12052, 12052}, {12055, 12055},
                                          {12110, 12112}, {12130, 12138}, {12150, 12156}, {12160, 12171}};
    int rows = 0;
    for (int code = 12000; code <= 12200; ++code) {
        bool inRange = false;
        for (auto [lo, hi] : ranges) inRange |= code >= lo && code <= hi;
        EXPECT_EQ(!InternetErrorTableText(code).empty(), inRange) << code;
        rows += inRange;
    }
    EXPECT_EQ(rows, 76);
    EXPECT_EQ(InternetErrorTableText(12001), "No more handles could be generated at this time.");
    EXPECT_EQ(InternetErrorTableText(12002), "The request has timed out.");
    EXPECT_EQ(InternetErrorTableText(12005), "The URL is invalid.");
    EXPECT_EQ(InternetErrorTableText(12169), "SSL certificate is invalid.");
    EXPECT_EQ(InternetErrorTableText(12171), "The function failed due to a security check.");
    EXPECT_EQ(WinInetErrorText(12029, "530 Login incorrect."), "530 Login incorrect.");
    EXPECT_EQ(WinInetErrorText(12157), "");

    THTTPResponse r;
    try {
        r.Assign(nullptr);
        FAIL() << "no assertion";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a THTTPResponse class to a NIL value.");
    }
}

struct Recorder {
    std::vector<std::pair<int, int>> Calls;
    THTTPConnection::ProgressFn Fn() {
        return [this](int stage, int value) { Calls.emplace_back(stage, value); };
    }
};

TEST(HttpConnection, RedirectChainKeepsDirectoryCookiesAndBodies) {
    kvtest::TempDir dir;
    PeerProcess peer("web_peer.py", {"--spool", dir.Path()});
    ASSERT_NE(peer.Port(), 0) << peer.StartError();
    Recorder progress;
    const std::string address = "http://127.0.0.1/chain/:" + std::to_string(peer.Port());
    auto c = CreateConnection<THTTPConnection>(address, "", progress.Fn());
    EXPECT_EQ(c->RootPath, "chain/");
    EXPECT_EQ(c->ServerPort, peer.Port());
    EXPECT_FALSE(c->ViaProxy);
    c->SetRequest("login.php", THTTPRequestKind::rkUrlEncodedPost);
    c->FormFields = {"username=ann", "password=p w&x=;"};
    THTTPResponse r;
    ASSERT_TRUE(c->SendRequest(r, true)) << r.ErrorText;
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.StatusText, "OK");
    EXPECT_EQ(r.Body, "onetwothree end");   // appended, the TAB made a blank
    EXPECT_EQ(r.DocumentName, "done.php");
    EXPECT_EQ(c->LastResponse.Body, r.Body);
    EXPECT_EQ(c->RequestKind, THTTPRequestKind::rkGet);
    EXPECT_TRUE(c->FormFields.empty());
    // A GET with fields puts them in the query; the cookie of the login answer goes along.
    c->SetRequest("search.php?a=1", THTTPRequestKind::rkGet);
    c->FormFields = {"text=x y"};
    ASSERT_TRUE(c->SendRequest(r, false));
    c->Close();
    const auto files = webtest::RequestFiles(peer.Stop());
    ASSERT_EQ(files.size(), 4u);
    const auto login = webtest::ParseRequest(files[0], dir.Path());
    EXPECT_EQ(login.Line, "POST /chain/login.php HTTP/1.1");
    EXPECT_EQ(login.Header("User-Agent"), "TelvanLog");
    EXPECT_EQ(login.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.Header("Cookie"), "");
    const std::vector<std::pair<std::string, std::string>> fields = {{"username", "ann"}, {"password", "p w&x=;"}};
    EXPECT_EQ(login.Fields, fields);
    const auto second = webtest::ParseRequest(files[1], dir.Path());
    EXPECT_EQ(second.Line, "GET /chain/my_view_page.php HTTP/1.1");   // the directory kept
    EXPECT_EQ(second.Header("Cookie"), "sid=c00k1e");
    EXPECT_EQ(webtest::ParseRequest(files[2], dir.Path()).Line, "GET /final/done.php HTTP/1.1");
    const auto search = webtest::ParseRequest(files[3], dir.Path());
    EXPECT_EQ(search.Line, "GET /chain/search.php?a=1&text=x%20y HTTP/1.1");
    EXPECT_EQ(search.Header("Cookie"), "sid=c00k1e");

    ASSERT_GE(progress.Calls.size(), 4u);
    EXPECT_EQ(progress.Calls.front(), std::make_pair(0, 0));
    EXPECT_EQ(progress.Calls[1], std::make_pair(1, 0));
    EXPECT_EQ(progress.Calls[progress.Calls.size() - 2], std::make_pair(8, 0));
    EXPECT_EQ(progress.Calls.back(), std::make_pair(9, 0));
    EXPECT_NE(std::find(progress.Calls.begin(), progress.Calls.end(), std::make_pair(7, 0)), progress.Calls.end());
}

TEST(HttpConnection, BodyGoesOutInBlocks) {
    kvtest::TempDir dir;
    PeerProcess peer("web_peer.py", {"--spool", dir.Path()});
    ASSERT_NE(peer.Port(), 0) << peer.StartError();
    TInternetSession session("TelvanLog", "", {});
    for (std::size_t size : {std::size_t{8192}, std::size_t{0}, std::size_t{8193}}) {
        TInternetRequest request;
        request.Verb = "POST";
        request.Host = "127.0.0.1";
        request.Port = peer.Port();
        request.ObjectName = "/blocks";
        request.Body = std::string(size, 'z');
        std::vector<std::size_t> blocks;
        request.BlockWritten = [&](std::size_t done) { blocks.push_back(done); };
        const TInternetAnswer a = session.Perform(request);
        EXPECT_EQ(a.ErrorCode, 0);
        EXPECT_EQ(a.StatusCodeText, "200");
        std::vector<std::size_t> want;
        for (std::size_t done = 4096; done < size + 4096; done += 4096) want.push_back(std::min(done, size));
        EXPECT_EQ(blocks, want) << size;
    }
    const auto files = webtest::RequestFiles(peer.Stop());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(webtest::ParseRequest(files[0], dir.Path()).BodyLength, 8192u);
    EXPECT_EQ(webtest::ParseRequest(files[2], dir.Path()).BodyLength, 8193u);
}

TEST(HttpConnection, UnreachableServerFailsTheCreation) {
    // A port nobody listens on: bound here and kept without listening while the test runs, so that no
    // server of a test running beside can take it in the meantime.
    const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(bound, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{bound};
    try {
        CreateConnection<THTTPConnection>("http://127.0.0.1/:" + std::to_string(port), "");
        FAIL() << "created";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create an HTTP connection with the host: 127.0.0.1");
    }
    TWebTransport missing;
    missing.LibraryMissing = true;
    EXPECT_THROW(CreateConnection<THTTPConnection>("http://127.0.0.1/", "", nullptr, missing), std::runtime_error);
}

// libcurl is loaded by the first session, not with the program (checked in a fresh process of this test).
TEST(HttpConnection, TheInternetLibraryIsLoadedByTheFirstSession) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = dlopen(KV_CURL_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            const bool started = LoadInternetLibrary(TWebTransport{});
            const bool after = dlopen(KV_CURL_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            std::fprintf(stderr, "before %d started %d after %d\n", before, started, after);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "before 0 started 1 after 1");
}

// Broken and hostile answers end the request with a failure code and its text; nothing is raised. The code
// names what ended it: a silent peer keeps the connection up for 30 s, so its time-out code shows that the
// stall bound ended the request, not the peer.
TEST(HttpConnection, BrokenAnswersEndInErrorCodes) {
    struct Case {
        const char* Mode;
        const char* Page;
        std::size_t BodyBytes;   // big enough to be cut off where the peer stops reading
        std::set<int> Codes;
    } cases[] = {
        {"sink", "loop.php", 10, {kInetRedirectFailed}},
        // Every answer of the chain is below the bound of 1 MiB, two of them together are not: the
        // bodies kept for the request stop at the bound instead of growing to the redirect limit.
        {"sink", "fat-loop.php?600000", 10, {kInetInvalidServerResponse}},
        {"bad-status", "x", 10, {kInetInvalidServerResponse}},
        {"endless-header", "x", 10, {kInetInvalidServerResponse}},
        {"huge-length", "x", 10, {kInetInvalidServerResponse}},
        {"silent", "x", 8 << 20, {kInetTimeout}},
        {"close-mid", "x", 8 << 20, {kInetConnectionAborted, kInetConnectionReset}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        kvtest::TempDir dir;
        PeerProcess peer("web_peer.py", {"--spool", dir.Path(), "--mode", c.Mode});
        ASSERT_NE(peer.Port(), 0) << peer.StartError();
        TWebTransport t;
        t.StallTimeoutMs = 1000;
        t.MaxBodyBytes = 1 << 20;
        auto conn = CreateConnection<THTTPConnection>("http://ann:topsecret@127.0.0.1/:" + std::to_string(peer.Port()),
                                                      "", nullptr, t);
        conn->SetRequest(c.Page, THTTPRequestKind::rkMultipartPost);
        conn->FormFields = {"big=" + std::string(c.BodyBytes, 'q')};
        THTTPResponse r;
        EXPECT_FALSE(conn->SendRequest(r, true));
        EXPECT_TRUE(c.Codes.count(r.ErrorCode)) << r.ErrorCode;
        EXPECT_EQ(r.ErrorText, InternetErrorTableText(r.ErrorCode));
        EXPECT_EQ(r.ErrorText.find("topsecret"), std::string::npos);
        EXPECT_LE(r.Body.size(), t.MaxBodyBytes);
    }
}

}  // namespace

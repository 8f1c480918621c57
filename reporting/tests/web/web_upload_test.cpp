// Plain uploads against loopback peers: the HTTP sink (its recorded requests
// read back by Python's email parser), stunnel in front of it with a throwaway
// certificate, tinyproxy with a login, and pyftpdlib.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "reporting/tests/web/web_peers.h"
#include "reporting/web/web_upload.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace reporting;
using kvtest::PeerProcess;

// The step 7 is odd, so every run of 256 positions holds each byte value once: 0, 7, 14 and so on,
// with NUL, CR, LF and quotes among them. A transfer that converts or cuts text therefore changes
// the content. The 3000 bytes also need more than one progress block of 1024.
std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += static_cast<char>((i * 7) & 0xFF);
    return s;
}

struct ProgressLog {
    std::vector<std::tuple<int, std::uint64_t, std::uint64_t>> Calls;
    TUploadProgress Fn() {
        // The callback holds a pointer to this log, so the log must outlive the upload that calls
        // it.
        return [this](std::uint8_t stage, std::uint64_t total, std::uint64_t done) {
            Calls.emplace_back(stage, total, done);
        };
    }
};

// Every upload leaves the proxy settings as it found them.
class WebUpload : public ::testing::Test {
protected:
    // The proxy is set through free functions and outlives a test. gtest runs TearDown even after
    // a failed ASSERT has left the test body, so the next upload never inherits a proxy that is
    // already gone.
    void TearDown() override { ClearUploadProxy(); }
    kvtest::TempDir dir;
};

TEST_F(WebUpload, BodyLayoutByHand) {
    webtest::WriteAll(dir.File("b.zip"), "ZIP");
    // "gone.zip" is never written. It yields no part but still uses up index 0, so the second file
    // is numbered 1 and takes the second name, "Report.zip", not its name on disk.
    const std::string body = BuildUploadBody("X", {dir.File("gone.zip"), dir.File("b.zip")}, {"a.zip", "Report.zip"},
                                             {"App=Kelvarin"});
    // The expected body is spelled out byte by byte: fields come before files, each part opens
    // with "--X", and the closing line carries two more dashes.
    EXPECT_EQ(body,
              "--X\r\nContent-Disposition: form-data; name=\"App\";\r\n\r\nKelvarin\r\n"
              "--X\r\nContent-Disposition: form-data; name=\"vn_upload_file_1\"; filename=\"Report.zip\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\nZIP\r\n"
              "--X--\r\n");
    // With no field and no readable file, the closing boundary line is all that remains.
    EXPECT_EQ(BuildUploadBody("X", {dir.File("gone.zip")}, {"a.zip"}, {}), "--X--\r\n");
    // An empty host means no proxy, whatever port comes with it.
    SetUploadProxy("", 8080);
    EXPECT_EQ(UploadProxy(), "");
    SetUploadProxy("proxy.example.test", 3128);
    EXPECT_EQ(UploadProxy(), "proxy.example.test:3128");
}

TEST_F(WebUpload, HttpDeliversFieldsAndFilesByteExact) {
    PeerProcess peer("web_peer.py", {"--spool", dir.Path()});
    // Port 0 means the peer did not start; StartError then tells why.
    ASSERT_NE(peer.Port(), 0) << peer.StartError();
    webtest::WriteAll(dir.File("report.zip"), AllBytes());
    ProgressLog progress;
    // The old text must be gone after a successful upload, which the check for an empty error
    // below proves.
    std::string error = "stale";
    // The password holds a colon on purpose: Basic authentication splits the login at the first
    // colon, so "ann:s3cret:pw" must come back whole. In the same way "Note=a;b=c" must split at
    // its first equals sign only.
    const int rc = UploadByHttp("127.0.0.1", "upload/here.php", "ann", "s3cret:pw", peer.Port(), false,
                                {dir.File("missing.zip"), dir.File("report.zip")}, {"first.zip", "BugReport.zip"},
                                {"Name=Ann Lee", "Note=a;b=c"}, progress.Fn(), error);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(error, "");
    // The peer is stopped first; the lines it printed lead to the recorded request files.
    const auto files = webtest::RequestFiles(peer.Stop());
    ASSERT_EQ(files.size(), 1u);
    const auto req = webtest::ParseRequest(files[0], dir.Path());
    EXPECT_EQ(req.Line, "POST /upload/here.php HTTP/1.1");
    EXPECT_EQ(req.Auth, "ann:s3cret:pw");
    EXPECT_EQ(req.Header("User-Agent"), "TelvanLog");
    EXPECT_EQ(req.Defects, 0);
    ASSERT_EQ(req.Parts.size(), 3u);
    EXPECT_EQ(req.Parts[0].Name, "Name");
    EXPECT_EQ(req.Parts[0].Bytes, "Ann Lee");
    EXPECT_EQ(req.Parts[1].Name, "Note");
    EXPECT_EQ(req.Parts[1].Bytes, "a;b=c");
    EXPECT_EQ(req.Parts[2].Name, "vn_upload_file_1");   // the missing file keeps its number
    EXPECT_EQ(req.Parts[2].FileName, "BugReport.zip");
    EXPECT_EQ(req.Parts[2].ContentType, "application/octet-stream");
    EXPECT_EQ(req.Parts[2].Bytes, AllBytes());
    // The semicolon after each disposition line is part of the layout.
    const std::string raw = webtest::ReadAll(files[0]);
    EXPECT_NE(raw.find("form-data; name=\"Name\";\r\n\r\nAnn Lee\r\n"), std::string::npos);
    EXPECT_NE(raw.find("filename=\"BugReport.zip\";\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);

    // Stage 0, stage 1, then one stage 2 per block of 1024 up to the total.
    ASSERT_GE(progress.Calls.size(), 3u);
    // The total is the length of the whole body as the server received it, with boundaries and
    // part headers, not just the 3000 bytes of the file.
    const std::uint64_t total = req.BodyLength;
    EXPECT_EQ(progress.Calls[0], std::make_tuple(0, total, std::uint64_t{0}));
    EXPECT_EQ(progress.Calls[1], std::make_tuple(1, total, std::uint64_t{0}));
    // The two calls before the data are taken off, and the division rounds up: a body of 3500
    // bytes would give (3500 + 1023) / 1024 = 4 calls, the last for a partial block.
    EXPECT_EQ(progress.Calls.size() - 2, (total + 1023) / 1024);
    EXPECT_EQ(progress.Calls.back(), std::make_tuple(2, total, total));
    // The first data call reports a full block, because the body is larger than the 3000-byte file
    // in it.
    EXPECT_EQ(std::get<2>(progress.Calls[2]), 1024u);
}

TEST_F(WebUpload, StatusAndConnectionErrors) {
    PeerProcess peer("web_peer.py", {"--spool", dir.Path(), "--auth", "ann:right-pw"});
    ASSERT_NE(peer.Port(), 0) << peer.StartError();
    std::string error;
    // No redirect is followed: the status is the result.
    EXPECT_EQ(UploadByHttp("127.0.0.1", "status/302", "", "", peer.Port(), false, {}, {}, {}, nullptr, error), 302);
    // The error text is the reason phrase of the server's status line.
    EXPECT_EQ(error, "Reason 302");
    EXPECT_EQ(UploadByHttp("127.0.0.1", "status/503", "", "", peer.Port(), false, {}, {}, {}, nullptr, error), 503);
    EXPECT_EQ(error, "Reason 503");
    // The login is checked on this path: the wrong password gives the status 401 as the result,
    // the right one below gives 0.
    EXPECT_EQ(UploadByHttp("127.0.0.1", "auth", "ann", "wrong-pw", peer.Port(), false, {}, {}, {}, nullptr, error), 401);
    EXPECT_EQ(error, "Unauthorized");
    EXPECT_EQ(UploadByHttp("127.0.0.1", "auth", "ann", "right-pw", peer.Port(), false, {}, {}, {}, nullptr, error), 0);
    // The port is kept before the peer stops. Nobody listens on it afterwards, so the next upload
    // fails while connecting and gets a connection code instead of an HTTP status.
    const std::uint16_t port = peer.Port();
    peer.Stop();
    EXPECT_EQ(UploadByHttp("127.0.0.1", "x", "ann", "wrong-pw", port, false, {}, {}, {}, nullptr, error),
              kInetCannotConnect);
    EXPECT_EQ(error, "The attempt to connect to the server failed.");
    TWebTransport missing;
    // This switch stands in for a machine without the transfer library. Both upload functions then
    // answer -1, but FTP looks at its file list first and still succeeds with an empty one.
    missing.LibraryMissing = true;
    EXPECT_EQ(UploadByHttp("127.0.0.1", "x", "", "", port, false, {}, {}, {}, nullptr, error, missing), -1);
    EXPECT_EQ(UploadByFtp("127.0.0.1", "", "", "", port, {}, {}, nullptr, error, missing), 0);   // nothing to send
    EXPECT_EQ(UploadByFtp("127.0.0.1", "", "", "", port, {"a"}, {"a"}, nullptr, error, missing), -1);
}

// Hostile answers end the upload with the code of what ended it: the peers keep their connections up for
// 30 s, so a silent one's time-out code shows that the stall bound ended the upload, not the peer.
TEST_F(WebUpload, HostileAnswersEndInTheirErrorCodes) {
    // 8 << 20 is 8,388,608 bytes, at least 8192 blocks of 1024, which makes a long send that a
    // peer can break off.
    webtest::WriteAll(dir.File("big.zip"), std::string(8 << 20, 'r'));
    struct Case {
        const char* Mode;
        // A set, because a connection closed in the middle of a send can show up as aborted or as
        // reset, depending on when the close is noticed.
        std::set<int> Codes;
    } cases[] = {
        {"endless-header", {kInetInvalidServerResponse}},
        {"huge-length", {kInetInvalidServerResponse}},
        {"silent", {kInetTimeout}},
        {"close-mid", {kInetConnectionAborted, kInetConnectionReset}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        // Each mode gets its own spool and its own peer, so nothing is left over from the case
        // before.
        kvtest::TempDir spool;
        PeerProcess peer("web_peer.py", {"--spool", spool.Path(), "--mode", c.Mode});
        ASSERT_NE(peer.Port(), 0) << peer.StartError();
        TWebTransport t;
        // One second is far below the 30 s for which the peers hold on.
        t.StallTimeoutMs = 1000;
        std::string error;
        const int rc = UploadByHttp("127.0.0.1", "x", "ann", "hidden-pw", peer.Port(), false, {dir.File("big.zip")},
                                    {"big.zip"}, {}, nullptr, error, t);
        EXPECT_TRUE(c.Codes.count(rc)) << rc;
        // For these failures the text comes from the error table, not from the server, and it must
        // not carry the password either.
        EXPECT_EQ(error, InternetErrorTableText(rc));
        EXPECT_EQ(error.find("hidden-pw"), std::string::npos);
    }
}

TEST_F(WebUpload, HttpsVerifiesTheCertificate) {
    PeerProcess sink("web_peer.py", {"--spool", dir.Path()});
    ASSERT_NE(sink.Port(), 0) << sink.StartError();
    // Two directories give two separate certificates. Both TLS peers forward to the same sink, so
    // a request that slipped through either one would be recorded there.
    kvtest::TempDir certA, certB;
    PeerProcess trusted("tls_peer.py", {"--connect", std::to_string(sink.Port()), "--dir", certA.Path()});
    ASSERT_NE(trusted.Port(), 0) << trusted.StartError();
    PeerProcess stranger("tls_peer.py", {"--connect", std::to_string(sink.Port()), "--dir", certB.Path()});
    ASSERT_NE(stranger.Port(), 0) << stranger.StartError();
    webtest::WriteAll(dir.File("r.zip"), AllBytes());
    TWebTransport t;
    // Only the first peer's certificate is trusted for all three uploads.
    t.CaFile = certA.File("cert.pem");
    std::string error;
    EXPECT_EQ(UploadByHttp("127.0.0.1", "secure/in", "ann", "tls-pw", trusted.Port(), true, {dir.File("r.zip")},
                           {"r.zip"}, {}, nullptr, error, t), 0) << error;
    // Another certificate, not trusted: the certificate error, and nothing reaches the server.
    EXPECT_EQ(UploadByHttp("127.0.0.1", "secure/in", "ann", "tls-pw", stranger.Port(), true, {dir.File("r.zip")},
                           {"r.zip"}, {}, nullptr, error, t), kInetInvalidCertificate);
    EXPECT_EQ(error, "SSL certificate is invalid.");
    // The trusted certificate names 127.0.0.1 and localhost only.
    EXPECT_EQ(UploadByHttp("127.0.0.2", "secure/in", "", "", trusted.Port(), true, {}, {}, {}, nullptr, error, t),
              kInetInvalidCertificate);
    const auto files = webtest::RequestFiles(sink.Stop());
    // Of the three uploads only the first may arrive. A second file here would mean that data was
    // sent before the certificate or the host name had been checked.
    ASSERT_EQ(files.size(), 1u);
    const auto req = webtest::ParseRequest(files[0], dir.Path());
    EXPECT_EQ(req.Line, "POST /secure/in HTTP/1.1");
    EXPECT_EQ(req.Auth, "ann:tls-pw");
    ASSERT_EQ(req.Parts.size(), 1u);
    EXPECT_EQ(req.Parts[0].Bytes, AllBytes());
}

TEST_F(WebUpload, ThroughAProxyWithLogin) {
    PeerProcess sink("web_peer.py", {"--spool", dir.Path()});
    ASSERT_NE(sink.Port(), 0) << sink.StartError();
    kvtest::TempDir certs;
    PeerProcess tls("tls_peer.py", {"--connect", std::to_string(sink.Port()), "--dir", certs.Path()});
    ASSERT_NE(tls.Port(), 0) << tls.StartError();
    PeerProcess proxy("proxy_peer.py", {"--auth", "puser:proxy-pw"});
    ASSERT_NE(proxy.Port(), 0) << proxy.StartError();
    webtest::WriteAll(dir.File("r.zip"), AllBytes());
    TWebTransport t;
    t.CaFile = certs.File("cert.pem");
    std::string error;
    // The proxy's address and its login are set by separate calls, so the login can change between
    // uploads while the address stays.
    SetUploadProxy("127.0.0.1", proxy.Port());
    // No login: the proxy's answer to the tunnel request is the result.
    EXPECT_EQ(UploadByHttp("127.0.0.1", "secure", "", "", tls.Port(), true, {}, {}, {}, nullptr, error, t), 407);
    EXPECT_EQ(error, "Proxy Authentication Required");
    // A wrong login: this proxy answers 401 to it.
    SetUploadProxyLogin("puser", "wrong-proxy-pw");
    EXPECT_EQ(UploadByHttp("127.0.0.1", "secure", "", "", tls.Port(), true, {}, {}, {}, nullptr, error, t), 401);
    EXPECT_EQ(error.find("wrong-proxy-pw"), std::string::npos);
    // With the right login both ways through the proxy must work: the plain upload goes as a POST
    // with the full URL, the secure one through a CONNECT tunnel, as the log lines below confirm.
    SetUploadProxyLogin("puser", "proxy-pw");
    EXPECT_EQ(UploadByHttp("127.0.0.1", "plain", "", "", sink.Port(), false, {dir.File("r.zip")}, {"r.zip"}, {},
                           nullptr, error, t), 0) << error;
    EXPECT_EQ(UploadByHttp("127.0.0.1", "secure", "", "", tls.Port(), true, {dir.File("r.zip")}, {"r.zip"}, {},
                           nullptr, error, t), 0) << error;
    const auto log = proxy.Stop();
    // The log holds many lines, so each flag is collected over all of them and checked once at the
    // end.
    bool sawConnect = false, sawPlain = false;
    for (const auto& line : log) {
        sawConnect |= line.find("CONNECT 127.0.0.1:" + std::to_string(tls.Port())) != std::string::npos;
        sawPlain |= line.find("Request (file descriptor") != std::string::npos &&
                    line.find("POST http://127.0.0.1:" + std::to_string(sink.Port()) + "/plain") != std::string::npos;
        // This also catches the wrong login, since "wrong-proxy-pw" contains "proxy-pw".
        EXPECT_EQ(line.find("proxy-pw"), std::string::npos) << line;
    }
    EXPECT_TRUE(sawConnect) << ::testing::PrintToString(log);
    EXPECT_TRUE(sawPlain);
    const auto files = webtest::RequestFiles(sink.Stop());
    ASSERT_EQ(files.size(), 2u);   // only the two with the right login got through
    for (const auto& f : files) {
        const auto req = webtest::ParseRequest(f, dir.Path());
        ASSERT_EQ(req.Parts.size(), 1u);
        EXPECT_EQ(req.Parts[0].Bytes, AllBytes());
        EXPECT_EQ(req.Header("Proxy-Authorization"), "");   // the proxy login stays with the proxy
    }
}

TEST_F(WebUpload, FtpStoresFilesByteExact) {
    kvtest::TempDir root;
    std::filesystem::create_directories(root.File("incoming"));
    PeerProcess ftp("ftp_peer.py", {"--user", "fuser", "--password", "ftp-pw", "--root", root.Path()});
    ASSERT_NE(ftp.Port(), 0) << ftp.StartError();
    // 5000 + 3000 = 8000 bytes, so this file takes several blocks.
    const std::string big = std::string(5000, 'x') + AllBytes();
    webtest::WriteAll(dir.File("one.zip"), big);
    // Mixed line ends show whether the transfer is binary: a text-mode transfer could change one
    // of them. The content is 8 + 7 = 15 bytes long.
    webtest::WriteAll(dir.File("two.txt"), "line 1\r\nline 2\n");
    ProgressLog progress;
    std::string error;
    // Here the remote names come before the local files, the reverse of UploadByHttp. The stored
    // name is what follows the last backslash, "Report 1.zip", and the missing middle file is
    // skipped without failing the upload.
    EXPECT_EQ(UploadByFtp("127.0.0.1", "incoming", "fuser", "ftp-pw", ftp.Port(),
                          {"c:\\reports\\Report 1.zip", "gone.zip", "notes.txt"},
                          {dir.File("one.zip"), dir.File("gone.zip"), dir.File("two.txt")}, progress.Fn(), error), 0)
        << error;
    EXPECT_EQ(webtest::ReadAll(root.File("incoming/Report 1.zip")), big);
    EXPECT_EQ(webtest::ReadAll(root.File("incoming/notes.txt")), "line 1\r\nline 2\n");
    // 8000 + 15 = 8015; the missing file adds nothing.
    const std::uint64_t total = big.size() + 15;
    ASSERT_GE(progress.Calls.size(), 3u);
    EXPECT_EQ(progress.Calls[0], std::make_tuple(0, total, std::uint64_t{0}));
    EXPECT_EQ(progress.Calls[1], std::make_tuple(1, total, std::uint64_t{0}));
    // Blocks are counted per file and never span two: 8000 bytes take 8 and the 15 bytes take one
    // more, so 9. Counting over the joined 8015 bytes would give only 8.
    EXPECT_EQ(progress.Calls.size() - 2, (big.size() + 1023) / 1024 + 1);

    EXPECT_EQ(UploadByFtp("127.0.0.1", "incoming", "fuser", "bad-ftp-pw", ftp.Port(), {"x.zip"},
                          {dir.File("one.zip")}, nullptr, error), kInetIncorrectPassword);
    EXPECT_NE(error.rfind("530", 0), std::string::npos) << error;   // the server's own answer
    EXPECT_EQ(error.find("bad-ftp-pw"), std::string::npos);
    const auto lines = ftp.Stop();
    // One connection served both files of the first upload; the refused login made the second.
    EXPECT_EQ(webtest::LineValue(lines, "CONNECTIONS"), "2");
}

TEST_F(WebUpload, FtpWithNothingToSendOpensNoConnection) {
    kvtest::TempDir root;
    PeerProcess ftp("ftp_peer.py", {"--user", "fuser", "--password", "ftp-pw", "--root", root.Path()});
    ASSERT_NE(ftp.Port(), 0) << ftp.StartError();
    std::string error = "stale";
    // Success without any work: the stale error is cleared, and the peer's count of 0 shows that
    // the function returned before connecting.
    EXPECT_EQ(UploadByFtp("127.0.0.1", "", "fuser", "ftp-pw", ftp.Port(), {}, {}, nullptr, error), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(webtest::LineValue(ftp.Stop(), "CONNECTIONS"), "0");
}

}  // namespace

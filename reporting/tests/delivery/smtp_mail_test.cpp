// Report mail by SMTP: the message text by hand, and sessions with aiosmtpd and
// raw peers on the loopback interface; received mails are read back by
// Python's email package (tools/oracles/mail_parse.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "reporting/delivery/smtp_mail.h"
#include "reporting/tests/delivery/peer_process.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/util/codecs.h"

namespace {

using namespace reporting;
using kvtest::PeerProcess;

// Checks SendSmtpMail and the text builders beneath it. The builders are compared with literal
// texts; the sessions run against peer processes that spool what they receive. A session test
// starts its peers first, because their ports go into the request or the environment, then sends,
// and reads the peers' output lines when it stops them. The fixture supplies short time limits, a
// fixed date and sender name, and a list that collects warnings. Files are read and written in
// binary, so line ends and attachment bytes are compared exactly.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the content is flushed and the
// file closed before a sender or peer opens it.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(SmtpMessage, SenderHeaderAndEnvelope) {
    // SenderHeaderValue and EnvelopeSender work in opposite directions: one wraps the address with
    // a quoted name, the other takes the bare address out again.
    EXPECT_EQ(SenderHeaderValue("bugs@example.test", "Ann Lee"), "\"Ann Lee\" <bugs@example.test>");
    EXPECT_EQ(EnvelopeSender("\"Ann Lee\" <bugs@example.test>"), "bugs@example.test");
    // A sender that already has a name and angle brackets is kept, and the separate display name
    // "x" is ignored.
    EXPECT_EQ(SenderHeaderValue("\"Desk\" <desk@example.test>", "x"), "\"Desk\" <desk@example.test>");
    // A CR LF pair becomes one space, and so does a tab. A line break left in the value would end
    // the From header and start a new header line.
    EXPECT_EQ(SenderHeaderValue("a@b\r\n.test", "N\tM"), "\"N M\" <a@b .test>");
    EXPECT_EQ(EnvelopeSender("plain@example.test"), "plain@example.test");
}

TEST(SmtpMessage, LayoutStuffingAndTheBase64LineEdge) {
    kvtest::TempDir dir;
    // 120 bytes give exactly 160 Base64 characters: two full lines.
    WriteFile(dir.File("a.bin"), std::string(120, '\xAB'));
    // The mixed case shows that the extension is matched without regard to case, while the file
    // name in the headers keeps its spelling.
    WriteFile(dir.File("b.Png"), "png");
    // The missing file and the blank names produce no part. The body's bare LF becomes CR LF, but
    // its leading dots stay single: doubling them is left to BuildSmtpMessageText.
    const std::string mime =
        BuildMimeText(".\n.starts\r\nend", {dir.File("a.bin"), dir.File("missing"), "  "}, {dir.File("b.Png"), ""},
                      nullptr);
    const std::string b64 = tracing::Base64EncodeBuffer(std::string(120, '\xAB').data(), 120);
    ASSERT_EQ(b64.size(), 160u);
    const std::string B = "=_isftdldxfwlnslolkvagdzgtwz";
    // A full line of 80 characters gets its own line end even when it is the last one. So three
    // line ends stand between the second line of a.bin and the boundary, against two after the
    // text "end". The short "cG5n" has only the one that belongs to the closing boundary.
    const std::string expected =
        "This is a multi-part message in MIME format\r\n\r\n--" + B +
        "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n.\r\n.starts\r\nend\r\n"
        "\r\n--" + B + "\r\nContent-Type: application/octet-stream;\r\n        name=\"a.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n        filename=\"a.bin\"\r\n\r\n" +
        b64.substr(0, 80) + "\r\n" + b64.substr(80) + "\r\n\r\n"
        "\r\n--" + B + "\r\nContent-Type: image/png;\r\n        name=\"b.Png\"\r\n"
        "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n        filename=\"b.Png\"\r\n\r\n"
        "cG5n\r\n--" + B + "--\r\n";
    EXPECT_EQ(mime, expected);

    // The line break in the subject must come out as one space, and the recipient and message id
    // go in bare and gain their angle brackets here.
    const std::string text = BuildSmtpMessageText("Tue, 5 Mar 2013 14:02:09 +0300", "\"A\" <a@x.test>", "Sub\r\nject",
                                                  "b@x.test", "42@telvanlog.invalid", mime);
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4),
              "Date: Tue, 5 Mar 2013 14:02:09 +0300\r\nFrom: \"A\" <a@x.test>\r\nSubject: Sub ject\r\n"
              "To: <b@x.test>\r\nContent-Type: multipart/mixed; boundary=\"" + B + "\";\r\nMIME-Version: 1.0\r\n"
              "Message-ID: <42@telvanlog.invalid>\r\n\r\n");
    // Dot stuffing: a line that begins with a dot gets a second one, so "." becomes ".." and
    // cannot be taken for the end of the mail.
    EXPECT_NE(text.find("\r\n..\r\n..starts\r\nend\r\n"), std::string::npos);
    // The text stops at the final dot. SMTP ends the data with CR LF, dot, CR LF, so the last line
    // break has to be added when the text is sent.
    EXPECT_EQ(text.substr(text.size() - 3), "\r\n.");
}

// A progress window that records what it is told.
struct RecordingProgress : TSendProgressSink {
    // One string for each recorded call, in call order, so tests can compare sequences as well as
    // counts.
    std::vector<std::string> events;
    bool HasWindow() const override { return true; }
    void SetCount(int n) override { events.push_back("count " + std::to_string(n)); }
    void SetCurrent(int n) override { events.push_back("current " + std::to_string(n)); }
    void ShowStatus(const std::string& t) override { events.push_back("status " + t); }
    void SetPosition(int p) override {
        // Equal positions in a row are recorded once, because many sent pieces can fall on the
        // same percentage. The test that counts exactly two "position 100" events relies on this.
        // An event in between starts a new entry.
        if (events.empty() || events.back() != "position " + std::to_string(p))
            events.push_back("position " + std::to_string(p));
    }
    // Pumping leaves no event, so the expected sequences do not depend on how often a sender
    // pumps.
    void Pump() override {}
    void CloseInlineWindow() override { events.push_back("close inline"); }
    void Close() override { events.push_back("close"); }
};

// Shared setup of the session tests. The warning callback captures the fixture itself, which works
// because the environment is a member and does not outlive it.
struct SmtpFixture : ::testing::Test {
    kvtest::TempDir dir;
    std::vector<std::string> warnings;
    TMailEnvironment env;
    void SetUp() override {
        // Failing sessions wait for these limits, so they are kept short; the silent-server case
        // runs into them.
        env.SessionTimeoutMs = 1000;
        env.LookupTimeoutMs = 600;
        env.Timings.SilenceMs = 40;
        env.Dns.FallbackServer = "";
        // Names a file that is not created here, so the machine's own resolver settings stay out
        // of the tests. The direct-mode tests write their own file and change this path.
        env.Dns.ResolvConfFile = dir.File("no-resolv.conf");
        env.Dns.Timings.SilenceMs = 30;
        // The date is fixed because the Date header is compared as a literal.
        env.DateText = [] { return std::string("Tue, 5 Mar 2013 14:02:09 +0300"); };
        env.SenderDisplayName = [] { return std::string("Report Desk"); };
        env.Warning = [this](int code, const std::string& m) {
            EXPECT_EQ(code, kWarningEmailSmtp);
            warnings.push_back(m);
        };
    }
    // Makes the folder and returns its path. It is called inside the peers' argument lists, so the
    // folder exists before the process starts.
    std::string Spool(const std::string& name) {
        const std::string path = dir.File(name);
        std::filesystem::create_directories(path);
        return path;
    }
};

struct ParsedMail {
    // A multimap, so a header that occurs twice is not silently reduced to one.
    std::multimap<std::string, std::string> headers;
    std::string multipart;
    struct Part {
        std::string type, filename, encoding, content;
    };
    std::vector<Part> parts;
    // Stays at -1 unless the parser prints a DEFECTS line, so output that breaks off early cannot
    // pass for a mail with 0 defects.
    int defects = -1;
};

// Runs the Python parser on one spooled mail and turns its tab-separated output into a ParsedMail.
// Part contents do not come through the output: the parser writes them to files under outDir and
// prints their paths.
ParsedMail ParseMail(const std::string& file, const std::string& outDir) {
    ParsedMail mail;
    auto r = kvtest::RunOracle("mail_parse.py", {file, outDir});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
        // A header with an empty value ends in a tab, and getline yields no field after it. The
        // record then has two fields, not three, and reading f[2] unchecked would run past the
        // end.
        if (f[0] == "HEADER") mail.headers.emplace(f[1], f.size() > 2 ? f[2] : "");
        if (f[0] == "MULTIPART") mail.multipart = f[1] + " " + f[2];
        // Fields 2 to 5 fill type, filename, encoding and content in the order of the members of
        // Part; the last is a path, and the file behind it is read at once.
        if (f[0] == "PART") mail.parts.push_back({f[2], f[3], f[4], ReadFile(f[5])});
        if (f[0] == "DEFECTS") mail.defects = std::stoi(f[1]);
    }
    return mail;
}

// Selects the peer output lines of one kind and strips the kind. The space is part of the match,
// so a longer word that begins with the same letters is not taken.
std::vector<std::string> Lines(const std::vector<std::string>& all, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& l : all)
        if (l.rfind(kind + " ", 0) == 0) out.push_back(l.substr(kind.size() + 1));
    return out;
}

#define REQUIRE_AIOSMTPD() KV_REQUIRE_PYTHON_MODULE("aiosmtpd")

TEST_F(SmtpFixture, RelayWithLoginDeliversEveryByteToTwoRecipients) {
    REQUIRE_AIOSMTPD();
    PeerProcess relay("smtp_peer.py", {"--auth", "reporter:s3cret-Pw", "--spool", Spool("relay")});
    ASSERT_NE(relay.Port(), 0) << relay.StartError();
    std::string binary(70000, '\0');
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : binary) c = static_cast<char>(random());
    WriteFile(dir.File("BugReport.zip"), binary);
    // The signature's length is given explicitly. The file has 8 + 999 = 1,007 bytes, which leaves
    // 2 over after groups of three, while the 70,000 bytes of the zip leave 1; so both forms of
    // Base64 padding occur.
    WriteFile(dir.File("Screen.PNG"), std::string("\x89PNG\r\n\x1A\n", 8) + binary.substr(0, 999));
    WriteFile(dir.File("notes.txt"), ".\r\n.line\r\n");
    RecordingProgress progress;
    env.Progress = &progress;
    TSmtpMailRequest q;
    q.Sender = "bugs@example.test";
    q.ServerHost = "127.0.0.1";
    q.Port = relay.Port();
    q.User = "reporter";
    q.Password = "s3cret-Pw";
    // Both separators appear, and the comma at the end must not create a third, empty recipient.
    q.Recipients = "first@example.test; second@example.test,";
    // The variable is not defined and expands to nothing, which leaves "Bug in Tarvel".
    q.Subject = "Bug in %KV_NO_SUCH_VARIABLE%Tarvel";
    // Mixes a bare LF, a bare CR and lines with leading dots. On arrival each break is CR LF and
    // the dots are as written here, since the receiver takes off the ones added for sending.
    q.Body = "Hello\n.\n..two\rlast";
    // The file gone.zip does not exist. It is left out without a warning and the mail still goes,
    // so four parts arrive: the text, two attachments and the extra file.
    q.Attachments = {dir.File("BugReport.zip"), dir.File("gone.zip"), dir.File("Screen.PNG")};
    q.ExtraFiles = {dir.File("notes.txt")};
    EXPECT_TRUE(SendSmtpMail(q, env));
    // The streamed warnings[0] is evaluated only when the check fails, so the empty list is not
    // indexed on success.
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    const auto out = relay.Stop();
    const auto messages = Lines(out, "MESSAGE");
    ASSERT_EQ(messages.size(), 2u);
    const char* recipients[] = {"first@example.test", "second@example.test"};
    for (int i = 0; i < 2; ++i) {
        // The envelope file holds the sender and one recipient: each address gets a mail of its
        // own and does not see the other.
        EXPECT_EQ(ReadFile(messages[i] + ".env"), std::string("bugs@example.test\n") + recipients[i] + "\n");
        const std::string parts = Spool("parts" + std::to_string(i));
        ParsedMail mail = ParseMail(messages[i], parts);
        EXPECT_EQ(mail.defects, 0);
        auto header = [&](const char* name) {
            auto it = mail.headers.find(name);
            return it == mail.headers.end() ? std::string("<none>") : it->second;
        };
        EXPECT_EQ(header("Date"), "Tue, 5 Mar 2013 14:02:09 +0300");
        EXPECT_EQ(header("From"), "\"Report Desk\" <bugs@example.test>");
        EXPECT_EQ(header("To"), std::string("<") + recipients[i] + ">");
        EXPECT_EQ(header("Subject"), "Bug in Tarvel");
        EXPECT_EQ(header("MIME-Version"), "1.0");
        // The part before the @ varies, so only the ending is checked: "@telvanlog.invalid>" has
        // 19 characters and must start 19 before the end.
        EXPECT_EQ(header("Message-ID").find("@telvanlog.invalid>"), header("Message-ID").size() - 19);
        EXPECT_EQ(mail.multipart, "multipart/mixed =_isftdldxfwlnslolkvagdzgtwz");
        ASSERT_EQ(mail.parts.size(), 4u);
        EXPECT_EQ(mail.parts[0].type, "text/plain");
        EXPECT_EQ(mail.parts[0].content, "Hello\r\n.\r\n..two\r\nlast\r\n");
        const std::tuple<const char*, const char*, std::string> files[] = {
            {"application/octet-stream", "BugReport.zip", ReadFile(dir.File("BugReport.zip"))},
            {"image/png", "Screen.PNG", ReadFile(dir.File("Screen.PNG"))},
            {"application/octet-stream", "notes.txt", ".\r\n.line\r\n"},
        };
        // Part 0 is the text, so file p is part p + 1; the attachments come before the extra
        // files.
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(mail.parts[p + 1].type, std::get<0>(files[p]));
            EXPECT_EQ(mail.parts[p + 1].filename, std::get<1>(files[p]));
            EXPECT_EQ(mail.parts[p + 1].encoding, "base64");
            // Compared inside EXPECT_TRUE, so a mismatch prints the file name and not 70,000
            // binary bytes.
            EXPECT_TRUE(mail.parts[p + 1].content == std::get<2>(files[p])) << std::get<1>(files[p]);
        }
    }
    // Progress: each recipient from 0 up to 100, with its statuses.
    const std::vector<std::string> first = {"count 2", "position 0", "current 1", "status Connecting with server...",
                                            "status Connected with server.", "status Sending message..."};
    // Must be fatal, because the next line builds a range of six events.
    ASSERT_GE(progress.events.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(progress.events.begin(), progress.events.begin() + 6), first);
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "position 100"), 2);
    // The window is closed once the last recipient is done, so one "close" ends the whole sequence
    // and the step to recipient two happens once.
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "current 2"), 1);
    EXPECT_EQ(progress.events.back(), "close");
}

// A user and password are set, but the server offers no AUTH. The login is skipped and the send
// still succeeds.
TEST_F(SmtpFixture, ServerWithoutAuthTakesTheMailWithoutLogin) {
    REQUIRE_AIOSMTPD();
    PeerProcess relay("smtp_peer.py", {"--mode", "noauth", "--spool", Spool("relay")});
    ASSERT_NE(relay.Port(), 0) << relay.StartError();
    TSmtpMailRequest q;
    q.Sender = "bugs@example.test";
    q.ServerHost = "127.0.0.1";
    q.Port = relay.Port();
    q.User = "u";
    q.Password = "p";
    q.Recipients = "x@example.test";
    EXPECT_TRUE(SendSmtpMail(q, env));
    EXPECT_EQ(Lines(relay.Stop(), "MESSAGE").size(), 1u);
}

// The warnings of failed sessions: each starts as the client's error text, which names the path that ended
// the session (a refusal, the time-out of a silent server, the bound of an endless reply), and no
// credential is ever in it.
TEST_F(SmtpFixture, ErrorPathsEndInTheirTextsWithoutCredentials) {
    REQUIRE_AIOSMTPD();
    const std::string password = "s3cret-Pw";
    struct Case {
        std::vector<std::string> peer;  // peer arguments; empty: nothing listens
        std::string user, password, expectedStart, alsoContains;
        // The silence that ends a reply. The endless peers pause between their writes; a loaded machine
        // can stretch a pause past the fixture's short silence, and the reply would then end before the
        // bound is reached. With a full second the bound is reached first.
        std::uint32_t silenceMs = 40;
    };
    // The first case's wrong password contains the real one, so the search for the real password
    // below also covers the text that was sent.
    const Case cases[] = {
        {{"--auth", "reporter:" + password}, "reporter", "wrong-" + password, "[SMTP] Connected to 127.0.0.1 port ",
         "535 5.7.8"},
        {{"--mode", "reject-rcpt"}, "", "", "[SMTP] Connected to 127.0.0.1 port ", "550 5.1.1"},
        {{"--mode", "greet421"}, "", "", "[SMTP] Connected to 127.0.0.1 port ", "\r\n421 4.3.2"},
        {{}, "", "", "[SMTP] Connection error: \"Connection refused\"\r\n\r\nError log:\r\n", "Destination: 127.0.0.1:"},
        {{"--mode", "silent"}, "", "", "[SMTP] Socket timeout.\r\n\r\nError log:\r\n", "Socket log:\r\nConnected to"},
        {{"--mode", "endless-multi"}, "", "", "[SMTP] The server's reply is too long.", "250-still", 1000},
        {{"--mode", "endless-line"}, "", "", "[SMTP] The server's reply is too long.", "xxxx", 1000},
        {{"--auth", "reporter:" + password}, "", password, "[SMTP] A password is set for the SMTP login but no user", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedStart);
        std::unique_ptr<PeerProcess> peer;
        std::uint16_t port = 1;  // nothing listens on port 1 of the loopback address
        if (!c.peer.empty()) {
            // A copy, because the table is const and each peer needs its own spool folder added.
            auto args = c.peer;
            args.insert(args.end(), {"--spool", Spool("s" + std::to_string(n++))});
            peer = std::make_unique<PeerProcess>("smtp_peer.py", args);
            ASSERT_NE(peer->Port(), 0) << peer->StartError();
            port = peer->Port();
        }
        warnings.clear();
        // Set for each case, so the full second of an endless peer does not carry over to the next
        // one.
        env.Timings.SilenceMs = c.silenceMs;
        TSmtpMailRequest q;
        q.Sender = "bugs@example.test";
        q.ServerHost = "127.0.0.1";
        q.Port = port;
        q.User = c.user;
        q.Password = c.password;
        q.Recipients = "x@example.test";
        EXPECT_FALSE(SendSmtpMail(q, env));
        // Exactly one warning for a failed send; fatal, because the next line indexes it.
        ASSERT_EQ(warnings.size(), 1u);
        const std::string& w = warnings[0];
        EXPECT_EQ(w.substr(0, c.expectedStart.size()), c.expectedStart) << w;
        EXPECT_NE(w.find(c.alsoContains), std::string::npos) << w;
        // The prefix "[SMTP] " takes the 7 characters; the rest is bounded too, so even an endless
        // reply yields a short warning.
        EXPECT_LE(w.size(), 7u + 1024u + 3u);
        EXPECT_EQ(w.find(password), std::string::npos) << w;
        // AUTH LOGIN sends the user and password in Base64, which anyone can decode, so the
        // encoded forms must be absent as well as the plain one.
        EXPECT_EQ(w.find(tracing::Base64EncodeText("wrong-" + password)), std::string::npos) << w;
        EXPECT_EQ(w.find(tracing::Base64EncodeText("reporter")), std::string::npos) << w;
        // With a user set, the log still shows that a login took place: the command is there, and
        // the masking line stands in for what followed it.
        if (!c.user.empty()) {
            EXPECT_NE(w.find("\r\nAUTH LOGIN\r\n"), std::string::npos) << w;
            EXPECT_NE(w.find(std::string(kMaskedLogLine)), std::string::npos) << w;
        }
        if (getenv("KV_SHOW_WARNINGS")) std::cerr << w << "\n----\n";
        if (peer) peer->Stop();
    }
}

TEST_F(SmtpFixture, ServerClosingMidTransferIsASendOrReceiveError) {
    PeerProcess peer("smtp_peer.py", {"--mode", "close-mid", "--spool", Spool("s")});
    ASSERT_NE(peer.Port(), 0) << peer.StartError();
    // 4 MiB become about 5.6 million Base64 characters, so that the client is still sending when
    // the server closes the connection.
    WriteFile(dir.File("big.zip"), std::string(4 << 20, 'z'));
    TSmtpMailRequest q;
    q.Sender = "bugs@example.test";
    q.ServerHost = "127.0.0.1";
    q.Port = peer.Port();
    q.Recipients = "x@example.test";
    q.Attachments = {dir.File("big.zip")};
    EXPECT_FALSE(SendSmtpMail(q, env));
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& w = warnings[0];
    // Which call notices the closed connection first depends on timing, so any of the three texts
    // is accepted.
    const bool sendOrRecv = w.rfind("[SMTP] Error into \"send\": \"", 0) == 0 ||
                            w.rfind("[SMTP] Error into \"recv\": \"", 0) == 0 ||
                            w.rfind("[SMTP] Connection closed by the server.", 0) == 0;
    EXPECT_TRUE(sendOrRecv) << w;
}

TEST_F(SmtpFixture, DirectModeDeliversToEachRecipientsExchanger) {
    REQUIRE_AIOSMTPD();
    KV_REQUIRE_PYTHON_MODULE("dnslib");
    // Two exchangers on one port of two loopback addresses; the MX answers name them.
    PeerProcess one("smtp_peer.py", {"--host", "127.77.0.2", "--spool", Spool("one")});
    ASSERT_NE(one.Port(), 0) << one.StartError();
    // The direct port is one setting for all exchangers, so this peer takes over the port the
    // first one was given and has to start after it.
    PeerProcess two("smtp_peer.py",
                    {"--host", "127.77.0.3", "--port", std::to_string(one.Port()), "--spool", Spool("two")});
    ASSERT_NE(two.Port(), 0) << two.StartError();
    PeerProcess dns("dns_peer.py", {"--mx", "one.test=10:127.77.0.2", "--mx", "two.test=20:127.77.0.9,5:127.77.0.3"});
    ASSERT_NE(dns.Port(), 0) << dns.StartError();
    std::ofstream(dir.File("resolv.conf")) << "nameserver 127.0.0.1\n";
    env.Dns.ResolvConfFile = dir.File("resolv.conf");
    // The resolver file gives only the address, so the port of the DNS peer is passed separately.
    env.Dns.Port = dns.Port();
    env.DirectPort = one.Port();
    RecordingProgress progress;
    env.Progress = &progress;
    TSmtpMailRequest q;
    q.Direct = true;
    q.Sender = "bugs@example.test";
    // The .invalid domain is reserved and does not resolve, so a send that used the configured
    // server would fail.
    q.ServerHost = "relay.invalid";
    q.Port = 1;             // ignored: exchangers listen on the direct port
    q.User = "reporter";    // ignored: no login at an exchanger (these peers would refuse AUTH)
    q.Password = "pw";
    q.Recipients = "ann@one.test;bob@two.test";
    EXPECT_TRUE(SendSmtpMail(q, env));
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    const auto atOne = Lines(one.Stop(), "MESSAGE"), atTwo = Lines(two.Stop(), "MESSAGE");
    ASSERT_EQ(atOne.size(), 1u);
    ASSERT_EQ(atTwo.size(), 1u);
    EXPECT_EQ(ReadFile(atOne[0] + ".env"), "bugs@example.test\nann@one.test\n");
    EXPECT_EQ(ReadFile(atTwo[0] + ".env"), "bugs@example.test\nbob@two.test\n");
    const auto queries = Lines(dns.Stop(), "QUERY");
    // One query for each recipient's domain, in the order of the recipients.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_NE(queries[0].find(" one.test MX 1 1 1"), std::string::npos) << queries[0];
    EXPECT_NE(queries[1].find(" two.test MX 1 1 1"), std::string::npos) << queries[1];
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "status Resolving DNS..."), 2);
}

TEST_F(SmtpFixture, DirectModeStopsAtAnExchangerThatCannotBeFound) {
    REQUIRE_AIOSMTPD();
    KV_REQUIRE_PYTHON_MODULE("dnslib");
    PeerProcess one("smtp_peer.py", {"--host", "127.77.0.2", "--spool", Spool("one")});
    ASSERT_NE(one.Port(), 0) << one.StartError();
    // The DNS peer has no entry for nowhere.test, so the second of the three recipients fails at
    // the lookup.
    PeerProcess dns("dns_peer.py", {"--mx", "one.test=10:127.77.0.2"});
    ASSERT_NE(dns.Port(), 0) << dns.StartError();
    std::ofstream(dir.File("resolv.conf")) << "nameserver 127.0.0.1\n";
    env.Dns.ResolvConfFile = dir.File("resolv.conf");
    env.Dns.Port = dns.Port();
    env.DirectPort = one.Port();
    TSmtpMailRequest q;
    q.Direct = true;
    q.Sender = "bugs@example.test";
    q.Recipients = "ann@one.test, x@nowhere.test, later@one.test";
    EXPECT_FALSE(SendSmtpMail(q, env));  // the whole loop fails, as the lookup error ends it
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the domain that failed, but not that ann's mail had already gone out; the
    // false result does not mean that nothing was delivered.
    EXPECT_EQ(warnings[0], "[SMTP] Cannot resolve the \"nowhere.test\" MX record.");
    EXPECT_EQ(Lines(one.Stop(), "MESSAGE").size(), 1u);  // ann got it; "later" was not tried
}

TEST_F(SmtpFixture, UnresolvableServerIsNamed) {
    // The resolver is replaced, so that no name query leaves the machine.
    ReplaceWinSockFunction("gethostbyname",
                           reinterpret_cast<void*>(+[](const std::string&) -> std::uint32_t { return 0; }));
    TSmtpMailRequest q;
    q.ServerHost = "mail.example.test";
    q.Recipients = "x@example.test";
    EXPECT_FALSE(SendSmtpMail(q, env));
    RestoreWinSockFunctions();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "[SMTP] Unable to resolve host \"mail.example.test\".");
}

}  // namespace

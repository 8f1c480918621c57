// The delivery driver against loopback peers: mail through the aiosmtpd relay
// and the upload to the HTTP sink carry the same archive, whose entries
// Python's zipfile reads back with the password; the outcome, clipboard and
// kept-archive paths of a failed channel; vetoes and retries from stand-in
// event handlers; the tracker channel against the fake tracker; the send
// thread; and the private folder left empty. No password ever appears in a
// warning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/base/settings_store.h"
#include "platform/base/test_support/scripted_services.h"
#include "reporting/delivery/report_delivery.h"
#include "reporting/tests/delivery/peer_process.h"
#include "reporting/tests/web/web_peers.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/util/codecs.h"
#include "tracing/util/files.h"

namespace {

using namespace reporting;
using kvtest::PeerProcess;
namespace sf = tracing::send_flags;
namespace bf = tracing::behaviour_flags;

// Runs TReportDelivery from start to end against peers on the loopback interface. The fixture
// fills one set of options, report files and hooks; the hooks write down what delivery tells them,
// and a test then changes just what its case needs. The order matters: a peer is started first
// because the options need its port, the answer to a message box is queued before delivery shows
// it, and Stop() comes after delivery because it ends the peer and yields what it received.
// TearDown() searches the recorded texts for the strings below, which must therefore match the
// passwords set in SetUp().
const char* const kSecrets[] = {"Smtp-s3cret", "Web-s3cret", "Trk-s3cret", "Prx-s3cret", "zip-s3cret"};

// Sorted, because a directory iterator gives its entries in no fixed order and the tests compare
// whole lists. A missing folder gives an empty list instead of an exception.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Binds to port 0 so that the system picks a free port, reads the choice back with getsockname and
// closes the socket without ever listening. A connection to that port is then refused at once,
// which is how the tests get an unreachable server.
std::uint16_t UnusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

// Entry names of an archive as Python's zipfile reads them (with the password).
std::vector<std::string> ZipEntries(const std::string& archive, const std::string& password) {
    // The script gets the archive and the password and prints one line per entry. The name is what
    // stands before the first space; a line without a space is kept whole, since find then gives
    // npos.
    const auto r = kvtest::RunOracle("zip_check.py", {archive, password});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// Holds all that a delivery needs, and the records of what it did. The hooks capture this fixture,
// so a delivery and its send thread must be finished before the fixture goes. The temporary folder
// is declared first and is therefore destroyed last, after the members that work with files in it.
class DeliveryTest : public ::testing::Test {
protected:
    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", nullptr}};
    plat::ScriptedServices services;
    tracing::TTelvanModuleOptions options;
    std::unique_ptr<TReportFiles> files;
    std::vector<std::pair<int, std::string>> warnings;
    // One line per notification in the order of the calls: "action 5 0" is action number 5 that
    // arrived with its flag false, "error 5" an error notification. Comparing the whole list
    // checks the order as well as the presence of each step.
    std::vector<std::string> events;
    std::vector<std::string> clipboard;
    TDeliveryHooks hooks;
    TDeliveryTransport transport;
    TDeliveryReport report;

    void SetUp() override {
        // Puts the XDG configuration folder inside the test's own folder, so that settings written
        // by a test do not land among those of the user who runs it.
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        std::filesystem::create_directories(dir.File("private"));
        options.SetLogLocation(dir.File("logs") + "/");
        options.SetOwnerModuleName("/opt/tarvel/Tarvel");
        // Flags and both channels start switched off; a test turns on what it needs, so an
        // unexpected box, file or upload can be traced to its own settings.
        options.SetSendFlags(0);
        options.SetBehaviourFlags(0);
        options.SetMailMode(tracing::mmNone);
        options.SetWebMode(tracing::wmNone);
        // Five different values, the same as in kSecrets, so that a password found in a text also
        // tells which setting it came from. A value changed here alone would escape the search in
        // TearDown().
        options.SetArchivePassword("zip-s3cret");
        options.SetMailServerUserPassword("Smtp-s3cret");
        options.SetWebUserPassword("Web-s3cret");
        options.SetTrackerUserPassword("Trk-s3cret");
        options.SetProxyUserPassword("Prx-s3cret");
        files = std::make_unique<TReportFiles>(options, dir.File("private") + "/");
        files->LogText = "Report text\r\nline 2";
        files->BugId = "1A2B";
        files->ComputerName = "PC";
        // The whole part counts days from 30 December 1899. The fraction .999988425926 times 86400
        // is second 86399, one before midnight, so a conversion that rounds up would show as the
        // next day in the file names.
        files->ExceptionTime = 45322.999988425926;   // 31 January 2024 23:59:59
        report.ReportText = "Report text\r\nline 2";
        report.ExceptionClass = "EAccessViolation";
        report.ExceptionMessage = "Access violation";
        report.ProgramVersion = "1.0";
        report.OsType = "Debian GNU/Linux 12";
        report.OsBuild = "6.1";
        hooks.Warning = [this](int code, const std::string& m) { warnings.emplace_back(code, m); };
        // Notes the flag as it arrives and leaves it alone, so nothing is vetoed. The error hook
        // below leaves its flag alone too and thus asks for no retry of its own accord.
        hooks.ExceptionActionNotify = [this](tracing::TVnNotifyAction a, bool& c) {
            events.push_back("action " + std::to_string(a) + (c ? " 1" : " 0"));
        };
        hooks.ExceptionErrorNotify = [this](tracing::TVnNotifyAction a, bool&) {
            events.push_back("error " + std::to_string(a));
        };
        hooks.CopyTextToClipboard = [this](const std::string& t) { clipboard.push_back(t); };
        // Short limits, so that a channel that gets no answer fails within seconds instead of
        // holding up the test run.
        transport.Web.ConnectTimeoutMs = 5000;
        transport.Web.StallTimeoutMs = 5000;
        transport.Mail.SessionTimeoutMs = 3000;
        transport.Mail.Timings.SilenceMs = 40;
        transport.Mail.Dns.FallbackServer = "";
        // The fixture does not create this file, which keeps the name servers of the machine out
        // of the tests.
        transport.Mail.Dns.ResolvConfFile = dir.File("no-resolv.conf");
        transport.Mail.DateText = [] { return std::string("Tue, 5 Mar 2013 14:02:09 +0300"); };
        // A library path with no file behind it: loading it fails on any machine, and the mail
        // client test depends on that failure.
        transport.MailClient.FallbackLibrary = dir.File("no-mapi.so");
        transport.MailClient.MailtoWaitMs = 10000;
    }
    // Runs after a test that left early through an ASSERT as well, so the search covers failed
    // runs too.
    void TearDown() override {
        // Neither the passwords nor their Base64 forms (an AUTH LOGIN exchange) in any warning or clipboard text.
        std::vector<std::string> forms;
        for (const char* secret : kSecrets) {
            forms.push_back(secret);
            forms.push_back(tracing::Base64EncodeText(secret));
        }
        for (const auto& [code, text] : warnings)
            for (const auto& secret : forms) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        for (const auto& t : clipboard)
            for (const auto& secret : forms) EXPECT_EQ(t.find(secret), std::string::npos);
    }
    // Creates the folder before a peer is told about it. Peers within one test get different
    // names, so that the files of one are not counted as those of another. Asking for an existing
    // folder again is harmless.
    std::string Spool(const std::string& name) {
        std::filesystem::create_directories(dir.File(name));
        return dir.File(name);
    }
    std::string Private() const { return dir.File("private"); }
    // Fills in a complete mail setup for a relay that has already started, since the port is read
    // here. The password is the one from SetUp(); a test without a login has to clear user and
    // password after this call.
    void UseRelay(const PeerProcess& relay) {
        options.SetMailMode(tracing::mmSmtpClient);
        options.SetMailServerHost("127.0.0.1");
        options.SetMailServerPort(relay.Port());
        options.SetMailServerUser("reporter");
        options.SetMailRecipients("desk@example.test");
        options.SetMailSubjectText("Bug report");
        options.SetMailBodyText("Body");
        options.SetMailSenderAddress("bugs@example.test");
    }
    // The port goes into its own option and not into the address. The path steers the answer of
    // the peer: with "status/503" the upload is answered with that error.
    void UseWeb(std::uint16_t port, const std::string& path = "upload") {
        options.SetWebMode(tracing::wmHttp);
        options.SetWebAddress("http://127.0.0.1/" + path);
        options.SetWebPortNumber(port);
    }
    // Joins caption and text, as in "Information.|The message was sent successfully.", so that one
    // list comparison covers the number, the order and the wording of the boxes.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& b : services.Boxes()) texts.push_back(b.caption + "|" + b.text);
        return texts;
    }
};

// Sends one report through both channels and follows the archive to each receiver. The mail is
// taken apart by a script, the upload by webtest::ParseRequest, and the two archives are then
// compared byte by byte.
TEST_F(DeliveryTest, MailAndUploadCarryTheSameArchiveAndNothingStaysBehind) {
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
    // The relay asks for the same user and password that UseRelay() and SetUp() put into the
    // options, so the login succeeds.
    PeerProcess relay("smtp_peer.py", {"--auth", "reporter:Smtp-s3cret", "--spool", Spool("relay")});
    PeerProcess web("web_peer.py", {"--spool", Spool("web")});
    ASSERT_NE(relay.Port(), 0) << relay.StartError();
    ASSERT_NE(web.Port(), 0) << web.StartError();
    UseRelay(relay);
    UseWeb(web.Port());
    options.SetSendFlags(sf::kResultMessage | sf::kXmlLog | sf::kScreenshot);
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before the delivery reads it.
    std::ofstream(dir.File("extra.txt")) << "extra";
    // The list holds blanks around a name, an entry of one blank and a file that does not exist.
    // Just extra.txt may reach the archive, and the other entries must not cause a warning.
    options.SetExtraAttachments(" " + dir.File("extra.txt") + " ; ;" + dir.File("gone.txt"));
    files->AttachScreenshot = true;
    // The hex escape ends before the P, which is no hex digit, so four bytes are written. No real
    // picture is needed, as the test looks at the entry's name and not at the image.
    std::ofstream(files->GetScreenshotFileName(), std::ios::binary) << "\x89PNG";
    // Queued before the delivery, because the result box comes up inside SendBugReport().
    services.Answer(plat::MsgResult::Ok);

    TReportDelivery delivery(*files, hooks, transport);
    EXPECT_FALSE(delivery.SendBugReport(report));   // no send thread asked for: at once
    EXPECT_TRUE(warnings.empty()) << warnings[0].second;
    // Mail runs before the web channel, 4 and 5 around the first and 6 and 7 around the second,
    // each flag still true because neither channel failed.
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 1", "action 5 1", "action 6 1", "action 7 1"}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Information.|The message was sent successfully."}));
    EXPECT_TRUE(clipboard.empty());

    // Stop() closes the relay's input and waits for its report, so the list is complete when it
    // returns.
    const auto mails = relay.Stop();
    ASSERT_EQ(mails.size(), 1u);
    // The first eight characters of the line are a prefix; what follows is the path of the stored
    // mail, which the parser script is given.
    const std::string mail = mails[0].substr(8);
    const auto parsed = kvtest::RunOracle("mail_parse.py", {mail, Spool("mail-parts")});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    std::string archiveFromMail;
    std::istringstream in(parsed.out);
    // Each part is a line of fields parted by tabs. The line with the archive's name between two
    // tabs is picked, and the text after its last tab is the path of the extracted file.
    for (std::string line; std::getline(in, line);)
        if (line.find("\tBugReport.zip\t") != std::string::npos) archiveFromMail = line.substr(line.rfind('\t') + 1);
    ASSERT_FALSE(archiveFromMail.empty()) << parsed.out;
    const std::string logName = FileNameOf(files->LogPath());
    // The XML copy shares the log's name up to the last dot, so a log "a.b.txt" would go with
    // "a.b.xml".
    const std::string xmlName = logName.substr(0, logName.rfind('.')) + ".xml";
    // Extra files, log copy, screenshot, XML copy: in this order.
    EXPECT_EQ(ZipEntries(archiveFromMail, "zip-s3cret"),
              (std::vector<std::string>{"extra.txt", logName, "Screenshot.png", xmlName}));

    const auto requests = webtest::RequestFiles(web.Stop());
    ASSERT_EQ(requests.size(), 1u);
    const auto upload = webtest::ParseRequest(requests[0], Spool("web-parts"));
    ASSERT_EQ(upload.Parts.size(), 1u);
    EXPECT_EQ(upload.Parts[0].Name, "vn_upload_file_0");
    EXPECT_EQ(upload.Parts[0].FileName, "BugReport.zip");
    // The web channel uses the archive built for the mail: the same bytes.
    EXPECT_TRUE(upload.Parts[0].Bytes == webtest::ReadAll(archiveFromMail));

    // Nothing of the report stays, the screen picture included.
    EXPECT_TRUE(FilesIn(Private()).empty());
}

// One channel fails and the other succeeds. The outcome counts as a failure as a whole, so the
// user gets the failure message, the report text goes to the clipboard and the archive is kept,
// although the upload arrived.
TEST_F(DeliveryTest, FailedMailKeepsTheArchiveAndTellsTheUser) {
    PeerProcess web("web_peer.py", {"--spool", Spool("web")});
    ASSERT_NE(web.Port(), 0) << web.StartError();
    options.SetMailMode(tracing::mmSmtpClient);
    options.SetMailServerHost("127.0.0.1");
    // Nothing listens on this port, so the mail fails at the connection and the relay module is
    // not needed for this test.
    options.SetMailServerPort(UnusedPort());
    options.SetMailServerUser("reporter");
    options.SetMailRecipients("desk@example.test");
    UseWeb(web.Port());
    options.SetSendFlags(sf::kResultMessage | sf::kDateTimeInNames | sf::kComputerNameInNames);
    options.SetBehaviourFlags(bf::kClipboardOnSendFailure | bf::kKeepUnsentZip);
    std::filesystem::create_directories(dir.File("logs"));
    // Someone's own archive in the log folder, and an archive kept earlier under the same name.
    std::ofstream(dir.File("logs/photos.zip")) << "mine";
    // The name joins the fixture's computer name "PC" and its exception time, 31 January 2024
    // 23:59:59, to the archive's base name. Creating that file beforehand forces a name clash.
    const std::string keptName = "BugReport__PC__20240131235959.zip";
    std::ofstream(dir.File("logs/" + keptName)) << "earlier report";
    services.Answer(plat::MsgResult::Ok);
    // The usual umask: a file made with the default mode would be readable by everyone.
    const mode_t umaskBefore = umask(022);

    TReportDelivery delivery(*files, hooks, transport);
    delivery.DeliverReport(report);
    // The mask belongs to the whole process, so it is put back before the checks; an ASSERT that
    // leaves early would otherwise pass it on to the tests that follow.
    umask(umaskBefore);
    // The web channel still ran, and succeeded.
    EXPECT_EQ(webtest::RequestFiles(web.Stop()).size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, eeEmailSMTPError);
    // The error comes before the closing notification of the mail, which then arrives with its
    // flag false. The web channel starts after that with its flag true again.
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 1", "error 5", "action 5 0", "action 6 1", "action 7 1"}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Information.|Sorry, sending the message didn't work."}));
    EXPECT_EQ(clipboard, (std::vector<std::string>{report.ReportText}));
    // The earlier archive stays; the new one is kept beside it under a free name.
    EXPECT_EQ(FilesIn(dir.File("logs")),
              (std::vector<std::string>{keptName, "BugReport__PC__20240131235959_00002.zip", "photos.zip"}));
    // The content is compared as well as the name, because an archive overwritten in place would
    // leave the list of files unchanged.
    EXPECT_EQ(webtest::ReadAll(dir.File("logs/" + keptName)), "earlier report");
    // The kept report is its user's only, as the log is.
    EXPECT_EQ(std::filesystem::status(dir.File("logs/BugReport__PC__20240131235959_00002.zip")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The kept archive still opens with the password. It holds the log alone, as this test asks
    // for neither an XML copy nor a screenshot.
    EXPECT_EQ(ZipEntries(dir.File("logs/BugReport__PC__20240131235959_00002.zip"), "zip-s3cret"),
              (std::vector<std::string>{FileNameOf(files->LogPath())}));
    EXPECT_TRUE(FilesIn(Private()).empty());
}

// The relay knows the user under another password and turns the login down. The warning has to say
// enough to find the cause, the failed command and the server's reply code, while TearDown()
// checks that the password is in it neither plain nor in Base64.
TEST_F(DeliveryTest, RefusedMailLoginNamesNoPassword) {
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
    PeerProcess relay("smtp_peer.py", {"--auth", "reporter:another-password", "--spool", Spool("relay")});
    ASSERT_NE(relay.Port(), 0) << relay.StartError();
    UseRelay(relay);
    TReportDelivery delivery(*files, hooks, transport);
    delivery.DeliverReport(report);
    EXPECT_TRUE(relay.Stop().empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, eeEmailSMTPError);
    // rfind with position 0 looks at the start of the text alone, so this is a test for the
    // prefix.
    EXPECT_EQ(warnings[0].second.rfind("[SMTP] ", 0), 0u) << warnings[0].second;
    EXPECT_NE(warnings[0].second.find("AUTH LOGIN"), std::string::npos) << warnings[0].second;
    EXPECT_NE(warnings[0].second.find("535"), std::string::npos) << warnings[0].second;
    EXPECT_TRUE(FilesIn(Private()).empty());
}

// Two deliveries with changed handlers. In the first the mail is vetoed and the upload is retried
// against a peer that answers 503; in the second the handler empties the list of files.
TEST_F(DeliveryTest, VetoRetryAndNothingToSend) {
    PeerProcess web("web_peer.py", {"--spool", Spool("web")});
    ASSERT_NE(web.Port(), 0) << web.StartError();
    // A veto before the mail: no attempt, no error event, a failed outcome.
    options.SetMailMode(tracing::mmSmtpClient);
    options.SetMailServerHost("127.0.0.1");
    options.SetMailServerPort(UnusedPort());
    options.SetMailRecipients("desk@example.test");
    UseWeb(web.Port(), "status/503");
    // Replaces the fixture's recorder, so the lines of this test carry no flag digit. Clearing the
    // flag at naBeforeMail is the veto.
    hooks.ExceptionActionNotify = [this](tracing::TVnNotifyAction a, bool& c) {
        events.push_back("action " + std::to_string(a));
        if (a == tracing::naBeforeMail) c = false;
    };
    int retries = 2;
    hooks.ExceptionErrorNotify = [&](tracing::TVnNotifyAction a, bool& retry) {
        events.push_back("error " + std::to_string(a));
        // The old value is compared and then lowered: 2 and 1 give true, 0 gives false. That makes
        // three attempts, and the counter stands at -1 afterwards.
        retry = retries-- > 0;
    };
    TReportDelivery delivery(*files, hooks, transport);
    delivery.DeliverReport(report);
    // Two retries: three uploads, three warnings.
    EXPECT_EQ(webtest::RequestFiles(web.Stop()).size(), 3u);
    // The vetoed mail has no closing action 5. The web channel reports an error per attempt but
    // opens and closes once, so 6 and 7 enclose all three errors.
    EXPECT_EQ(events, (std::vector<std::string>{"action 4", "action 6", "error 7", "error 7", "error 7", "action 7"}));
    ASSERT_EQ(warnings.size(), 3u);
    for (const auto& w : warnings) EXPECT_EQ(w, (std::pair<int, std::string>{eeWebHTTPError, "HTTP error code: 503 (Reason 503)"}));

    // No file left to send: no archive, no upload, and the channel failed.
    PeerProcess empty("web_peer.py", {"--spool", Spool("web2")});
    ASSERT_NE(empty.Port(), 0);
    options.SetMailMode(tracing::mmNone);
    UseWeb(empty.Port());
    // The handler gets the list by reference and may change it; clearing it stands for a report of
    // which no file could be written.
    hooks.AttachedFilesRequest = [](std::vector<std::string>& list) { list.clear(); };
    warnings.clear();
    // The handler captured the counter by reference and left it at -1; with 0 the first error is
    // again answered with no retry.
    retries = 0;
    TReportDelivery nothing(*files, hooks, transport);
    nothing.DeliverReport(report);
    EXPECT_TRUE(nothing.AttachmentList.empty());
    EXPECT_TRUE(webtest::RequestFiles(empty.Stop()).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], (std::pair<int, std::string>{eeWebHTTPError,
                                                         "HTTP error code: -2 - No file of the report could be "
                                                         "written, so nothing was sent."}));
    EXPECT_TRUE(FilesIn(Private()).empty());
}

// With the report text in the mail body, the mail's archive leaves the log out. The upload has no
// body to carry that text, so it must get an archive of its own with the log in it and not the one
// built for the mail.
TEST_F(DeliveryTest, ReportInMailBodyGivesTheWebItsOwnArchive) {
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
    PeerProcess relay("smtp_peer.py", {"--spool", Spool("relay")});
    PeerProcess web("web_peer.py", {"--spool", Spool("web")});
    ASSERT_NE(relay.Port(), 0) << relay.StartError();
    ASSERT_NE(web.Port(), 0) << web.StartError();
    UseRelay(relay);
    // This relay is started without a login, so the user from UseRelay() and the password from
    // SetUp() are taken out again.
    options.SetMailServerUser("");
    options.SetMailServerUserPassword("");
    options.SetReportInMailBody(true);
    options.SetSendFlags(sf::kXmlLog);
    UseWeb(web.Port());
    TReportDelivery delivery(*files, hooks, transport);
    delivery.DeliverReport(report);
    EXPECT_TRUE(warnings.empty()) << warnings[0].second;
    const auto mails = relay.Stop();
    ASSERT_EQ(mails.size(), 1u);
    const std::string mail = webtest::ReadAll(mails[0].substr(8));
    // The configured body, two blank lines, then the report text. The search runs over the stored
    // mail as it is, line ends included.
    EXPECT_NE(mail.find("Body\r\n\r\n\r\nReport text\r\nline 2"), std::string::npos);
    const auto parsed = kvtest::RunOracle("mail_parse.py", {mails[0].substr(8), Spool("mail-parts")});
    std::string archive;
    std::istringstream in(parsed.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("\tBugReport.zip\t") != std::string::npos) archive = line.substr(line.rfind('\t') + 1);
    ASSERT_FALSE(archive.empty());
    const std::string logName = FileNameOf(files->LogPath());
    const std::string xmlName = logName.substr(0, logName.rfind('.')) + ".xml";
    // The log is missing here because its text is already in the body.
    EXPECT_EQ(ZipEntries(archive, "zip-s3cret"), (std::vector<std::string>{xmlName}));
    const auto requests = webtest::RequestFiles(web.Stop());
    ASSERT_EQ(requests.size(), 1u);
    const auto upload = webtest::ParseRequest(requests[0], Spool("web-parts"));
    ASSERT_EQ(upload.Parts.size(), 1u);
    // ZipEntries() hands a path to a script, so the uploaded bytes have to be written to a file
    // first.
    webtest::WriteAll(dir.File("web.zip"), upload.Parts[0].Bytes);
    EXPECT_EQ(ZipEntries(dir.File("web.zip"), "zip-s3cret"), (std::vector<std::string>{logName, xmlName}));
}

// Calls two helpers of the delivery directly, without sending a report: the one that thins out
// kept archives and the one that decides whether repeated crashes form a loop.
TEST_F(DeliveryTest, KeptArchivesAndCrashLoops) {
    std::filesystem::create_directories(dir.File("keep"));
    // Twelve archives numbered 10 to 21. Two digits throughout make the order by name equal to the
    // order by number, and the files are also created in that order.
    for (int i = 0; i < 12; ++i) std::ofstream(dir.File("keep/BugReport__" + std::to_string(10 + i) + ".zip")) << i;
    std::ofstream(dir.File("keep/album.zip")) << "user";
    TReportDelivery delivery(*files, hooks, transport);
    delivery.KeepLastUnsentArchives(dir.File("keep"));
    std::vector<std::string> want = {"album.zip"};
    // The ten highest numbers stay, 12 to 21; 10 and 11 go. album.zip does not follow the naming
    // of the archives and must survive although it lies in the same folder.
    for (int i = 12; i < 22; ++i) want.push_back("BugReport__" + std::to_string(i) + ".zip");
    // FilesIn() sorts by character code, where the capital B comes before the small a, so
    // album.zip moves from the front to the end.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FilesIn(dir.File("keep")), want);

    std::vector<int> requested;
    hooks.RequestTermination = [&](std::uint8_t op) { requested.push_back(op); };
    bool insideIde = false;
    // Captures the variable by reference, so setting it later changes the answer for the same
    // delivery object.
    hooks.IsInsideIde = [&] { return insideIde; };
    options.SetCrashLoopAction(1);
    options.SetCrashLoopCount(3);
    // 1440 minutes are one day, and the crash times below are counted in days, so the limit is a
    // difference of 1.0.
    options.SetCrashLoopMinutes(1440);
    TReportDelivery loop(*files, hooks, transport);
    // From 46000.5 to 46001.5 is exactly 1.0, and three crashes meet the count, so this call
    // requests the action.
    report.CrashTimes = {"46000.5", "46001", "46001.5"};   // exactly one day: "not longer than"
    loop.CheckCrashLoop(report);
    // The last time is 0.00001 of a day later, less than one second, and that is already too long.
    report.CrashTimes = {"46000.5", "46001", "46001.50001"};
    loop.CheckCrashLoop(report);
    report.CrashTimes = {"46001", "46001.5"};               // fewer than the count
    loop.CheckCrashLoop(report);
    insideIde = true;
    // The same times as in the first call, which did trigger; the one difference is the IDE, and
    // it suppresses the request.
    report.CrashTimes = {"46000.5", "46001", "46001.5"};
    loop.CheckCrashLoop(report);
    // One entry from four calls, and its value is the action set above.
    EXPECT_EQ(requested, (std::vector<int>{1}));
}

// Checks what runs in the send thread and under which lock, then that two reports queued together
// do not block each other, and last that inline processing stays in the caller's thread.
TEST_F(DeliveryTest, SendThreadHoldsTheLockAndRunsTheStepsAfter) {
    PeerProcess web("web_peer.py", {"--spool", Spool("web")});
    ASSERT_NE(web.Port(), 0) << web.StartError();
    UseWeb(web.Port());
    options.SetSendFlags(sf::kBackgroundThread);
    std::recursive_mutex lock;
    hooks.DispatchLock = &lock;
    // Atomic, because they are written in the send thread or in the probe and read in the test's
    // thread.
    std::atomic<bool> lockHeld{false}, freed{false};
    std::vector<bool> restarts;
    hooks.FreeCallStackList = [&] {
        // Another thread cannot take the lock while the send thread holds it.
        std::thread probe([&] {
            // The probe must be a thread of its own: the mutex is recursive, so a try_lock by the
            // thread that owns it would succeed and prove nothing. If the probe does get the lock,
            // it gives it back at once.
            if (lock.try_lock()) lock.unlock();
            else lockHeld = true;
        });
        // The probe is joined inside the hook, so its answer is there before the send thread can
        // go on and release the lock.
        probe.join();
        freed = true;
    };
    hooks.TerminationRequested = [] { return true; };
    // restarts is a plain vector filled by the send thread; the test reads it after
    // WaitForSendThread() has returned.
    hooks.TerminateOrRestart = [&](bool restart) { restarts.push_back(restart); };
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id sender;
    // Remembers the thread in which a notification ran last. It serves both halves of the test:
    // first it must differ from the caller, at the end it must equal it.
    hooks.ExceptionActionNotify = [&](tracing::TVnNotifyAction, bool&) { sender = std::this_thread::get_id(); };
    TReportDelivery delivery(*files, hooks, transport);
    // True means that the report was handed to a thread. Nothing may be checked until the wait
    // below is over.
    EXPECT_TRUE(delivery.SendBugReport(report));
    delivery.WaitForSendThread();
    EXPECT_NE(sender, caller);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(lockHeld);
    EXPECT_EQ(restarts, (std::vector<bool>{true}));   // the terminate button's default mode restarts
    // Two reports handed over while the processing holds the lock: neither waits for the other's thread.
    {
        // The send threads need this lock, so neither can finish within the block. A second call
        // that waited for the first thread would hang here. The wait therefore stands outside the
        // block, after the lock is released.
        std::lock_guard<std::recursive_mutex> processing(lock);
        EXPECT_TRUE(delivery.SendBugReport(report));
        EXPECT_TRUE(delivery.SendBugReport(report));
    }
    delivery.WaitForSendThread();
    // One restart from the first report and two from the pair; the uploads add up in the same way.
    EXPECT_EQ(restarts.size(), 3u);
    EXPECT_EQ(webtest::RequestFiles(web.Stop()).size(), 3u);

    // Processing in the raising thread never hands delivery to a thread.
    report.InlineProcessing = true;
    freed = false;
    PeerProcess again("web_peer.py", {"--spool", Spool("web2")});
    UseWeb(again.Port());
    EXPECT_FALSE(delivery.SendBugReport(report));
    // The notification ran in the test's own thread, which shows that the upload was made inside
    // the call.
    EXPECT_EQ(sender, caller);
    EXPECT_FALSE(freed);   // the caller runs the steps after delivery itself
}

// Four deliveries to trackers. The first finds the report closed, which is no failure but gets its
// own message; the other three fail at different points, and their warnings are collected in order
// and compared at the end.
TEST_F(DeliveryTest, TrackerChannelClosedUnreachableAndRefused) {
    // A closed report while the progress window is up: its message, and no outcome message.
    PeerProcess tracker("tracker_peer.py", {"--kind", "mantis", "--state", "closed", "--password", "Trk-s3cret",
                                            "--spool", Spool("tracker")});
    ASSERT_NE(tracker.Port(), 0) << tracker.StartError();
    options.SetWebMode(tracing::wmMantis);
    options.SetWebAddress("http://127.0.0.1/mantis/");
    options.SetWebPortNumber(tracker.Port());
    options.SetWebUser("");
    options.SetWebUserPassword("");
    options.SetTrackerUser("reporter");
    options.SetTrackerProjectName("Line Tools");
    options.SetSendFlags(sf::kSendDialog | sf::kResultMessage);
    // Keeps the status texts and ignores the rest. It is declared before the delivery that uses it
    // and so outlives it.
    struct Window : TSendProgressWindow {
        std::vector<std::string> texts;
        void SetStatusText(const std::string& t) override { texts.push_back(t); }
        void SetBarPosition(int) override {}
        void Close() override {}
        void PumpMessages() override {}
    } window;
    hooks.StartProgressWindow = [&](bool centred) {
        EXPECT_TRUE(centred);
        return &window;
    };
    services.Answer(plat::MsgResult::Ok);
    TReportDelivery delivery(*files, hooks, transport);
    delivery.DeliverReport(report);
    tracker.Stop();
    EXPECT_TRUE(warnings.empty()) << warnings[0].second;
    EXPECT_TRUE(delivery.TrackerClosed);
    // The result message is switched on, yet this is the sole box: the closed message takes its
    // place.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Information.|These BUG is just closed.\r\nContact the program support to obtain an update."}));
    EXPECT_EQ(window.texts.back(), "Disconnected.");

    // An unreachable tracker and a refused login: failures with their texts.
    options.SetSendFlags(0);
    options.SetWebPortNumber(UnusedPort());
    TReportDelivery unreachable(*files, hooks, transport);
    unreachable.DeliverReport(report);
    PeerProcess refusing("tracker_peer.py", {"--kind", "bugzilla", "--state", "badlogin", "--spool", Spool("t2")});
    options.SetWebMode(tracing::wmBugzilla);
    options.SetWebAddress("http://127.0.0.1/bugzilla/");
    options.SetWebPortNumber(refusing.Port());
    TReportDelivery refused(*files, hooks, transport);
    refused.DeliverReport(report);
    // A tracker that answers the login with an error status: the status is the error's code and text.
    PeerProcess forbidding("tracker_peer.py", {"--kind", "bugzilla", "--state", "forbidden", "--spool", Spool("t3")});
    options.SetWebPortNumber(forbidding.Port());
    TReportDelivery forbidden(*files, hooks, transport);
    forbidden.DeliverReport(report);
    // The warnings are not cleared between the deliveries, so index 0 is the unreachable tracker,
    // 1 the refused login and 2 the forbidden one.
    ASSERT_EQ(warnings.size(), 3u);
    // Without a connection there is no HTTP status, so the code is 0 and the text names the host.
    EXPECT_EQ(warnings[0], (std::pair<int, std::string>{
                               eeWebTrakerError, "Unknown error.\r\n\r\nError Code: 0\r\nError Message: \"Cannot create "
                                                 "an HTTP connection with the host: 127.0.0.1\""}));
    EXPECT_EQ(warnings[1], (std::pair<int, std::string>{
                               eeWebTrakerError, "Invalid login request.\r\n\r\nError Code: 0\r\nError Message: \"\""}));
    // Here the server did answer the login, and its status and reason replace the 0 and the empty
    // text of the case before.
    EXPECT_EQ(warnings[2], (std::pair<int, std::string>{
                               eeWebTrakerError,
                               "Invalid login request.\r\n\r\nError Code: 403\r\nError Message: \"Forbidden\""}));
    EXPECT_TRUE(FilesIn(Private()).empty());
}

// A failed channel is told while its send window is still up, on every channel that shows one: where the
// program's GUI thread is hung, that window is what shows the failure's box, and a window closed first
// takes the box with it. One failure each, told once, and the window closed after it.
TEST_F(DeliveryTest, EveryChannelTellsItsFailureBeforeItsWindowCloses) {
    PeerProcess web("web_peer.py", {"--spool", Spool("web")});
    ASSERT_NE(web.Port(), 0) << web.StartError();
    PeerProcess forbidding("tracker_peer.py", {"--kind", "bugzilla", "--state", "forbidden", "--spool", Spool("t")});
    ASSERT_NE(forbidding.Port(), 0) << forbidding.StartError();
    // use sets the options when the loop calls it, not when the table is built, so the cases do
    // not disturb each other. code is the warning expected from that channel.
    struct Case {
        const char* label;
        std::function<void()> use;
        int code;
    };
    const Case cases[] = {
        {"HTTP answered 403", [&] { UseWeb(web.Port(), "status/403"); }, eeWebHTTPError},
        {"FTP refused",
         [&] {
             options.SetWebMode(tracing::wmFtp);
             options.SetWebAddress("ftp://127.0.0.1/incoming");
             options.SetWebPortNumber(UnusedPort());
         },
         eeWebFTPError},
        {"tracker answered 403",
         [&] {
             options.SetWebMode(tracing::wmBugzilla);
             options.SetWebAddress("http://127.0.0.1/bugzilla/");
             options.SetWebPortNumber(forbidding.Port());
             options.SetWebUser("");
             options.SetWebUserPassword("");
         },
         eeWebTrakerError},
        {"SMTP refused",
         [&] {
             options.SetMailMode(tracing::mmSmtpClient);
             options.SetMailServerHost("127.0.0.1");
             options.SetMailServerPort(UnusedPort());
             options.SetMailRecipients("desk@example.test");
         },
         eeEmailSMTPError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A case sets its own channel and leaves the other as it is, so both are switched off
        // before each round; otherwise the web channel of one case would still run in the next and
        // add a warning.
        options.SetMailMode(tracing::mmNone);
        options.SetWebMode(tracing::wmNone);
        options.SetSendFlags(sf::kSendDialog);
        c.use();
        struct Window : TSendProgressWindow {
            bool closed = false;
            void SetStatusText(const std::string&) override {}
            void SetBarPosition(int) override {}
            void Close() override { closed = true; }
            void PumpMessages() override {}
        } window;
        // Set anew in each round, like the warning hook below, because both capture the window of
        // this round.
        hooks.StartProgressWindow = [&](bool) { return &window; };
        std::vector<bool> openAtWarning;
        hooks.Warning = [&](int code, const std::string& m) {
            warnings.emplace_back(code, m);
            // Notes the state of the window at the moment of the warning. A check after the
            // delivery could not tell which came first, as the window is closed by then in either
            // case.
            openAtWarning.push_back(!window.closed);
        };
        warnings.clear();
        TReportDelivery delivery(*files, hooks, transport);
        delivery.DeliverReport(report);
        // Exactly one: a failure told both before and after the closing would give two.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].first, c.code) << warnings[0].second;
        EXPECT_EQ(openAtWarning, std::vector<bool>{true});
        EXPECT_TRUE(window.closed);
    }
    web.Stop();
    forbidding.Stop();
}

// The mail client library cannot be loaded, so the delivery reports that and then starts the
// mailto command from the settings. A script stands in for the mail program and writes what it was
// given to a file.
TEST_F(DeliveryTest, MailClientFallsBackToTheMailtoCommand) {
    options.SetMailMode(tracing::mmMailClient);
    options.SetMailRecipients("desk@example.test");
    options.SetMailSubjectText("Bug");
    options.SetMailBodyText("Hello");
    const std::string out = dir.File("mailer.txt");
    // The %1 at the end is the place for the mailto address; the output file before it is an
    // argument of the script itself.
    plat::SettingsStore().WriteString(kMailtoCommandKey, "",
                                      "/usr/bin/python3 " + kvtest::SourceFile("tools/peers/fake_mailer.py") + " " +
                                          out + " %1");
    TReportDelivery delivery(*files, hooks, transport);
    delivery.DeliverReport(report);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], (std::pair<int, std::string>{eeEmailMAPIError, "Cannot open the MAPI dll."}));
    // The file is read straight after the delivery, so the command must be done by then. Blanks
    // become %20 and each line end %0D%0A; the three in a row after Hello are the two blank lines
    // that also part body and report in an SMTP mail.
    EXPECT_EQ(webtest::ReadAll(out),
              "mailto:desk@example.test?Subject=Bug&Body=Hello%0D%0A%0D%0A%0D%0AReport%20text%0D%0Aline%202\n");
    // The channel counts as successful through the command: the flag is still true and there is no
    // error event, although the missing library gave a warning.
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 1", "action 5 1"}));
}

}  // namespace

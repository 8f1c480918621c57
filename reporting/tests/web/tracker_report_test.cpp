// The bug-tracker senders against the project's fake tracker
// (tools/peers/tracker_peer.py): for each tracker the requests of a new report
// in order with their fields (read back by Python's urllib and email parsers),
// the session cookie sent back, the attachment byte-exact, the update of an
// existing report, its limit and closed cases, the failure codes and the
// progress the connection shows. No real tracker is packaged for Debian, so
// the pages are fixtures that carry the markers the senders look for: a weaker
// oracle than a real tracker.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "reporting/delivery/send_progress.h"
#include "reporting/tests/web/web_peers.h"
#include "reporting/web/tracker_report.h"
#include "tools/testsupport/testsupport.h"

namespace reporting {
// Result codes print as numbers.
void PrintTo(TrackerResultCode code, std::ostream* os) { *os << static_cast<int>(code); }
}  // namespace reporting

namespace {

using namespace reporting;
using kvtest::PeerProcess;
using webtest::ParsedRequest;

class RecordingWindow : public TSendProgressWindow {
public:
    std::vector<std::string> Texts;
    std::vector<int> Bars;
    bool Closed = false;
    void SetStatusText(const std::string& text) override {
        if (Texts.empty() || Texts.back() != text) Texts.push_back(text);
    }
    void SetBarPosition(int position) override { Bars.push_back(position); }
    void Close() override { Closed = true; }
    void PumpMessages() override {}
};

struct TrackerRun {
    TrackerResultCode Result = trUnknownError;
    THTTPResponse Response;
    std::vector<ParsedRequest> Requests;
    RecordingWindow Window;
    std::string Attachment;
};

const std::string kSummary = "[v1.0 - 1]: 1A2B (EAccessViolation)";
const std::string kAttachmentBytes = std::string("PK\3\4 report archive \0\r\n\xff end", 28);

TTrackerReport MakeReport(const std::string& address, const std::string& attachment) {
    TTrackerReport r;
    r.Version = "1.0";
    r.ExceptionClass = "EAccessViolation";
    r.Message = "Access violation at address 0040";
    r.BugId = "1A2B";
    r.Address = address;
    r.ProxyAddress = ":0";   // built from an empty proxy host
    r.User = "reporter";
    r.Password = "secret";
    r.Project = "Line Tools";
    r.Category = "Reports";
    r.Assignee = "Ann Dev";
    r.Attachment = attachment;
    r.ExtraFields = {"Customer=Acme", "FogBugzTrialID=TRIAL7", "Vn_OSType=Debian GNU/Linux 12",
                     "Vn_OSBuild=6.1.0-28", "Vn_ReproduceText=Click twice"};
    return r;
}

std::unique_ptr<TSenderClass::result_type::element_type> MakeSender(const std::string& kind) {
    if (kind == "mantis") return std::make_unique<THTTPMantisSendReport>();
    if (kind == "bugzilla") return std::make_unique<THTTPBugzillaSendReport>();
    return std::make_unique<THTTPFogBugzSendReport>();
}

// Runs one report against a fake tracker of that kind and state.
void RunTracker(TrackerRun& run, const std::string& kind, const std::string& state, bool withAttachment = true,
                const std::string& password = "secret", bool parse = true) {
    kvtest::TempDir dir;
    PeerProcess peer("tracker_peer.py", {"--kind", kind, "--state", state, "--spool", dir.Path()});
    ASSERT_NE(peer.Port(), 0) << peer.StartError();
    if (withAttachment) {
        run.Attachment = dir.File("BugReport.zip");
        webtest::WriteAll(run.Attachment, kAttachmentBytes);
    }
    TTrackerReport report = MakeReport("http://127.0.0.1/" + kind + "/:" + std::to_string(peer.Port()), run.Attachment);
    report.Password = password;
    TSendProgress progress;
    progress.Attach(&run.Window, false);
    TWebTransport transport;
    transport.ConnectTimeoutMs = 5000;
    transport.StallTimeoutMs = 5000;
    TConnectionClass connectionClass = [&](const std::string& address, const std::string& proxy) {
        return std::unique_ptr<THTTPConnectionBase>(CreateConnection<THTTPConnection>(
            address, proxy, [&](int stage, int value) { progress.TrackerProgress(stage, value); }, transport));
    };
    run.Result = SendTrackerReport(connectionClass, [&] { return MakeSender(kind); }, report, run.Response);
    const auto files = webtest::RequestFiles(peer.Stop());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!parse) {
            run.Requests.emplace_back();
            continue;
        }
        const std::string out = dir.File("parsed-" + std::to_string(i));
        std::filesystem::create_directories(out);
        run.Requests.push_back(webtest::ParseRequest(files[i], out));
    }
}

// "METHOD /path" of every request, without query.
std::vector<std::string> Lines(const TrackerRun& run) {
    std::vector<std::string> lines;
    for (const auto& r : run.Requests) {
        std::string line = r.Line.substr(0, r.Line.rfind(' '));
        if (const auto q = line.find('?'); q != std::string::npos) line.erase(q);
        lines.push_back(line);
    }
    return lines;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// The form fields of a request: query, url-encoded body or multipart parts (files as "@name").
Fields FieldsOf(const ParsedRequest& r) {
    Fields f;
    if (!r.Parts.empty()) {
        for (const auto& p : r.Parts) f.emplace_back(p.Name, p.FileName == "-" ? p.Bytes : "@" + p.FileName);
        return f;
    }
    return r.Fields.empty() ? r.Query : r.Fields;
}

void ExpectCookieAfterLogin(const TrackerRun& run) {
    for (std::size_t i = 1; i < run.Requests.size(); ++i)
        EXPECT_EQ(run.Requests[i].Header("Cookie"), "TRACKERSESSION=s355ion") << run.Requests[i].Line;
    ASSERT_FALSE(run.Requests.empty());
    EXPECT_EQ(run.Requests[0].Header("Cookie"), "");
}

void ExpectAttachmentPart(const ParsedRequest& r, const std::string& field) {
    const auto part = std::find_if(r.Parts.begin(), r.Parts.end(), [&](const auto& p) { return p.Name == field; });
    ASSERT_NE(part, r.Parts.end());
    EXPECT_EQ(part->FileName, "BugReport.zip");
    EXPECT_EQ(part->ContentType, "application/octet-stream");
    EXPECT_EQ(part->Bytes, kAttachmentBytes);
    EXPECT_EQ(r.Defects, 0);
}

TEST(TrackerMantis, NewReportFollowsTheFormsInOrder) {
    TrackerRun run;
    RunTracker(run, "mantis", "new");
    EXPECT_EQ(run.Result, trDelivered);
    EXPECT_EQ(Lines(run), (std::vector<std::string>{
                              "POST /mantis/login.php", "GET /mantis/login_select_proj_page.php",
                              "POST /mantis/set_project.php", "GET /mantis/my_view_page.php",
                              "POST /mantis/view_all_set.php", "GET /mantis/view_all_bug_page.php",
                              "GET /mantis/bug_report_advanced_page.php", "POST /mantis/bug_report.php"}));
    ExpectCookieAfterLogin(run);
    ASSERT_EQ(run.Requests.size(), 8u);
    EXPECT_EQ(FieldsOf(run.Requests[0]),
              (Fields{{"return", "login_select_proj_page.php"}, {"username", "reporter"}, {"password", "secret"}}));
    EXPECT_EQ(FieldsOf(run.Requests[2]), (Fields{{"project_id", "7"}}));
    EXPECT_EQ(run.Requests[4].Line, "POST /mantis/view_all_set.php?f=3 HTTP/1.1");
    EXPECT_EQ(FieldsOf(run.Requests[4]), (Fields{{"type", "1"}, {"page_number", "1"}, {"view_type", "simple"},
                                                 {"search", "1A2B (EAccessViolation)"}}));
    EXPECT_EQ(run.Requests[7].Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(FieldsOf(run.Requests[7]),
              (Fields{{"m_id", "0"}, {"project_id", "7"}, {"handler_id", "12"}, {"category", "4"},
                      {"reproducibility", "10"}, {"severity", "70"}, {"priority", "30"}, {"platform", "x86-64"},
                      {"os", "Debian GNU/Linux 12"}, {"os_build", "6.1.0-28"}, {"build", "1.0"},
                      {"summary", kSummary}, {"description", "Access violation at address 0040"},
                      {"steps_to_reproduce", "Click twice"}, {"additional_info", ""}, {"view_state", "10"},
                      {"report_stay", "1"}, {"bug_report_token", "tok-77"}, {"category_id", "4"},
                      {"Customer", "Acme"}, {"file", "@BugReport.zip"}}));
    ExpectAttachmentPart(run.Requests[7], "file");
}

TEST(TrackerBugzilla, NewReportThenAttachmentEvenWithoutFile) {
    TrackerRun run;
    RunTracker(run, "bugzilla", "new");
    EXPECT_EQ(run.Result, trDelivered);
    EXPECT_EQ(Lines(run), (std::vector<std::string>{"POST /bugzilla/enter_bug.cgi", "GET /bugzilla/buglist.cgi",
                                                    "GET /bugzilla/enter_bug.cgi", "POST /bugzilla/post_bug.cgi",
                                                    "POST /bugzilla/attachment.cgi"}));
    ExpectCookieAfterLogin(run);
    ASSERT_EQ(run.Requests.size(), 5u);
    EXPECT_EQ(FieldsOf(run.Requests[0]), (Fields{{"project", "Line Tools"}, {"Bugzilla_login", "reporter"},
                                                 {"Bugzilla_password", "secret"}}));
    // The search carries the identifier and empty parentheses, not the class.
    EXPECT_EQ(FieldsOf(run.Requests[1]),
              (Fields{{"query_format", "specific"}, {"order", "relevance desc"}, {"bug_status", "__all__"},
                      {"product", "Line Tools"}, {"component", "Reports"}, {"content", "1A2B ()"}}));
    EXPECT_EQ(FieldsOf(run.Requests[2]), (Fields{{"product", "Line Tools"}, {"component", "Reports"}}));
    // The select without a selection gives an empty "component", which the page's script text then fills.
    EXPECT_EQ(FieldsOf(run.Requests[3]),
              (Fields{{"product", "Line Tools"}, {"version", "1.0"}, {"component", "Reports"},
                      {"rep_platform", "PC"}, {"op_sys", "Linux"}, {"priority", "P2"}, {"bug_severity", "critical"},
                      {"target_milestone", "---"}, {"bug_status", "NEW"}, {"assigned_to", "Ann Dev"},
                      {"qa_contact", "qa@example.test"}, {"estimated_time", "0.0"}, {"short_desc", kSummary},
                      {"comment", "Access violation at address 0040\r\n\r\n---\r\n\r\nClick twice"},
                      {"keywords", "crash"}, {"form_name", "enter_bug"}, {"bug_status", "NEW"},
                      {"Customer", "Acme"}}));
    EXPECT_EQ(FieldsOf(run.Requests[4]),
              (Fields{{"bugid", "124"}, {"action", "insert"}, {"description", "FILE"}, {"contenttypemethod", "list"},
                      {"contenttypeselection", "application/octet-stream"}, {"contenttypeentry", ""},
                      {"flag_type-1", "X"}, {"flag_type-2", "X"}, {"flag_type-3", "X"}, {"flag_type-4", "X"},
                      {"comment", ""}, {"data", "@BugReport.zip"}}));
    ExpectAttachmentPart(run.Requests[4], "data");

    TrackerRun bare;
    RunTracker(bare, "bugzilla", "new", false);
    EXPECT_EQ(bare.Result, trDelivered);
    ASSERT_EQ(bare.Requests.size(), 5u);
    const Fields f = FieldsOf(bare.Requests[4]);
    EXPECT_EQ(f.back(), (std::pair<std::string, std::string>{"comment", ""}));   // no file part
}

TEST(TrackerFogBugz, NewCaseWithTokenAndFileCount) {
    TrackerRun run;
    RunTracker(run, "fogbugz", "new");
    EXPECT_EQ(run.Result, trDelivered) << run.Response.DocumentName << " " << run.Response.Body;
    ASSERT_EQ(run.Requests.size(), 4u);
    EXPECT_EQ(run.Requests[0].Line, "POST /fogbugz/default.asp HTTP/1.1");
    EXPECT_EQ(FieldsOf(run.Requests[0]), (Fields{{"pre", "preLogon"}, {"dest", ""}, {"sPerson", "reporter"},
                                                 {"sPassword", "secret"}, {"fRememberPassword", "0"},
                                                 {"ID", "TRIAL7"}}));
    EXPECT_EQ(FieldsOf(run.Requests[1]),
              (Fields{{"pre", "preSearch"}, {"pg", "pgList"}, {"pgBack", "pgSearch"}, {"search", "1"},
                      {"bAlsoSearchClosedBugs", "ON"}, {"searchFor", "1A2B (EAccessViolation)"}}));
    EXPECT_EQ(FieldsOf(run.Requests[2]), (Fields{{"command", "new"}, {"pg", "pgEditBug"}}));
    EXPECT_EQ(run.Requests[3].Line, "POST /fogbugz/default.asp?pre=preSubmitBug&sActionToken=tokNew42 HTTP/1.1");
    EXPECT_EQ(FieldsOf(run.Requests[3]),
              (Fields{{"command", "new"}, {"dtTimeStamp", "12/12/2026"}, {"ixBug", "0"}, {"ixBugEventLatest", "0"},
                      {"sTitle", kSummary},
                      {"sEvent", "Access violation at address 0040\r\n\r\n---\r\n\r\nClick twice"},
                      {"ixProject", "3"}, {"ixArea", "9"}, {"ixPersonAssignedTo", "5"}, {"ixCategory", "1"},
                      {"ixFixFor", "1"}, {"ixPriority", "1"}, {"hrsCurrEstNew", ""}, {"sVersion", "1.0"},
                      {"dblTimeStamp", "46000.5"}, {"Customer", "Acme"}, {"nFileCount", "1"},
                      {"File1", "@BugReport.zip"}}));
    ExpectAttachmentPart(run.Requests[3], "File1");
    ExpectCookieAfterLogin(run);

    TrackerRun bare;
    RunTracker(bare, "fogbugz", "new", false);
    EXPECT_EQ(bare.Result, trDelivered);
    ASSERT_EQ(bare.Requests.size(), 4u);
    EXPECT_EQ(FieldsOf(bare.Requests[3]).back(), (std::pair<std::string, std::string>{"nFileCount", "0"}));
}

// The update request of an existing report, by tracker: its line and the counter field.
struct UpdateCase {
    const char* Kind;
    std::size_t Requests;       // with the update
    const char* UpdateLine;
    const char* CounterField;
};
const UpdateCase kUpdates[] = {
    {"mantis", 9, "POST /mantis/bug_update.php HTTP/1.1", "summary"},
    {"bugzilla", 4, "POST /bugzilla/process_bug.cgi HTTP/1.1", "short_desc"},
    {"fogbugz", 4, "POST /fogbugz/default.asp?pre=preSubmitBug&sActionToken=tokEd77 HTTP/1.1", "sTitle"},
};

TEST(TrackerExisting, CounterRaisedLimitAndClosedSendNoUpdate) {
    for (const auto& c : kUpdates) {
        SCOPED_TRACE(c.Kind);
        TrackerRun run;
        RunTracker(run, c.Kind, "existing");
        EXPECT_EQ(run.Result, trDelivered);
        ASSERT_EQ(run.Requests.size(), c.Requests);
        const ParsedRequest& update = run.Requests.back().Line.rfind("GET", 0) == 0
                                          ? run.Requests[run.Requests.size() - 2]   // Mantis: its redirect to view.php
                                          : run.Requests.back();
        EXPECT_EQ(update.Line, c.UpdateLine);
        const Fields f = FieldsOf(update);
        ASSERT_FALSE(f.empty());
        // The counter field comes first and counts 41 up to 42; nothing else of the summary changes.
        EXPECT_EQ(f.front(), (std::pair<std::string, std::string>{c.CounterField,
                                                                   "[v1.0 - 42]: 1A2B (EAccessViolation)"}));
        EXPECT_NE(std::find(f.begin(), f.end(), std::pair<std::string, std::string>{"Customer", "Acme"}), f.end());
        ExpectCookieAfterLogin(run);

        for (const char* state : {"limit", "closed"}) {
            SCOPED_TRACE(state);
            TrackerRun quiet;
            RunTracker(quiet, c.Kind, state, true, "secret", false);
            EXPECT_EQ(quiet.Result, std::string(state) == "limit" ? trDelivered : trClosed);
            // Everything up to the report's page, no update.
            ASSERT_EQ(quiet.Requests.size(), c.Requests - (std::string(c.Kind) == "mantis" ? 2 : 1));
        }
    }
}

TEST(TrackerExisting, MantisUpdateCopiesThePageValues) {
    TrackerRun run;
    RunTracker(run, "mantis", "existing");
    ASSERT_EQ(run.Requests.size(), 9u);
    EXPECT_EQ(run.Requests[6].Line, "GET /mantis/bug_update_page.php?bug%5Fid=123 HTTP/1.1");
    EXPECT_EQ(FieldsOf(run.Requests[7]),
              (Fields{{"summary", "[v1.0 - 42]: 1A2B (EAccessViolation)"}, {"bug_id", "123"}, {"update_mode", "1"},
                      {"category", "4"}, {"severity", "70"}, {"reproducibility", "10"}, {"reporter_id", "3"},
                      {"view_state", "10"}, {"handler_id", "12"}, {"priority", "30"}, {"description", "Old text"},
                      {"additional_information", ""}, {"bugnote_text", ""}, {"build", "1.0"},
                      {"bug_update_token", "tok-88"}, {"Customer", "Acme"}}));
}

TEST(TrackerFailures, EachStepEndsWithItsCode) {
    struct Case {
        const char* Kind;
        const char* State;
        TrackerResultCode Want;
    } cases[] = {
        {"mantis", "badlogin", trLoginFailed},     {"bugzilla", "badlogin", trLoginFailed},
        {"fogbugz", "badlogin", trLoginFailed},    {"mantis", "badproject", trSelectionFailed},
        {"bugzilla", "badproject", trSelectionFailed}, {"mantis", "badsearch", trSearchFailed},
        {"bugzilla", "badsearch", trSearchFailed}, {"fogbugz", "badsearch", trSearchFailed},
        {"mantis", "badinsert", trInsertFailed},   {"bugzilla", "badinsert", trInsertFailed},
        {"fogbugz", "badinsert", trInsertFailed},  {"mantis", "badmodify", trModifyFailed},
        {"bugzilla", "badmodify", trModifyFailed}, {"fogbugz", "badmodify", trModifyFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.State);
        TrackerRun run;
        RunTracker(run, c.Kind, c.State, true, "secret", false);
        EXPECT_EQ(run.Result, c.Want);
        // The connection is closed on every path.
        EXPECT_EQ(run.Window.Texts.back(), "Disconnected.");
    }
    // A wrong password is a refused login too.
    TrackerRun wrong;
    RunTracker(wrong, "mantis", "new", true, "not-the-password", false);
    EXPECT_EQ(wrong.Result, trLoginFailed);
}

// A loopback port nobody listens on: bound, then closed again.
std::uint16_t UnusedLoopbackPort() {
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

TEST(TrackerFailures, UnreachableServerRaisesAfterFreeingTheSender) {
    const std::uint16_t port = UnusedLoopbackPort();
    TrackerRun run;
    TTrackerReport report = MakeReport("http://127.0.0.1/mantis/:" + std::to_string(port), "");
    TWebTransport transport;
    transport.ConnectTimeoutMs = 3000;
    bool freed = false;
    struct Watched : THTTPMantisSendReport {
        bool* Freed;
        explicit Watched(bool* f) : Freed(f) {}
        ~Watched() override { *Freed = true; }
    };
    TConnectionClass connectionClass = [&](const std::string& address, const std::string& proxy) {
        return std::unique_ptr<THTTPConnectionBase>(CreateConnection<THTTPConnection>(address, proxy, nullptr, transport));
    };
    try {
        SendTrackerReport(connectionClass, [&] { return std::make_unique<Watched>(&freed); }, report, run.Response);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create an HTTP connection with the host: 127.0.0.1");
    }
    EXPECT_TRUE(freed);
}

TEST(TrackerProgress, StagesAndBarOfANewReport) {
    TrackerRun run;
    RunTracker(run, "bugzilla", "new");
    ASSERT_EQ(run.Result, trDelivered);
    EXPECT_EQ(run.Window.Texts,
              (std::vector<std::string>{"Connecting with server...", "Connected with server.", "Login...",
                                        "Searching...", "Select project...", "Sending message...", "Message sent.",
                                        "Disconnecting...", "Disconnected."}));
    const auto& bars = run.Window.Bars;
    ASSERT_GE(bars.size(), 8u);
    EXPECT_EQ(std::vector<int>(bars.begin(), bars.begin() + 6), (std::vector<int>{0, 5, 10, 15, 20, 25}));
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    EXPECT_EQ(bars.back(), 100);
    // Half of a request's progress is the data going out: 50 of 100 gives 68 on the bar.
    EXPECT_NE(std::find(bars.begin(), bars.end(), 68), bars.end());
}

}  // namespace

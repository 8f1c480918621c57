// Web programs: the program kinds, the error page built from the template,
// a CGI error page through a real web server (Python's CGI request handler,
// read back with curl), a WinCGI answer in its output file, and the IntraWeb
// page through a stand-in host.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "reporting/artefacts/report_files.h"
#include "reporting/tests/delivery/peer_process.h"
#include "reporting/web/web_program.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/hooking/hooks.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/output_hook.h"
#include "tracing/util/process_helpers.h"

// The test executable is a console program.
TELVAN_CONSOLE_PROGRAM();

namespace {

using namespace reporting;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::regex kPageId("<!-- TelvanLog ID: [0-9A-F]{8} -->$");

TEST(WebProgramKinds, ConsoleProgramIsCgiWhenTheServerSaysSo) {
    EXPECT_TRUE(IsConsoleApplication());
    {
        kvtest::ScopedEnv env{{"REQUEST_METHOD", nullptr}};
        EXPECT_FALSE(IsCgiApplication());
        EXPECT_FALSE(IsWebApplication());
        EXPECT_FALSE(IsGuiApplication());   // a console program
    }
    kvtest::ScopedEnv env{{"REQUEST_METHOD", ""}};   // defined, also empty
    EXPECT_TRUE(IsCgiApplication());
    EXPECT_FALSE(IsWinCgiApplication());   // never for a console program
    EXPECT_FALSE(IsIsapiApplication());    // not a server library
    EXPECT_TRUE(IsWebApplication());
}

TEST(WebErrorPage, TemplateTable) {
    tracing::TTelvanModuleOptions options;
    struct Case {
        const char* Template;
        const char* Want;   // before the identifying comment
    } cases[] = {
        {"<p><%HTML_TAG%></p>", "<title>Error occurred</title><p>MSG</p>"},
        {"<TITLE>Own</TITLE><%html_tag%>|<%HTML_TAG%>", "<TITLE>Own</TITLE>MSG|MSG"},
        {"<title>x<body>no end", "<title>Error occurred</title><title>x<body>no end"},
        {"</title><title><%Html_Tag%>", "<title>Error occurred</title></title><title>MSG"},
        {"<p>no placeholder</p>", "<title>Error occurred</title><p>no placeholder</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Template);
        options.SetWebPageTemplate(c.Template);
        const std::string page = BuildWebPage("MSG", options);
        EXPECT_TRUE(std::regex_search(page, kPageId)) << page;
        EXPECT_EQ(page.substr(0, page.size() - 31), c.Want);
        EXPECT_EQ(page.substr(page.size() - 31), WebPageState().LastWebPageId);
    }
    // A template of blanks and control characters only: the default one.
    options.SetWebPageTemplate(" \r\n\t ");
    const std::string page = BuildWebPage("MSG", options);
    EXPECT_NE(page.find("<font face=\"Lucida Console, Courier\" size=\"2\">\r\n            MSG\r\n"), std::string::npos);
    const std::string first = WebPageState().LastWebPageId;
    BuildWebPage("MSG", options);
    EXPECT_NE(WebPageState().LastWebPageId, first);

    options.SetWebPageTemplate("<title>t</title><%HTML_TAG%>");
    EXPECT_EQ(BuildErrorPage("a<b & \"c\"", true, options).rfind(std::string("<title>t</title>a&lt;b &amp; &quot;c&quot;") +
                                                                  kWebOkButton + "<!-- TelvanLog ID: ", 0), 0u);
}

TEST(WebErrorPage, CgiAnswerThroughAWebServer) {
    KV_REQUIRE_PROGRAM("curl");
    kvtest::TempDir root;
    std::filesystem::create_directories(root.File("cgi-bin"));
    // A link: the temporary folder may not allow running programs.
    std::filesystem::create_symlink(KV_CGI_ERROR_PROGRAM, root.File("cgi-bin/error.cgi"));
    kvtest::PeerProcess server("cgi_peer.py", {"--root", root.Path()});
    ASSERT_NE(server.Port(), 0) << server.StartError();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/cgi-bin/error.cgi";
    std::vector<std::string> ids;
    for (int run = 0; run < 2; ++run) {
        const auto got = kvtest::RunProcess({"curl", "-sS", "-i", "--max-time", "20", url});
        ASSERT_EQ(got.exitCode, 0) << got.err;
        const std::string& answer = got.out;
        // The handler sends its own status line and passes the program's header lines on.
        EXPECT_EQ(answer.rfind("HTTP/1.0 200 ", 0), 0u) << answer;
        const std::size_t head = answer.find("\r\n\r\n");
        ASSERT_NE(head, std::string::npos);
        const std::string headers = answer.substr(0, head + 2);
        EXPECT_NE(headers.find("\r\nStatus: 200 Error\r\nContent-Type: text/html\r\nContent-Length: "), std::string::npos)
            << headers;
        EXPECT_NE(headers.find("\r\nContent:\r\n"), std::string::npos);
        const std::string page = answer.substr(head + 4);
        const std::size_t length = headers.find("Content-Length: ");
        EXPECT_EQ(std::stoul(headers.substr(length + 16)), page.size());
        EXPECT_NE(page.find("An error has occurred during program execution.<br>\r\nPlease read the following "
                            "information for further details.<br>\r\n<br>\r\nDivision by zero in &lt;Calc&gt; &amp; &quot;Spans&quot;" +
                            std::string(kWebOkButton)),
                  std::string::npos)
            << page;
        std::smatch id;
        ASSERT_TRUE(std::regex_search(page, id, kPageId));
        ids.push_back(id.str());
    }
    EXPECT_NE(ids[0], ids[1]);
}

// A CGI program that carries the tracing library answers with a page of its own and then fails: the exception
// processing answers the server with the error page (with an exception dialog in the options, and with none),
// and the report keeps the program's own last page, not the library's error page.
TEST(WebErrorPage, ExceptionOfACgiProgramThroughTheProcessing) {
    const std::string programPage = "<html>the program's page</html>";
    // The page of the exception's message (HTML-escaped) and the button back, with the lead text of the
    // default options.
    const std::string pageText = "An error has occurred during program execution.<br>\r\nPlease read the following "
                                 "information for further details.<br>\r\n<br>\r\n&#039;abc&#039; is not a valid "
                                 "&lt;integer&gt; value" + std::string(kWebOkButton);
    for (const char* dialog : {"default", "none"}) {
        SCOPED_TRACE(dialog);
        kvtest::ScopedEnv env{{"REQUEST_METHOD", "GET"}, {"KV_PROBE_DIALOG", dialog}};
        const auto got = kvtest::RunProcess({KV_CGI_PIPELINE_PROGRAM});
        ASSERT_EQ(got.exitCode, 0) << got.err;
        // The program's answer first, then the error page with its own header lines.
        const std::string answer = got.out;
        const std::string ownAnswer = "Content-Type: text/html\r\n\r\n" + programPage;
        ASSERT_EQ(answer.rfind(ownAnswer, 0), 0u) << answer;
        const std::string rest = answer.substr(ownAnswer.size());
        const std::string headers = "Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: ";
        ASSERT_EQ(rest.rfind(headers, 0), 0u) << answer;
        const std::size_t bodyStart = rest.find("Content:\r\n\r\n");
        ASSERT_NE(bodyStart, std::string::npos) << answer;
        const std::string page = rest.substr(bodyStart + 12);
        EXPECT_EQ(std::stoul(rest.substr(headers.size())), page.size());
        EXPECT_NE(page.find(pageText), std::string::npos) << page;
        EXPECT_TRUE(std::regex_search(page, kPageId)) << page;
        // The report carries the program's page, not the error page.
        EXPECT_NE(got.err.find("kept page: " + programPage + "\n"), std::string::npos) << got.err;
        EXPECT_NE(got.err.find("saved page: " + programPage + "\\r\\n\n"), std::string::npos) << got.err;
    }
}

TEST(WebErrorPage, WinCgiAnswerInTheOutputFile) {
    kvtest::TempDir dir;
    const std::string out = dir.File("answer.out");
    std::ofstream(out).close();
    std::ofstream(dir.File("request.ini")) << "[CGI]\r\nRequest Method=GET\r\n[System]\r\nOutput File=" << out << "\r\n";
    const auto got = kvtest::RunProcess({KV_WINCGI_ERROR_PROGRAM, dir.File("request.ini")});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    const std::string answer = ReadAll(out);
    EXPECT_EQ(answer.rfind("Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nContent:\r\n\r\n<title>Error occurred</title>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(answer, kPageId));

    // The output file named as the third argument wins over the settings file's.
    const std::string third = dir.File("third.out");
    std::ofstream(third).close();
    EXPECT_EQ(kvtest::RunProcess({KV_WINCGI_ERROR_PROGRAM, dir.File("request.ini"), "x", third}).exitCode, 0);
    EXPECT_NE(ReadAll(third).find("Division by zero"), std::string::npos);

    // A settings file above 102,400 bytes is no request: no web program, nothing written.
    std::ofstream(out, std::ios::trunc).close();
    std::string big = "[CGI]\r\nRequest Method=GET\r\n[System]\r\nOutput File=" + out + "\r\n;";
    big.resize(102401, 'x');
    std::ofstream(dir.File("big.ini"), std::ios::binary) << big;
    EXPECT_EQ(kvtest::RunProcess({KV_WINCGI_ERROR_PROGRAM, dir.File("big.ini")}).exitCode, 1);
    big.resize(102400);
    std::ofstream(dir.File("big.ini"), std::ios::binary | std::ios::trunc) << big;
    EXPECT_EQ(kvtest::RunProcess({KV_WINCGI_ERROR_PROGRAM, dir.File("big.ini")}).exitCode, 0);
    // A GUI program without a request is no web program.
    EXPECT_EQ(kvtest::RunProcess({KV_WINCGI_ERROR_PROGRAM}).exitCode, 1);
}

class FakeIntraWeb : public TIntraWebHost {
public:
    std::string Templates;
    std::vector<std::tuple<std::string, int, std::string>> Shown;
    bool HasApplication() const override { return true; }
    bool HasServerController() const override { return true; }
    std::string TemplateDir() const override { return "  " + Templates + " "; }
    void ShowMessage(const std::string& text, int style, const std::string& file) override {
        Shown.emplace_back(text, style, file);
    }
};

TEST(WebErrorPage, IntraWebPageSavedBesideTheTemplates) {
    tracing::TTelvanModuleOptions options;
    options.SetWebPageTemplate("<title>t</title><%HTML_TAG%>");
    kvtest::TempDir dir;
    FakeIntraWeb host;
    host.Templates = dir.File("templates");
    std::filesystem::create_directories(host.Templates);
    kvtest::ScopedRestore restore(WebPageState().IntraWeb);
    WebPageState().IntraWeb = &host;
    std::vector<std::string> warnings;
    EXPECT_TRUE(IsIntraWebApplication());
    EXPECT_TRUE(SendWebErrorPage("x < y", options, [&](int, const std::string& m) { warnings.push_back(m); }));
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(host.Shown.size(), 1u);
    const std::string shown = "An error has occurred during program execution.<br>\r\nPlease read the following "
                              "information for further details.<br>\r\n<br>\r\nx &lt; y";
    EXPECT_EQ(std::get<0>(host.Shown[0]), shown);
    EXPECT_EQ(std::get<1>(host.Shown[0]), 2);
    // The temporary folder lies on the templates' file system: the page goes there, named relative to them.
    const std::string saved = tracing::TempFolder() + "/" + kIntraWebPageFile;
    EXPECT_EQ(std::get<2>(host.Shown[0]),
              std::filesystem::path(saved).lexically_relative(std::filesystem::absolute(host.Templates)).string());
    const std::string page = ReadAll(saved);
    EXPECT_EQ(page.rfind("<title>t</title>" + shown + "<!-- TelvanLog ID: ", 0), 0u) << page;
    EXPECT_EQ(page.substr(page.size() - 14), "<br>{%butnOk%}");
    std::filesystem::remove(saved);

    WebPageState().IntraWeb = nullptr;
    EXPECT_FALSE(IsIntraWebApplication());
}

}  // namespace

namespace {

// What a CGI program writes to its standard output is kept as its last page (each write replacing the one
// before) and saved as the report's LastHTMLPage.html in the private folder; a program started without a
// web server's request keeps nothing.
TEST(WebLastPage, EachPageACgiProgramWritesIsKeptAndSavedForTheReport) {
    kvtest::TempDir dir;
    tracing::TTelvanModuleOptions options;
    options.SetSendFlags(tracing::send_flags::kLastHtmlPage);
    const tracing::TTelvanModuleOptions* before = tracing::TTelvanModuleOptionsEx::CurrentOptions();
    tracing::TTelvanModuleOptionsEx::SetCurrentOptions(&options);
    const std::string file = TReportFiles(options).GetLastHtmlPageFileName();
    ASSERT_FALSE(file.empty());
    std::remove(file.c_str());
    tracing::HookingStart();
    ASSERT_TRUE(tracing::InstallStandardOutputHook());
    KeepLastHtmlPages();
    SetLastHtmlPage("");
    std::fflush(stdout);
    {
        kvtest::ScopedEnv env{{"REQUEST_METHOD", "GET"}};
        std::fputs("<html>first</html>", stdout);
        std::fflush(stdout);
        std::fputs("<html>second\nline</html>", stdout);
        std::fflush(stdout);
    }
    const std::string kept = LastHtmlPage();
    const std::string saved = ReadAll(file);
    {
        kvtest::ScopedEnv env{{"REQUEST_METHOD", nullptr}};
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    tracing::SetStandardOutputObserver({});
    tracing::RemoveDetour(tracing::CLibraryWrite());
    tracing::HookingStop();
    tracing::TTelvanModuleOptionsEx::SetCurrentOptions(before);
    EXPECT_EQ(kept, "<html>second\nline</html>");
    EXPECT_EQ(saved, "<html>second\r\nline</html>\r\n");
    EXPECT_EQ(LastHtmlPage(), kept) << "a write outside a web request replaced the page";
    std::remove(file.c_str());
}

}  // namespace

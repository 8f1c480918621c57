// Report mail through the user's mail program: the Simple MAPI calls a
// stand-in client library receives (the library named in the settings store),
// the failure texts, and the mailto URL that a stand-in mail program receives,
// decoded by Python's urllib (RFC 6068) as the oracle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/settings_store.h"
#include "platform/base/test_support/scripted_services.h"
#include "reporting/delivery/mail_client.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/options/module_options.h"

namespace {

using namespace reporting;

// Binary mode keeps "\r\n" as written, which the tests compare byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at "\n" only, so a "\r" before it stays in the line. A final line break adds no empty
// entry, so back() is the last record written.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives an empty string when getcwd fails.
std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A private settings store and the stand-in client's log and answers.
class MailClientTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one starts with its own folder, an empty
    // warning list and default options.
    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", nullptr}, {"FAKE_MAPI_LOG", nullptr}, {"FAKE_MAPI_SEND", nullptr},
                          {"FAKE_MAPI_LOGON", nullptr}};
    std::vector<std::pair<int, std::string>> warnings;
    tracing::TTelvanModuleOptions options;
    TMailClientEnvironment client;

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        setenv("FAKE_MAPI_LOG", dir.File("mapi.log").c_str(), 1);
        client.Options = &options;
        client.Warning = [this](int code, const std::string& text) { warnings.emplace_back(code, text); };
        // The prefix shows in the client's log that the name came from this callback and not from
        // the path: "/tmp/d/log.vnf" gives "seen-log.vnf". A path without a slash is kept whole,
        // since npos + 1 wraps to 0.
        client.AttachmentName = [](const std::string& path) { return "seen-" + path.substr(path.rfind('/') + 1); };
        // Names a file that is never created, so a test that registers no client cannot load a
        // mail library installed on the machine.
        client.FallbackLibrary = dir.File("no-such-mapi.so");
    }
    // Writes two linked entries: the client's name under the key itself, then the library path in
    // the subkey of that same name. The two names must match for the library to be found. A later
    // call replaces the library, which lets one test go through several.
    void RegisterClient(const std::string& library) {
        plat::SettingsStore store;
        store.WriteString(kMailClientsKey, "", "FakeMail");
        store.WriteString(std::string(kMailClientsKey) + "\\FakeMail", "DLLPath", library);
    }
    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the path is returned.
    std::string File(const std::string& name, const std::string& content = "x") {
        std::ofstream(dir.File(name), std::ios::binary) << content;
        return dir.File(name);
    }
};

TEST_F(MailClientTest, MapiReceivesRecipientsFilesAndFlags) {
    RegisterClient(KV_FAKE_MAPI_LIBRARY);
    options.SetSendFlags(0);
    const std::string extra = File("extra.txt"), log = File("log.vnf"), shot = File("Screenshot.png");
    // missing.xml is never created. The expected log holds three files, not four: the extra file
    // first, then the existing entries of the list in their order.
    const std::vector<std::string> list = {log, dir.File("missing.xml"), shot};
    const std::string before = CurrentFolder();
    // Commas and semicolons both separate recipients, and the trailing semicolon adds no empty
    // one. The line break in the subject arrives as one space, while the body keeps its own.
    ASSERT_TRUE(SendMapiMail("a@x.test, b@x.test;", "Bug\r\nreport", "Body\r\nline", &list, {extra}, client));
    EXPECT_EQ(CurrentFolder(), before);   // the client changed it while sending
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Lines(dir.File("mapi.log")),
              (std::vector<std::string>{
                  "LOGON\t0\t1", "SEND\t5e55\t1", "SUBJECT\tBug report", "NOTE\tBody\\r\\nline",
                  "RECIP\t1\ta@x.test\tSMTP:a@x.test", "RECIP\t1\tb@x.test\tSMTP:b@x.test", "FILES\t3\ttable",
                  "FILE\tffffffff\t" + extra + "\tseen-extra.txt", "FILE\tffffffff\t" + log + "\tseen-log.vnf",
                  "FILE\tffffffff\t" + shot + "\tseen-Screenshot.png", "LOGOFF\t5e55"}));

    // With send bit 0 the mail program shows the message first; a cancel there counts as sent.
    options.SetSendFlags(1);
    // 1 is the Simple MAPI code for a user abort.
    setenv("FAKE_MAPI_SEND", "1", 1);
    std::filesystem::remove(dir.File("mapi.log"));
    const std::vector<std::string> onlyMissing = {dir.File("gone.zip")};
    EXPECT_TRUE(SendMapiMail("a@x.test", "s", "b", &onlyMissing, {}, client));
    const auto lines = Lines(dir.File("mapi.log"));
    ASSERT_GE(lines.size(), 6u);
    // 9 is the log-on flag 1 plus the dialog flag 8; the send above, with option 0, passed 1
    // alone.
    EXPECT_EQ(lines[1], "SEND\t5e55\t9");
    // With one recipient the file count is the sixth record. When no listed file exists, the
    // client gets a null table with a count of 0.
    EXPECT_EQ(lines[5], "FILES\t0\tnone");
    EXPECT_TRUE(warnings.empty());
}

// The attempts get one step further each time: loading the library, finding its calls, logging on,
// sending. Each adds exactly one warning, so the list at the end also checks their order.
TEST_F(MailClientTest, MapiFailuresGiveTheirWarnings) {
    // No client registered and no library under the fallback name.
    EXPECT_FALSE(SendMapiMail("a@x.test", "s", "b", nullptr, {}, client));
    // A library without the three calls.
    RegisterClient("libz.so.1");
    EXPECT_FALSE(SendMapiMail("a@x.test", "s", "b", nullptr, {}, client));
    RegisterClient(KV_FAKE_MAPI_LIBRARY);
    setenv("FAKE_MAPI_LOGON", "3", 1);
    EXPECT_FALSE(SendMapiMail("a@x.test", "s", "b", nullptr, {}, client));
    // A refused log-on must stop the attempt before any message is handed over.
    EXPECT_EQ(ReadAll(dir.File("mapi.log")).find("SEND"), std::string::npos);
    setenv("FAKE_MAPI_LOGON", "0", 1);
    setenv("FAKE_MAPI_SEND", "2", 1);
    EXPECT_FALSE(SendMapiMessage("a@x.test", "s", "b", "a.txt; b.txt", client));
    EXPECT_EQ(warnings, (std::vector<std::pair<int, std::string>>{
                            {eeEmailMAPIError, "Cannot open the MAPI dll."},
                            {eeEmailMAPIError, "Cannot found the MAPI functions."},
                            {eeEmailMAPIError, "Cannot LogOn into the MAPI service."},
                            {eeEmailMAPIError, "Cannot send the MAPI message."}}));
    // Log-off ran after the failed send too.
    EXPECT_EQ(Lines(dir.File("mapi.log")).back(), "LOGOFF\t5e55");
}

// The dot is escaped but the hyphen is not, and bytes above 0x7F pass unchanged. In the URL the
// address list keeps its comma, and three line breaks part the body from the report.
TEST(MailtoText, EncodingByHand) {
    EXPECT_EQ(EncodeMailtoText("Error 5%"), "Error%205%25");
    EXPECT_EQ(EncodeMailtoText("a-b.c\r\n"), "a-b%2Ec%0D%0A");
    EXPECT_EQ(EncodeMailtoText("\xC3\xBC&?="), "\xC3\xBC%26%3F%3D");
    EXPECT_EQ(BuildMailtoUrl("a,b", "S", "B", "R"), "mailto:a,b?Subject=S&Body=B%0D%0A%0D%0A%0D%0AR");
}

// Backslashes count only before a quote. In the third case three of them and a quote give one
// backslash and a literal quote, while two and a quote give one backslash and open a quoted part.
// An empty pair of quotes is kept as an empty argument, and a doubled quote inside quotes stands
// for one.
TEST(MailtoText, CommandLineSplitTable) {
    struct Case {
        const char* Line;
        std::vector<std::string> Want;
    } cases[] = {
        {"mailer %1", {"mailer", "%1"}},
        {"\"/opt/My Mail/mail\" -compose \"%1\"", {"/opt/My Mail/mail", "-compose", "%1"}},
        {"a\\\\\\\"b c\\\\\"d e\"", {"a\\\"b", "c\\d e"}},
        {"  x  \"\" y", {"x", "", "y"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(SplitCommandLine(c.Line), c.Want);
    }
}

TEST_F(MailClientTest, MailtoCommandReceivesTheUrl) {
    const std::string out = dir.File("mailer-args.txt");
    plat::SettingsStore().WriteString(kMailtoCommandKey, "",
                                      "/usr/bin/python3 \"" + kvtest::SourceFile("tools/peers/fake_mailer.py") +
                                          "\" \"" + out + "\" \"%1\"");
    client.ReportText = "Report: 100% & <more>\r\nline 2";
    // The script's output is read right after the call, so the wait must leave Python time to
    // start and write it.
    client.MailtoWaitMs = 10000;
    const std::string body = "Steps:\r\n1. click \"Go\"\r\n\xC3\xBC";
    ASSERT_TRUE(SendMailtoCommand("a@x.test,b@x.test", "Error 5%", body, client));
    EXPECT_TRUE(warnings.empty());
    const auto args = Lines(out);
    // One line means the URL reached the program as a single argument, with its spaces, quotes and
    // line breaks escaped.
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].rfind("mailto:a@x.test,b@x.test?Subject=Error%205%25&Body=", 0), 0u) << args[0];

    const auto parsed = kvtest::RunOracle("mailto_parse.py", {out, dir.Path()});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    std::istringstream in(parsed.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << parsed.out;
    EXPECT_EQ(lines[0], "TO\ta@x.test,b@x.test");
    EXPECT_EQ(lines[1].substr(0, 8), "HEADER\tS");
    // The text after the last tab is the path of a file holding the decoded value, so values with
    // line breaks can be compared exactly.
    EXPECT_EQ(ReadAll(lines[1].substr(lines[1].rfind('\t') + 1)), "Error 5%");
    EXPECT_EQ(ReadAll(lines[2].substr(lines[2].rfind('\t') + 1)), body + "\r\n\r\n\r\n" + client.ReportText);
}

// With no command stored, the URL goes to the scripted shell. Once a command is stored, its own
// start failure is reported, with the system's error text. The first, successful call adds no
// warning, hence two in all.
TEST_F(MailClientTest, MailtoWithoutCommandGoesToTheShell) {
    plat::ScriptedServices services;
    client.ReportText = "R";
    EXPECT_TRUE(SendMailtoCommand("a@x.test", "S", "B", client));
    EXPECT_EQ(services.Opened(), (std::vector<std::string>{"mailto:a@x.test?Subject=S&Body=B%0D%0A%0D%0A%0D%0AR"}));
    services.shell->result = false;
    EXPECT_FALSE(SendMailtoCommand("a@x.test", "S", "B", client));
    plat::SettingsStore().WriteString(kMailtoCommandKey, "", "/nonexistent/mailer \"%1\"");
    EXPECT_FALSE(SendMailtoCommand("a@x.test", "S", "B", client));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].first, eeEmailShellError);
    EXPECT_EQ(warnings[1], (std::pair<int, std::string>{eeEmailShellError, "No such file or directory"}));
}

}  // namespace

// Names and contents of the report's files, the log access and the duplicate
// count; everything lands in the private temporary folder.
#include "reporting/artefacts/report_files.h"

#include "reporting/tests/report/report_fixture.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/options/module_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace reporting {
namespace {

// The bytes a save of the log writes.
std::uint64_t SavedSizeOf(const TLogFile& log) {
    std::uint64_t size = 0;
    for (const std::string& block : log.Reports) size += block.size() + 2;
    return size;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ReportFiles, AttachmentNamesByComputerAndTimeBits) {
    tracing::TTelvanModuleOptions options;
    TReportFiles files(options);
    files.ComputerName = "PC1";
    files.ExceptionTime = 45322.0 + 86399.0 / 86400.0;  // 2024-01-31 23:59:59
    struct Case {
        std::uint16_t flags;
        const char* name;
    };
    using namespace tracing::send_flags;
    const Case cases[] = {{0, "BugReport.zip"},
                          {kComputerNameInNames, "BugReport__PC1.zip"},
                          {kDateTimeInNames, "BugReport__20240131235959.zip"},
                          {kComputerNameInNames | kDateTimeInNames, "BugReport__PC1__20240131235959.zip"}};
    for (const Case& c : cases) {
        options.SetSendFlags(c.flags);
        EXPECT_EQ(files.GetAttachmentFileName(files.GetZipFileName()), c.name) << c.flags;
    }
    options.SetSendFlags(kComputerNameInNames);
    EXPECT_EQ(files.GetAttachmentFileName("/x/y/noext"), "noext__PC1");
}

TEST(ReportFiles, FilesExistOnlyByTheirBitsAndStayInThePrivateFolder) {
    kvtest::TempDir logDir;
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation(logDir.File("span.vnf"));
    TReportFiles files(options);
    const std::string temp = files.TempFolder();
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    using namespace tracing::send_flags;
    options.SetSendFlags(0);
    EXPECT_EQ(files.GetScreenshotFileName(), "");
    EXPECT_EQ(files.GetXmlCopyFileName(), "");
    EXPECT_EQ(files.GetLastHtmlPageFileName(), "");
    options.SetSendFlags(kScreenshot | kXmlLog | kLastHtmlPage);
    EXPECT_EQ(files.GetScreenshotFileName(), temp + "Screenshot.png");
    EXPECT_EQ(files.GetScreenshotAttachment(), "");
    files.AttachScreenshot = true;
    EXPECT_EQ(files.GetScreenshotAttachment(), temp + "Screenshot.png");
    EXPECT_EQ(files.GetLogCopyFileName(), temp + "span.vnf");
    EXPECT_EQ(files.GetXmlCopyFileName(), temp + "span.xml");
    // A page bit without a page text: no attachment.
    EXPECT_EQ(files.GetLastHtmlPageAttachment(), "");
    files.LastHtmlPage = "<html>\nerror\n</html>";
    EXPECT_EQ(files.GetLastHtmlPageAttachment(), temp + "LastHTMLPage.html");
    files.ModuleHandle = 0x00005555DEAD0000ull;
    const std::string carrier = files.GetOptionsCarryFileName();
    EXPECT_EQ(carrier.substr(carrier.size() - 20), "00005555DEAD0000.bin");

    const auto options2 = fixture::Options();
    files.LogText = BuildBugReport(*options2, fixture::Input()).ReportText + "\r\n\r\n";
    files.WriteLogCopy();
    files.WriteXmlReportCopy();
    files.SaveLastHtmlPage(files.LastHtmlPage);

    // The log copy ends in exactly three CR LF when the text already did.
    const std::string copy = ReadFile(files.GetLogCopyFileName());
    ASSERT_GE(copy.size(), 8u);
    EXPECT_EQ(copy.substr(copy.size() - 8), "--\r\n\r\n\r\n");
    EXPECT_EQ(ReadFile(temp + "LastHTMLPage.html"), "<html>\r\nerror\r\n</html>\r\n");
    EXPECT_EQ(ReadWholeTextFile(temp + "LastHTMLPage.html"), "<html>\r\nerror\r\n</html>\r\n");
    EXPECT_EQ(ReadWholeTextFile(temp + "missing.html"), "");
    EXPECT_EQ(ReadWholeTextFile(""), "");
    if (kvtest::HaveOracle(kvtest::ProgramAvailable("xmllint"), "the program xmllint")) {
        EXPECT_EQ(kvtest::RunProcess({"xmllint", "--noout", files.GetXmlCopyFileName()}).exitCode, 0);
    }
    EXPECT_NE(ReadFile(files.GetXmlCopyFileName()).find("Value=\"3F1A0000-B2C4D5E6\""), std::string::npos);

    // Nothing else was written: the private folder holds exactly these files,
    // and the log folder nothing at all.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) names.insert(entry.path().filename());
    for (const char* name : {"span.vnf", "span.xml", "LastHTMLPage.html"}) EXPECT_EQ(names.count(name), 1u) << name;
    for (const auto& name : names)
        EXPECT_TRUE(name == "span.vnf" || name == "span.xml" || name == "LastHTMLPage.html" ||
                    name.rfind("kvtest-", 0) == 0)
            << name;
    EXPECT_TRUE(std::filesystem::is_empty(logDir.Path()));

    // A text without its closing breaks gets them.
    files.LogText = "TelvanLog 7.0\r\nline";
    files.WriteLogCopy();
    EXPECT_EQ(ReadFile(files.GetLogCopyFileName()), "TelvanLog 7.0\r\nline\r\n\r\n\r\n");
}

// The report log's folders are made private to the user, like the log in them: in the folder the options
// name, and in the per-user folder a log goes to when that one cannot be written.
TEST(ReportFiles, TheLogsFoldersArePrivateToTheUser) {
    struct UmaskScope {
        mode_t old = umask(022);
        ~UmaskScope() { umask(old); }
    } mask;
    kvtest::TempDir dir;
    const std::string data = dir.File("data");
    kvtest::ScopedEnv env{{"XDG_DATA_HOME", data.c_str()}};
    const struct {
        std::string location;
        std::vector<std::string> folders;
    } cases[] = {
        {dir.File("logs/deep/span.vnf"), {dir.File("logs"), dir.File("logs/deep")}},
        {"/proc/no-such-folder/span.vnf",
         {data + "/TelvanLog", data + "/TelvanLog/" + std::filesystem::read_symlink("/proc/self/exe").stem().string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        tracing::TTelvanModuleOptions options;
        options.SetLogLocation(c.location);
        TReportFiles files(options);
        std::string toSend;
        SaveReportToLog(files, BuildBugReport(*fixture::Options(), fixture::Input()).ReportText, toSend, {});
        files.CloseLogFile();
        struct stat st {};
        ASSERT_EQ(::stat(files.LogPath().c_str(), &st), 0) << files.LogPath();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << files.LogPath();
        for (const std::string& folder : c.folders) {
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
        }
    }
}

TEST(ReportFiles, DuplicatesAreCountedInTheStoredReport) {
    kvtest::TempDir logDir;
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation(logDir.File("span.vnf"));
    options.SetLogFlags(tracing::log_flags::kNoDuplicates);
    TReportFiles files(options);
    const auto reportOptions = fixture::Options();
    {
        TLogFile& log = files.OpenLogFile();
        log.AddReport(BuildBugReport(*reportOptions, fixture::Input()).ReportText, 10);
        // A second report whose count field is hidden.
        reportOptions->SetReportFields(tracing::TReportFields().set(12));
        TReportInput other = fixture::Input();
        other.BugId = "OTHER-1";
        log.AddReport(BuildBugReport(*reportOptions, other).ReportText, 10);
        log.Save();
        files.CloseLogFile();
    }
    files.BugId = "NEW-0";
    files.CheckDuplicateReport(true);
    EXPECT_FALSE(files.IsDuplicate());
    EXPECT_EQ(files.Log(), nullptr);

    files.BugId = "3F1A0000-B2C4D5E6";
    files.CheckDuplicateReport(true);
    EXPECT_TRUE(files.IsDuplicate());
    files.CheckDuplicateReport(true);
    files.BugId = "OTHER-1";
    files.CheckDuplicateReport(true);
    files.CheckDuplicateReport(false);
    EXPECT_TRUE(files.IsDuplicate());

    TLogFile log(logDir.File("span.vnf"), true);
    ASSERT_EQ(log.ReportCount(), 2);
    EXPECT_EQ(log.GetFieldValue("2.8", 0), "3");
    EXPECT_EQ(log.GetFieldValue("2.9", 0), "New");
    EXPECT_EQ(log.GetFieldValue("2.8", 1), "2");
    // Inserted after the last item of its section; a caption wider than the
    // section's names pushes its colon to the right.
    EXPECT_NE(log.Reports[1].find("  2.7 ID: OTHER-1\r\n  2.8 Count: 2\r\n\r\n"), std::string::npos) << log.Reports[1];

    // Without the flag nothing is looked up.
    options.SetLogFlags(0);
    files.CheckDuplicateReport(true);
    EXPECT_FALSE(files.IsDuplicate());
}

TEST(ReportFiles, ChangedLogPathReopensTheLog) {
    kvtest::TempDir dir;
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation(dir.File("a.vnf"));
    TReportFiles files(options);
    TLogFile* first = &files.OpenLogFile();
    EXPECT_EQ(&files.OpenLogFile(), first);
    options.SetLogLocation(dir.File("b.vnf"));
    TLogFile& second = files.OpenLogFile();
    EXPECT_EQ(second.FileName, dir.File("b.vnf"));
    files.CloseLogFile();
    EXPECT_EQ(files.Log(), nullptr);
}

}  // namespace
}  // namespace reporting

namespace reporting {
namespace {

TEST(ReportFiles, SaveReportToLogWithEventsFailuresAndRetries) {
    kvtest::TempDir dir;
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation(dir.File("span.vnf"));
    options.SetMaxLogEntries(2);
    TReportFiles files(options);
    const auto reportOptions = fixture::Options();
    std::vector<std::string> events;
    TLogSaveHooks hooks;
    hooks.BeforeLogSave = [&](bool&) { events.push_back("before"); };
    hooks.LogSaveFailed = [&](bool&) { events.push_back("failed"); };
    hooks.AfterLogSave = [&] { events.push_back("after"); };
    hooks.ReportLogError = [&](const std::string& m) { events.push_back("warning " + m.substr(0, 11)); };
    std::string toSend;
    for (const char* id : {"A-1", "B-2", "C-3"}) {
        TReportInput in = fixture::Input();
        in.BugId = id;
        SaveReportToLog(files, BuildBugReport(*reportOptions, in).ReportText, toSend, hooks);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "before", "after", "before", "after"}));
    EXPECT_EQ(files.Log(), nullptr);
    {
        TLogFile log(dir.File("span.vnf"), true);
        ASSERT_EQ(log.ReportCount(), 2);
        EXPECT_EQ(log.GetFieldValue("2.7", 0), "B-2");
        EXPECT_EQ(log.GetFieldValue("2.7", 1), "C-3");
    }
    // With the whole-log bit the text to send is the log.
    options.SetSendFlags(tracing::send_flags::kWholeLog);
    SaveReportToLog(files, BuildBugReport(*reportOptions, fixture::Input()).ReportText, toSend, hooks);
    TLogFile sent;
    sent.LoadFromText(toSend);
    ASSERT_EQ(sent.ReportCount(), 2);
    EXPECT_EQ(sent.GetFieldValue("2.7", 0), "C-3");
    EXPECT_EQ(sent.GetFieldValue("2.7", 1), "3F1A0000-B2C4D5E6");

    // A vetoed save keeps the report out of the file, and the failure event runs.
    events.clear();
    hooks.BeforeLogSave = [&](bool& execute) { execute = false; };
    const std::string before = TLogFile(dir.File("span.vnf"), true).LogText();
    SaveReportToLog(files, BuildBugReport(*reportOptions, fixture::Input()).ReportText, toSend, hooks);
    EXPECT_EQ(TLogFile(dir.File("span.vnf"), true).LogText(), before);
    EXPECT_EQ(events, (std::vector<std::string>{"failed", "after"}));

    // A save that fails once and is retried stores the report once. For the
    // first try the log's path is a folder, which nobody (root included) opens
    // as a file, and the user's folders the log would move to lie below a
    // file, so they cannot be made; the failure event puts the log back.
    events.clear();
    hooks.BeforeLogSave = {};
    const std::string logPath = dir.File("span.vnf"), kept = dir.File("span.vnf.kept");
    ASSERT_EQ(std::rename(logPath.c_str(), kept.c_str()), 0);
    ASSERT_EQ(::mkdir(logPath.c_str(), 0700), 0);
    std::ofstream(dir.File("plain-file")) << "not a folder";
    int tries = 0;
    hooks.LogSaveFailed = [&](bool& retry) {
        events.push_back("failed");
        ::rmdir(logPath.c_str());
        std::rename(kept.c_str(), logPath.c_str());
        retry = ++tries == 1;
    };
    TReportInput in = fixture::Input();
    in.BugId = "R-9";
    {
        const std::string noConfig = dir.File("plain-file/config"), noData = dir.File("plain-file/data");
        kvtest::ScopedEnv noFallback({{"XDG_CONFIG_HOME", noConfig.c_str()}, {"XDG_DATA_HOME", noData.c_str()}});
        SaveReportToLog(files, BuildBugReport(*reportOptions, in).ReportText, toSend, hooks);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"warning Cannot open", "failed", "after"}));
    TLogFile log(logPath, true);
    ASSERT_EQ(log.ReportCount(), 2);
    EXPECT_EQ(log.GetFieldValue("2.7", 1), "R-9");
    EXPECT_NE(log.GetFieldValue("2.7", 0), "R-9");
}

// Two processes that store reports in one log at the same moment (the same program twice, or a program
// and its dialog program) keep every report: each reads the log, adds to it and saves it while no other
// writer does.
TEST(ReportFiles, TwoProcessesAddingToOneLogKeepEveryReport) {
    kvtest::TempDir dir;
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation(dir.File("span.vnf"));
    options.SetMaxLogEntries(1000);
    constexpr int kReports = 40;
    // The report of each id, made from one built report: ids of one length stand in for the built one's.
    const std::string built = BuildBugReport(*fixture::Options(), fixture::Input()).ReportText;
    const std::string builtId = fixture::Input().BugId;
    const auto idOf = [&](const std::string& who, int i) {
        std::string id = who + "-" + std::to_string(i) + "-";
        return id + std::string(builtId.size() - id.size(), '0');
    };
    const auto add = [&](const std::string& who) {
        TReportFiles files(options, dir.Path());
        bool failed = false;
        TLogSaveHooks hooks;
        hooks.ReportLogError = [&](const std::string&) { failed = true; };
        for (int i = 0; i < kReports; ++i) {
            std::string text = built;
            for (std::size_t at = text.find(builtId); at != std::string::npos; at = text.find(builtId, at + 1))
                text.replace(at, builtId.size(), idOf(who, i));
            std::string toSend;
            SaveReportToLog(files, text, toSend, hooks);
        }
        return !failed;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(add("child") ? 0 : 1);
    EXPECT_TRUE(add("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TLogFile log(dir.File("span.vnf"), true);
    EXPECT_EQ(log.ReportCount(), 2 * kReports);
    int lost = 0;
    for (const char* who : {"child", "parent"})
        for (int i = 0; i < kReports; ++i)
            if (log.FindReport({"2.7"}, {idOf(who, i)}) == -1) ++lost;
    EXPECT_EQ(lost, 0);
}

// Programs that fault at the same moment into one log near its bound, on a machine whose processors are all
// busy: each writer reads the whole log, adds its report and saves it whole (dropping the oldest reports to
// stay within the bound), which takes a while with a log this large when the writer gets little of the
// processors. Every writer waits for those before it as long as they work, so that every report is kept,
// none twice, and the log stays within its bound.
TEST(ReportFiles, ProcessesFaultingAtOnceIntoALogNearItsBoundKeepEveryReport) {
    const std::string built = BuildBugReport(*fixture::Options(), fixture::Input()).ReportText;
    const std::string builtId = fixture::Input().BugId;
    const auto withId = [&](const std::string& id) {
        std::string text = built;
        for (std::size_t at = text.find(builtId); at != std::string::npos; at = text.find(builtId, at + 1))
            text.replace(at, builtId.size(), id);
        return text;
    };
    const auto idOf = [&](const std::string& who, int i) {
        std::string id = who + std::to_string(i) + "-";
        return id + std::string(builtId.size() - id.size(), '0');
    };
    // The processors kept busy by as many spinning processes as there are processors, ended by the test.
    struct Load {
        std::vector<pid_t> spinners;
        Load() {
            const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
            for (long i = 0; i < processors; ++i) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    volatile std::uint64_t n = 0;
                    for (;;) n = n + 1;
                }
                if (pid > 0) spinners.push_back(pid);
            }
        }
        ~Load() {
            for (pid_t pid : spinners) ::kill(pid, SIGKILL);
            for (pid_t pid : spinners) ::waitpid(pid, nullptr, 0);
        }
    };
    for (const int writers : {2, 4}) {
        SCOPED_TRACE(std::to_string(writers) + " writers");
        kvtest::TempDir dir;
        const std::string path = dir.File("span.vnf");
        // The log in reports of 512 KiB, and a last one that fills it to half a report below its bound.
        {
            TLogFile log(path, false);
            const std::string padding = std::string(512 * 1024, 'x') + "\r\n";
            int i = 0;
            for (; SavedSizeOf(log) + 2 * padding.size() < TLogFile::kMaxLogBytes; ++i)
                log.AddReport(withId(idOf("old", i)) + padding, -1);
            const std::size_t rest = TLogFile::kMaxLogBytes - SavedSizeOf(log) - built.size() / 2;
            log.AddReport(withId(idOf("old", i)) + std::string(rest - built.size() - 10, 'y') + "\r\n", -1);
            log.Save();
        }
        const std::uint64_t before = std::filesystem::file_size(path);
        ASSERT_GT(before, TLogFile::kMaxLogBytes - built.size());
        tracing::TTelvanModuleOptions options;
        options.SetLogLocation(path);
        options.SetMaxLogEntries(1000);
        std::vector<pid_t> children;
        {
            Load load;
            // Made after the load, whose processes would keep its writing end open.
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            for (int w = 0; w < writers; ++w) {
                const pid_t pid = ::fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    // Writers get less of the processors than the load: a busy machine's share.
                    if (::nice(10) == -1 && errno != 0) ::_exit(3);
                    ::close(go[1]);
                    char c = 0;
                    if (::read(go[0], &c, 1) < 0) ::_exit(3);
                    TReportFiles files(options, dir.Path());
                    bool failed = false;
                    TLogSaveHooks hooks;
                    hooks.ReportLogError = [&](const std::string& message) {
                        std::fprintf(stderr, "writer %d: %s\n", w, message.c_str());
                        failed = true;
                    };
                    std::string toSend;
                    SaveReportToLog(files, withId(idOf("new", w)), toSend, hooks);
                    ::_exit(failed ? 1 : 0);
                }
                children.push_back(pid);
            }
            ::close(go[0]);
            ::close(go[1]);  // all start at once
            for (pid_t pid : children) {
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer lost its report";
            }
        }
        TLogFile log(path, true);
        for (int w = 0; w < writers; ++w) {
            SCOPED_TRACE(w);
            EXPECT_NE(log.FindReport({"2.7"}, {idOf("new", w)}), -1);
        }
        // Each once, the oldest reports gone as far as the bound asks, the newest old report still there.
        std::set<std::string> ids;
        for (std::int32_t i = 0; i < log.ReportCount(); ++i) ids.insert(log.GetFieldValue("2.7", i));
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(log.ReportCount()));
        EXPECT_LE(std::filesystem::file_size(path), TLogFile::kMaxLogBytes);
        EXPECT_EQ(log.GetFieldValue("2.7", log.ReportCount() - writers - 1).rfind("old", 0), 0u);
        EXPECT_EQ(log.FindReport({"2.7"}, {idOf("old", 0)}), -1);
    }
}

TEST(ReportFiles, LogOfAnotherProgramVersionIsDeleted) {
    kvtest::TempDir dir;
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation(dir.File("span.vnf"));
    options.SetLogFlags(tracing::log_flags::kDeleteOnNewVersion);
    TReportFiles files(options);
    std::string toSend;
    SaveReportToLog(files, BuildBugReport(*fixture::Options(), fixture::Input()).ReportText, toSend, {});
    DeleteLogOfOtherVersion(files, "2.1.0.7");
    EXPECT_TRUE(std::filesystem::exists(dir.File("span.vnf")));
    DeleteLogOfOtherVersion(files, "2.2.0.0");
    EXPECT_FALSE(std::filesystem::exists(dir.File("span.vnf")));
}

}  // namespace
}  // namespace reporting

// The report log: adding, limits, field reads and writes, saving and loading,
// and damaged or cut files.
#include "reporting/log/log_file.h"

#include "platform/base/text.h"

#include "reporting/tests/report/report_fixture.h"
#include "tools/testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace reporting {
namespace {

std::string ReportWithId(const std::string& id) {
    const auto options = fixture::Options();
    TReportInput in = fixture::Input();
    in.BugId = id;
    return BuildBugReport(*options, in).ReportText;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogFile, LimitFindAndFieldsOfStoredReports) {
    TLogFile log;
    for (const char* id : {"A-1", "B-2", "C-3"}) log.AddReport(ReportWithId(id), 3);
    ASSERT_EQ(log.ReportCount(), 3);
    EXPECT_EQ(log.FindReport({"2.7"}, {"B-2"}), 1);
    EXPECT_EQ(log.FindReport({"2.7"}, {"X-9"}), -1);
    EXPECT_EQ(log.FindReport({"1.3", "2.7"}, {"9.9", "C-3"}), 2);
    // Report number max + 1 drops the oldest; -1 drops nothing.
    log.AddReport(ReportWithId("D-4"), 3);
    ASSERT_EQ(log.ReportCount(), 3);
    EXPECT_EQ(log.GetFieldValue("2.7", 0), "B-2");
    log.AddReport(ReportWithId("E-5"), -1);
    EXPECT_EQ(log.ReportCount(), 4);

    EXPECT_EQ(log.GetFieldValue("1.3", 1), "2.1.0.7");
    EXPECT_EQ(log.GetFieldValue("2.8", 1), "1");
    EXPECT_EQ(log.GetFieldValue("3.3", 1), "eng@example.invalid");
    EXPECT_EQ(log.GetFieldValue("2.6", 1), fixture::kMessage);
    EXPECT_EQ(log.GetFieldValue("3.5", 1), plat::Trim(fixture::kPrivileges));
    EXPECT_EQ(log.GetFieldValue("2.7", 7), "");
    EXPECT_EQ(log.GetFieldValue("4.1", 1), "");

    // The count grows in place; the fields after it stay.
    log.SetFieldValue("2.8", "2", 1, "Count");
    EXPECT_EQ(log.GetFieldValue("2.8", 1), "2");
    EXPECT_EQ(log.GetFieldValue("2.9", 1), "New");
    EXPECT_NE(log.Reports[1].find("\r\n  2.8 Count  : 2\r\n  2.9 Status : New\r\n"), std::string::npos);
}

TEST(LogFile, MissingFieldIsInsertedAtTheColonColumnOfItsSection) {
    TLogFile log;
    log.AddReport(ReportWithId("A-1"), 5);
    log.SetFieldValue("2.10", "checked by hand", 0, "Note");
    EXPECT_NE(log.Reports[0].find("  2.9 Status : New\r\n  2.10 Note  : checked by hand\r\n\r\nUser:"),
              std::string::npos)
        << log.Reports[0];
    EXPECT_EQ(log.GetFieldValue("2.10", 0), "checked by hand");
    // No item of the section: nothing happens.
    const std::string before = log.Reports[0];
    log.SetFieldValue("6.1", "x", 0, "Type");
    EXPECT_EQ(log.Reports[0], before);
}

TEST(LogFile, MultiLineValuesComeBackWithTheirColonsAndFullStops) {
    TLogFile log;
    log.AddReport(ReportWithId("A-1"), 5);
    const std::string value = "first: line.\r\n\r\nthird: line";
    log.SetFieldValue("2.10", value, 0, "Note");
    EXPECT_EQ(log.GetFieldValue("2.10", 0), value);
    EXPECT_EQ(log.FindReport({"2.10"}, {value}), 0);
    log.SetFieldValue("2.10", "short", 0, "Note");
    EXPECT_EQ(log.GetFieldValue("2.10", 0), "short");
    EXPECT_EQ(log.GetFieldValue("3.3", 0), "eng@example.invalid");
}

TEST(LogFile, SaveLoadSaveGivesTheSameBytes) {
    kvtest::TempDir dir;
    const std::string path = dir.File("span.vnf");
    {
        TLogFile log(path, false);
        EXPECT_EQ(log.ReportCount(), 0);
        for (const char* id : {"A-1", "B-2", "C-3"}) log.AddReport(ReportWithId(id), 10);
        log.Save();
    }
    const std::string first = ReadFile(path);
    // The file ends with the last report's last line and four CR LF.
    const std::string end = "   " + std::string(83, '-') + "\r\n\r\n\r\n\r\n";
    ASSERT_GE(first.size(), end.size());
    EXPECT_EQ(first.substr(first.size() - end.size()), end);
    std::string second;
    {
        TLogFile log(path, false);
        ASSERT_EQ(log.ReportCount(), 3);
        EXPECT_EQ(log.GetFieldValue("2.7", 2), "C-3");
        log.Save();
        second = ReadFile(path);
    }
    {
        TLogFile log(path, false);
        ASSERT_EQ(log.ReportCount(), 3);
        log.Save();
    }
    EXPECT_EQ(ReadFile(path), second);
    // Fewer reports cut the file.
    {
        TLogFile log(path, false);
        log.Reports.resize(1);
        log.Save();
    }
    TLogFile one(path, true);
    EXPECT_EQ(one.ReportCount(), 1);
    EXPECT_EQ(one.GetFieldValue("2.7", 0), "A-1");
    EXPECT_THROW(one.Save(), ELogFileError);
}

TEST(LogFile, LoneLineFeedsAndFilesWithoutReports) {
    TLogFile log;
    log.AddReport(ReportWithId("A-1"), 10);
    log.AddReport(ReportWithId("B-2"), 10);
    std::string lf;
    for (char c : log.SavedText())
        if (c != '\r') lf += c;
    TLogFile loaded;
    loaded.LoadFromText(lf);
    ASSERT_EQ(loaded.ReportCount(), 2);
    EXPECT_EQ(loaded.GetFieldValue("2.7", 1), "B-2");
    EXPECT_EQ(loaded.GetFieldValue("2.6", 0), fixture::kMessage);

    loaded.LoadFromText("just some text\r\n\r\n\r\n\r\nand more\r\n-\r\n");
    EXPECT_EQ(loaded.ReportCount(), 0);
    loaded.LoadFromText("short");
    EXPECT_EQ(loaded.ReportCount(), 0);
    // Line breaks before the first report are passed over.
    loaded.LoadFromText("\r\n\r\n\r\n\r\n\r\n" + log.SavedText());
    ASSERT_EQ(loaded.ReportCount(), 2);
    EXPECT_EQ(loaded.ReportVersion(0), "7.0");
}

TEST(LogFile, CutOrDamagedLogsReadBackWhatPrecedesTheDamage) {
    TLogFile log;
    for (const char* id : {"A-1", "B-2", "C-3"}) log.AddReport(ReportWithId(id), 10);
    const std::string saved = log.SavedText();
    TLogFile whole;
    whole.LoadFromText(saved);
    ASSERT_EQ(whole.ReportCount(), 3);
    // The end of each block in the file.
    std::vector<std::size_t> ends;
    std::size_t p = 0;
    for (int i = 0; i < 3; ++i) {
        p = saved.find("\r\n\r\n\r\n\r\n", p) + 8;
        ends.push_back(p);
    }
    for (std::size_t cut = 0; cut <= saved.size(); cut += 7) {
        TLogFile loaded;
        loaded.LoadFromText(std::string_view(saved).substr(0, cut));
        std::size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut) ++complete;
        ASSERT_GE(loaded.ReportCount(), static_cast<std::int32_t>(complete)) << cut;
        for (std::size_t i = 0; i < complete; ++i) EXPECT_EQ(loaded.Reports[i], whole.Reports[i]) << cut;
        // A partly kept report is the start of the stored one.
        if (loaded.ReportCount() > static_cast<std::int32_t>(complete)) {
            const std::string& partial = loaded.Reports[complete];
            const std::string body = partial.substr(0, partial.size() - 6);
            EXPECT_EQ(whole.Reports[complete].compare(0, body.size(), body), 0) << cut;
        }
    }
    for (std::size_t at = 0; at < saved.size(); at += 13) {
        std::string damaged = saved;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        TLogFile loaded;
        loaded.LoadFromText(damaged);
        std::size_t before = 0;
        while (before < ends.size() && ends[before] <= at) ++before;
        ASSERT_GE(loaded.ReportCount(), static_cast<std::int32_t>(before > 0 ? before - 1 : 0)) << at;
        for (std::size_t i = 0; i + 1 < before; ++i) EXPECT_EQ(loaded.Reports[i], whole.Reports[i]) << at;
        for (std::int32_t i = 0; i < loaded.ReportCount(); ++i) (void)loaded.GetFieldValue("2.7", i);
        (void)loaded.XmlDocument();
    }
}

// A save replaces the whole log in one step: a reader that opened the old log still reads the old text
// whole (a save in place would have changed it under the reader, and a kill midway would leave old and new
// text mixed). A new log is private to its user, and a saved one keeps its permissions.
TEST(LogFile, ASaveReplacesTheLogWhole) {
    kvtest::TempDir dir;
    const std::string path = dir.File("span.vnf");
    {
        TLogFile log(path, false);
        log.AddReport(ReportWithId("A-1"), 10);
        log.Save();
    }
    const std::string old = ReadFile(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream reader(path, std::ios::binary);
    {
        TLogFile log(path, false);
        log.AddReport(ReportWithId("B-2"), 10);
        log.Save();
    }
    std::ostringstream held;
    held << reader.rdbuf();
    EXPECT_TRUE(held.str() == old) << "the old log changed under its reader";
    TLogFile saved(path, true);
    ASSERT_EQ(saved.ReportCount(), 2);
    EXPECT_EQ(saved.GetFieldValue("2.7", 1), "B-2");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
}

// A log is read within a bound, with an error that names the file past it; a FIFO under the log's name is
// refused at once rather than waited on.
TEST(LogFile, ALogPastItsBoundOrNoFileIsRefused) {
    kvtest::TempDir dir;
    const std::string large = dir.File("large.vnf");
    {
        std::ofstream out(large, std::ios::binary);
        out << ReportWithId("A-1");
    }
    std::filesystem::resize_file(large, TLogFile::kMaxLogBytes + 1);
    const std::string fifo = dir.File("fifo.vnf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, message;
    } cases[] = {{large, "\"" + large + "\" is larger than 64 MiB"}, {fifo, "\"" + fifo + "\": it is a FIFO"}};
    for (const Case& c : cases) {
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(c.path + (readOnly ? " read only" : ""));
            try {
                TLogFile log(c.path, readOnly);
                ADD_FAILURE() << "read";
            } catch (const ELogFileError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
}

// The log is kept within the bound it is read with, the oldest reports going first, so that a log near its
// bound takes the next report and reads back. Reports of 1 MiB (their blocks with the three line breaks
// after the text), each saved with one more line break: 63 of them take 63 * 1,048,578 = 66,060,414 bytes
// of the 67,108,864. A report twice as large brings 2,097,154 more, 68,157,568 in all; without the oldest
// report 67,108,990 is still 126 past the bound, without the two oldest 66,060,412 is within it. A report
// that alone is past the bound is refused, and the log keeps what it held.
TEST(LogFile, TheLogIsKeptWithinItsBoundOldestReportsFirst) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A report text of the given size (its block adds three CR LF) whose first line names it; it does not
    // end with a line break, so every block is saved with exactly one more CR LF.
    const auto report = [](const std::string& name, std::size_t size) {
        std::string text = name + "\r\n-\r\n|";
        const std::string line = std::string(998, 'x') + "\r\n";
        while (text.size() + line.size() < size) text += line;
        text.append(size - text.size(), 'y');
        return text;
    };
    kvtest::TempDir dir;
    const std::string path = dir.File("span.vnf");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 1; i <= 63; ++i) out << report("old " + std::to_string(i), kBlock - 6) << "\r\n\r\n\r\n\r\n";
    }
    ASSERT_EQ(std::filesystem::file_size(path), 66060414u);
    {
        TLogFile log(path, false);
        ASSERT_EQ(log.ReportCount(), 63);
        log.AddReport(report("new", 2 * kBlock - 6), -1);
        EXPECT_EQ(log.ReportCount(), 62);
        log.Save();
    }
    EXPECT_EQ(std::filesystem::file_size(path), 66060412u);
    TLogFile log(path, false);
    ASSERT_EQ(log.ReportCount(), 62);
    EXPECT_EQ(log.Reports.front().substr(0, 7), "old 3\r\n");
    EXPECT_EQ(log.Reports.back().substr(0, 5), "new\r\n");
    EXPECT_THROW(log.AddReport(report("huge", TLogFile::kMaxLogBytes), -1), ELogFileError);
    EXPECT_EQ(log.ReportCount(), 62);
    EXPECT_EQ(log.Reports.front().substr(0, 7), "old 3\r\n");
}

TEST(LogFile, UnwritableFolderMovesTheLogIntoThePerUserFolder) {
    kvtest::TempDir dir;
    const std::string name = "/proc/no-such-folder/span.vnf";
    TLogFile log(name, false);
    EXPECT_NE(log.FileName, name);
    EXPECT_EQ(log.ReportCount(), 0);
}

}  // namespace
}  // namespace reporting

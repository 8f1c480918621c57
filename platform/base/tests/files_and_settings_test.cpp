#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/settings_store.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/base/text_file.h"
#include "tools/testsupport/testsupport.h"

using namespace plat;

TEST(TextFileReader, LineEndsAndTheEndOfTheFile) {
    auto reader = TextFileReader::FromBytes("one\r\ntwo\nthree\rfour\r\n\r\nlast");
    for (const char* expected : {"one", "two", "three", "four", "", "last"}) EXPECT_EQ(reader.ReadLine(), expected);
    EXPECT_TRUE(reader.Eof());
    // Past the end every line reads as empty text.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.LineNumber(), 6);
}

TEST(TextFileReader, DecodesTheAnsiCodePage) {
    kvtest::TempDir dir;
    WriteFileText(dir.File("a.txt"), "\xCF\xF0\xEE\xE2\xEE\xE4\r\n12,5\r\n");
    TextFileReader reader(dir.File("a.txt"));
    EXPECT_EQ(reader.ReadLine(), "Провод");
    EXPECT_EQ(reader.ReadLine(), "12,5");
    EXPECT_THROW(TextFileReader(dir.File("missing.txt")), EInOutError);
}

TEST(TextFileWriter, WritesCodePageBytesWithCrLf) {
    kvtest::TempDir dir;
    TextFileWriter writer(dir.File("b.txt"));
    writer.WriteLine("Провод");
    writer.WriteLine("");
    writer.Write("x");
    writer.Commit();
    EXPECT_EQ(ReadFileText(dir.File("b.txt")), "\xCF\xF0\xEE\xE2\xEE\xE4\r\n\r\nx");
}

TEST(AtomicFileWriter, TheOldFileSurvivesAnUnfinishedSave) {
    kvtest::TempDir dir;
    const std::string path = dir.File("project.kvr");
    WriteFileText(path, "old content");
    {
        AtomicFileWriter writer(path);
        writer.Write("new and half");
        // destroyed without Commit, as when an exception ends the save
    }
    EXPECT_EQ(ReadFileText(path), "old content");
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1);
    {
        AtomicFileWriter writer(path);
        writer.Write("new");
        writer.Commit();
    }
    EXPECT_EQ(ReadFileText(path), "new");
}

TEST(AtomicFileWriter, UnwritableTargetsAreIoErrors) {
    kvtest::TempDir dir;
    EXPECT_THROW(AtomicFileWriter(""), EInOutError);
    EXPECT_THROW(AtomicFileWriter(dir.File("no/such/folder/x")), EInOutError);
    EXPECT_THROW(AtomicFileWriter(dir.Path()), EInOutError);  // a folder is not a file
}

TEST(Files, PathsAndCopies) {
    EXPECT_EQ(JoinPath("/a/b/", "/c"), "/a/b/c");
    EXPECT_EQ(JoinPath("/a", "c.dat"), "/a/c.dat");
    EXPECT_EQ(ExtractFilePath("/a/b/c.kvr"), "/a/b/");
    EXPECT_EQ(ExtractFileName("/a/b/c.kvr"), "c.kvr");
    kvtest::TempDir dir;
    WriteFileText(dir.File("src"), "abc");
    EXPECT_TRUE(ForceDirectories(dir.File("x/y/z")));
    EXPECT_TRUE(CopyFileNoOverwrite(dir.File("src"), dir.File("x/y/z/dst")));
    EXPECT_FALSE(CopyFileNoOverwrite(dir.File("src"), dir.File("x/y/z/dst")));  // exists
    EXPECT_FALSE(CopyFileNoOverwrite(dir.File("none"), dir.File("other")));
    EXPECT_EQ(ReadFileText(dir.File("x/y/z/dst")), "abc");
    EXPECT_EQ(FileSize(dir.File("src")), 3u);
}

TEST(SettingsStore, TypedValuesUnderCaseInsensitiveKeys) {
    SettingsStore store;
    const std::string key = "Software\\Orvane\\Morvel\\Param";
    EXPECT_FALSE(store.KeyExists(key));
    EXPECT_FALSE(store.ReadString(key, "Language").has_value());
    store.WriteString(key, "Language", "1");
    store.WriteInteger(key, "Count", -3);
    store.WriteString(key, "Odd", "a=b\\c\r\nd");
    SettingsStore again;  // another instance reads the same file
    EXPECT_EQ(again.ReadString("software\\orvane\\morvel\\param", "language"), "1");
    EXPECT_EQ(again.ReadInteger(key, "Count"), -3);
    EXPECT_EQ(again.ReadString(key, "Odd"), "a=b\\c\r\nd");
    EXPECT_THROW(again.ReadInteger(key, "Language"), ERegistryException);
    EXPECT_THROW(again.ReadString(key, "Count"), ERegistryException);
    store.WriteString(key, "Language", "0");
    EXPECT_EQ(again.ReadString(key, "Language"), "0");
    EXPECT_TRUE(again.DeleteValue(key, "Count"));
    EXPECT_FALSE(again.ValueExists(key, "Count"));
    // The store lives in the per-user configuration folder.
    EXPECT_EQ(store.Path().rfind(std::getenv("XDG_CONFIG_HOME"), 0), 0u);
}

TEST(Folders, FollowTheXdgVariables) {
    EXPECT_EQ(CommonAppDataFolder(), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(UserConfigFolder(), std::getenv("XDG_CONFIG_HOME"));
    std::string temp = TempFolder();
    EXPECT_TRUE(DirectoryExists(temp));
    EXPECT_EQ(temp.rfind(std::getenv("TMPDIR"), 0), 0u);
    EXPECT_EQ(TempFolder(), temp);
    EXPECT_TRUE(DirectoryExists(ProgramFolder()));
}

TEST(Folders, PrivateFolderIsNamedAfterTheRunningProgram) {
    const std::string name = std::filesystem::path(TempFolder()).filename().string();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(name.rfind(exe + "-" + std::to_string(getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(PrivateFolderPrefix(), exe);
}

// Folders of ended processes of this program go; those of running processes, of other programs and
// names of another pattern stay.
TEST(Folders, StaleFoldersOfEndedProcessesAreRemoved) {
    const std::string base = std::getenv("TMPDIR");
    const std::string program = PrivateFolderPrefix();
    // A process that has ended and been reaped: its id names no process now.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string endedId = std::to_string(ended);
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {program + "-" + endedId + "-Ab12Cd", true},
        {program + "-999999999-xyzXYZ", true},
        {program + "-" + std::to_string(getppid()) + "-Ab12Cd", false},  // still runs
        {"otherprogram-" + endedId + "-Ab12Cd", false},
        {program + "-" + endedId + "-short", false},
        {program + "-" + endedId, false},
        {program + "-x" + endedId + "-Ab12Cd", false},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(base + "/" + c.name + "/inner");
        std::ofstream(base + "/" + c.name + "/inner/Screenshot.png") << "picture";
    }
    // A file of the pattern is not a folder of ours.
    std::ofstream(base + "/" + program + "-999999998-fileXY") << "a file";
    const std::string own = TempFolder();
    EXPECT_EQ(RemoveStaleTempFolders(), 2);
    for (const Case& c : cases) EXPECT_EQ(!std::filesystem::exists(base + "/" + c.name), c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(base + "/" + program + "-999999998-fileXY"));
    EXPECT_TRUE(std::filesystem::is_directory(own));
    for (const Case& c : cases) std::filesystem::remove_all(base + "/" + c.name);
}

TEST(Folders, SystemLanguageNameFromTheLocale) {
    kvtest::ScopedEnv env({{"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", "ru_RU.UTF-8"}});
    EXPECT_EQ(SystemLanguageName(), "Русский (Россия)");
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(SystemLanguageName(), "English (United States)");
    setenv("LANG", "C", 1);
    EXPECT_EQ(SystemLanguageName(), "English (United States)");
}

TEST(ScriptedServices, RecordCallsAndRejectUnexpectedBoxes) {
    ScriptedServices services;
    services.Answer(MsgResult::No);
    EXPECT_EQ(ShowMessage("Continue?", "Confirm", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    EXPECT_THROW(ShowMessage("again?", "Confirm"), UnexpectedDialog);
    ASSERT_EQ(services.Boxes().size(), 2u);
    EXPECT_EQ(services.Boxes()[0].text, "Continue?");
    EXPECT_EQ(services.Boxes()[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(Shell().Open("/x/help_en.pdf"));
    ASSERT_EQ(services.Opened().size(), 1u);
    EXPECT_EQ(services.Opened()[0], "/x/help_en.pdf");
}

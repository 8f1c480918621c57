#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/data_folders.h"
#include "core/help_and_contacts.h"
#include "core/line_readers.h"
#include "core/localization.h"
#include "core/shared_captions.h"
#include "core/text_helpers.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/number_text.h"
#include "platform/base/settings_store.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/base/text_file.h"
#include "tools/testsupport/testsupport.h"

namespace core {
namespace {

// Sets the locale variables the system language is derived from, and puts the
// previous values back afterwards.
class ScopedLanguageEnv : public kvtest::ScopedEnv {
public:
    explicit ScopedLanguageEnv(const char* lang)
        : ScopedEnv({{"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", lang}}) {}
};

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::DeleteFile(plat::SettingsStore::DefaultPath());
        ResetLocalization();
    }
    void TearDown() override {
        ResetLocalization();
        plat::DeleteFile(plat::SettingsStore::DefaultPath());
    }
    static std::optional<std::string> Stored(const char* name) {
        return plat::SettingsStore().ReadString(kSettingsKey, name);
    }
    static void Store(const char* name, const std::string& value) {
        plat::SettingsStore().WriteString(kSettingsKey, name, value);
    }
};

TEST_F(LocalizationTest, FirstRunOnRussianSystemWritesLanguageOneAndUnitsZero) {
    ScopedLanguageEnv env("ru_RU.UTF-8");
    ASSERT_EQ(GetSystemLanguageName(), "Русский (Россия)");
    ASSERT_FALSE(plat::FileExists(plat::SettingsStore::DefaultPath()));
    EXPECT_EQ(InitLocalization(), "");
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(UnitSystem, 0);
    EXPECT_EQ(Stored("Language"), "1");
    EXPECT_EQ(Stored("Units"), "0");
    EXPECT_EQ(ForceFactor(), 1.0);
    EXPECT_EQ(StressFactor(), 1.0);
    EXPECT_EQ(GetText("Wait"), "Ждите...");
}

// Started with no configuration folder (neither HOME nor XDG_CONFIG_HOME), as by a scheduler from a shared
// folder, a program has no settings store: it starts on the defaults, reads no settings file that another
// user left in the folder it was started from, and writes none; a setting changed later is refused.
TEST_F(LocalizationTest, WithoutAConfigurationFolderTheDefaultsAndNothingStored) {
    kvtest::TempDir dir;
    const std::string planted = "[Software\\\\Orvane\\\\Morvel\\\\Param]\nLanguage=s:0\nUnits=s:1\n";
    ASSERT_TRUE(plat::ForceDirectories(dir.File("orvane")));
    plat::WriteFileText(dir.File("orvane/registry.ini"), planted);
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(before); }
    } inFolder(dir.Path());
    ScopedLanguageEnv language("ru_RU.UTF-8");
    kvtest::ScopedEnv env({{"HOME", nullptr}, {"XDG_CONFIG_HOME", nullptr}});
    ASSERT_NO_THROW(InitLocalization());
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(UnitSystem, 0);
    EXPECT_EQ(ForceFactor(), 1.0);
    EXPECT_THROW(SetLanguage(0), plat::EInOutError);
    EXPECT_EQ(plat::ReadFileText(dir.File("orvane/registry.ini")), planted);
    EXPECT_FALSE(plat::FileExists(dir.File(".config/orvane/registry.ini")));
}

// A settings store that cannot be written does not stop the start: the values read (or the defaults) are
// used, and the user is told, in the program's language, the store's folder and why it cannot be used.
TEST_F(LocalizationTest, AStoreThatCannotBeWrittenIsReportedAndTheStartGoesOn) {
    kvtest::TempDir dir;
    const std::string file = dir.File("a-file");
    plat::WriteFileText(file, "not a folder");
    const std::string store = plat::SettingsStore::DefaultPath();
    std::string folder = plat::ExtractFilePath(store);
    folder.pop_back();
    // An empty store (its folder cannot be read) reads as the defaults, Russian; a store past its bound
    // cannot be read, and the system's language stays.
    struct Case {
        const char* lang;
        bool oversized;  // else XDG_CONFIG_HOME names a file
        int language;
        std::string expected;
    } cases[] = {
        {"en_US.UTF-8", false, 1,
         "Настройки не удаётся сохранить в папке \"" + file +
             "/orvane\": часть пути не является папкой.\r\nПрограмма запускается, но изменения настроек не "
             "сохраняются."},
        {"en_US.UTF-8", true, 0,
         "The settings cannot be kept in the folder \"" + folder + "\": The file \"" + store +
             "\" is larger than 16 MiB (16777216 bytes), the most read from it here.\r\nThe program starts, but "
             "changes to its settings are not kept."},
        {"ru_RU.UTF-8", true, 1,
         "Настройки не удаётся сохранить в папке \"" + folder +
             "\": файл настроек больше 16 МиБ, наибольшего размера, который читается.\r\nПрограмма "
             "запускается, но изменения настроек не сохраняются."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ResetLocalization();
        ScopedLanguageEnv language(c.lang);
        std::optional<kvtest::ScopedEnv> config;
        if (c.oversized) {
            ASSERT_TRUE(plat::ForceDirectories(plat::ExtractFilePath(store)));
            plat::WriteFileText(store, "[Software\\\\Orvane\\\\Morvel\\\\Param]\nLanguage=s:0\n");
            std::filesystem::resize_file(store, plat::SettingsStore::kMaxFileBytes + 1);
        } else {
            config.emplace(std::initializer_list<std::pair<const char*, const char*>>{{"XDG_CONFIG_HOME", file.c_str()}});
        }
        std::string problem;
        ASSERT_NO_THROW(problem = InitLocalization());
        EXPECT_EQ(problem, c.expected);
        EXPECT_EQ(LanguageIndex, c.language);
        EXPECT_EQ(UnitSystem, 0);
        EXPECT_EQ(GetText("Wait"), c.language == 1 ? "Ждите..." : "Wait...");
        if (c.oversized) {
            EXPECT_EQ(plat::FileSize(store), plat::SettingsStore::kMaxFileBytes + 1);
            plat::DeleteFile(store);
        }
    }
    EXPECT_EQ(plat::ReadFileText(file), "not a folder");
}

// Another process that keeps the settings store locked (a stopped or hung writer) holds up no start: a
// start with nothing to store reads without the lock and says nothing; one that has a value to store waits
// a few seconds, then goes on with the values it read and tells the user, in the program's language, which
// store is locked. The store is left as it was.
TEST_F(LocalizationTest, AStoreLockedByAnotherProcessHoldsUpNoStart) {
    const std::string store = plat::SettingsStore::DefaultPath();
    const std::string folder = plat::ExtractFilePath(store);
    struct Case {
        const char* stored;  // "" for a first start
        int language, units;
        std::string expected;
    } cases[] = {
        {"Language=s:0\nUnits=s:1\n", 0, 1, ""},
        {"Language=s:0\n", 0, 0,
         "Another process keeps the settings store \"" + store +
             "\" locked.\r\nThe program starts with the settings it read, but does not keep them."},
        {"", 1, 0,
         "Другой процесс держит хранилище настроек \"" + store +
             "\" заблокированным.\r\nПрограмма запускается с прочитанными настройками, но не сохраняет их."},
    };
    ScopedLanguageEnv language("en_US.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ResetLocalization();
        plat::DeleteFile(store);
        ASSERT_TRUE(plat::ForceDirectories(folder));
        if (*c.stored) plat::WriteFileText(store, std::string("[Software\\\\Orvane\\\\Morvel\\\\Param]\n") + c.stored);
        const bool existed = plat::FileExists(store);
        const std::string before = existed ? plat::ReadFileText(store) : std::string();
        kvtest::FolderLockHolder holder(folder);
        ASSERT_TRUE(holder.Holding());
        std::string problem;
        ASSERT_NO_THROW(problem = InitLocalization());
        EXPECT_TRUE(holder.Release()) << "the start waited for the lock as long as it was held";
        EXPECT_EQ(problem, c.expected);
        EXPECT_EQ(LanguageIndex, c.language);
        EXPECT_EQ(UnitSystem, c.units);
        EXPECT_EQ(ForceFactor(), c.units == 1 ? 0.01 : 1.0);
        EXPECT_EQ(plat::FileExists(store), existed);
        if (existed) EXPECT_EQ(plat::ReadFileText(store), before);
    }
}

TEST_F(LocalizationTest, FirstRunOnEnglishSystemIsRussianToo) {
    // The read's default (1) replaces the system's choice whenever the read succeeds.
    ScopedLanguageEnv env("en_US.UTF-8");
    InitLocalization();
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(Stored("Language"), "1");
}

TEST_F(LocalizationTest, StoredEnglishWinsOverRussianSystem) {
    ScopedLanguageEnv env("ru_RU.UTF-8");
    Store("Language", "0");
    InitLocalization();
    EXPECT_EQ(LanguageIndex, 0);
    EXPECT_TRUE(IsEnglish());
    EXPECT_EQ(Stored("Language"), "0");
    EXPECT_EQ(GetText("Wait"), "Wait...");
}

TEST_F(LocalizationTest, UnreadableStoredValuesGiveDefaults) {
    ScopedLanguageEnv env("en_US.UTF-8");
    Store("Language", "abc");
    Store("Units", "abc");
    InitLocalization();
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(UnitSystem, 0);
    EXPECT_EQ(Stored("Units"), "0");
    EXPECT_EQ(Stored("Language"), "1");
}

TEST_F(LocalizationTest, ValueOfWrongTypeKeepsSystemChoice) {
    {
        ScopedLanguageEnv env("ru_RU.UTF-8");
        plat::SettingsStore().WriteInteger(kSettingsKey, "Language", 0);
        InitLocalization();
        EXPECT_EQ(LanguageIndex, 1);  // the Russian system's choice survives
    }
    {
        ScopedLanguageEnv env("en_US.UTF-8");
        plat::SettingsStore().WriteInteger(kSettingsKey, "Language", 1);
        InitLocalization();
        EXPECT_EQ(LanguageIndex, 0);
        EXPECT_EQ(Stored("Language"), "0");  // written back as a string
    }
}

TEST_F(LocalizationTest, StoredUnitsOneSetsTheFactors) {
    ScopedLanguageEnv env("en_US.UTF-8");
    Store("Units", "1");
    InitLocalization();
    EXPECT_EQ(UnitSystem, 1);
    EXPECT_EQ(ForceFactor(), 0.01);
    EXPECT_EQ(StressFactor(), 10.0);
    SetUnits(0);
    EXPECT_EQ(ForceFactor(), 1.0);
    EXPECT_EQ(StressFactor(), 1.0);
    EXPECT_EQ(Stored("Units"), "0");
}

TEST_F(LocalizationTest, LoadUnitsLeavesTheFactors) {
    Store("Units", "1");
    EXPECT_EQ(LoadUnits(), 1);
    EXPECT_EQ(UnitSystem, 1);
    EXPECT_EQ(ForceFactor(), 1.0);
}

TEST_F(LocalizationTest, DictionaryKeysIgnoreCaseAndEmptyValueRemoves) {
    AddText("key", "One;Один");
    AddText("KEY", "Two;Два");
    EXPECT_EQ(CaptionDictionary.Count(), 1);
    LanguageIndex = 0;
    EXPECT_EQ(GetText("Key"), "Two");
    LanguageIndex = 1;
    EXPECT_EQ(GetText("kEy"), "Два");
    AddText("ключ", "Cyr;Кир");
    EXPECT_EQ(GetText("КЛЮЧ"), "Кир");
    AddText("key", "");
    EXPECT_EQ(GetText("Key"), "");
    EXPECT_EQ(GetText("missing"), "");
    EXPECT_EQ(CaptionDictionary.Count(), 1);
}

TEST_F(LocalizationTest, ValueWithoutTheCurrentLanguageGivesTheEnglishPart) {
    AddText("only", "English only");
    LanguageIndex = 1;
    EXPECT_EQ(GetText("only"), "English only");
    LanguageIndex = 5;
    AddText("both", "Yes;Да");
    EXPECT_EQ(GetText("both"), "Yes");
    AddText("nothing", ";;");
    EXPECT_EQ(GetText("nothing"), "");
}

TEST_F(LocalizationTest, SharedCaptions) {
    RegisterSharedCaptions();
    RegisterSharedCaptions();  // may run again
    EXPECT_EQ(CaptionDictionary.Count(), 72);
    LanguageIndex = 0;
    EXPECT_EQ(GetText("continue_calculation"), "Continue calculation?");
    EXPECT_EQ(GetText("Climatic_parameters"), "Climatic parameters\r\nspecification.\r\nReliability coefficients");
    EXPECT_EQ(GetText("Input_wire"),
              "Input the data for this wire, cord, cable into the reference catalog and restart the program.");
    LanguageIndex = 1;
    EXPECT_EQ(GetText("continue_calculation"), "Продолжать расчёт ?");
    EXPECT_EQ(GetText("Max_stress"), "Максимальное допускаемое\r\nтяжение:");
    EXPECT_EQ(GetText("units"), "Единицы измерения");
    EXPECT_EQ(GetText("Wait"), "");  // registered by start-up, not here
}

TEST(SplitStringTest, Cases) {
    struct Case {
        std::string text;
        TStrArray expected;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {";;a;;b;", {"a", "b"}},
        {"a", {"a"}},
        {"", {}},
        {";;;", {}},
        {"a;;;", {"a"}},
        {"Провод;АС", {"Провод", "АС"}},
        {"a; b", {"a", " b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, ';'), c.expected) << "'" << c.text << "'";
}

TEST(SharedUtilsTest, FileNameWithoutExt) {
    EXPECT_EQ(FileNameWithoutExt("C:\\dir.x\\proj.b.kvr"), "proj");
    EXPECT_EQ(FileNameWithoutExt("/home/u/dir.x/proj.b.kvr"), "proj");
    EXPECT_EQ(FileNameWithoutExt("a.b.c"), "a");
    EXPECT_EQ(FileNameWithoutExt("C:name"), "name");
    EXPECT_EQ(FileNameWithoutExt(""), "");
}

TEST(SharedUtilsTest, FamilyDataFolderIsUnderCommonAppData) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);  // set by the test main
    EXPECT_EQ(GetFamilyDataFolder(), std::string(data) + "/Orvane/Morvel/");
    EXPECT_EQ(GetSpecialFolderPath(5), "");
}

TEST(SharedUtilsTest, ReadersAcceptCommaAndNameTheFailingLine) {
    auto file = plat::TextFileReader::FromBytes("12,5\r\n7\r\nx1\r\n\r\n", 1251);
    EXPECT_EQ(ReadFloat(file), 12.5);
    EXPECT_EQ(ReadInt(file), 7);
    try {
        ReadFloat(file);
        FAIL() << "no conversion error";
    } catch (const plat::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Line 3: 'x1' is not a number.");
    }
    EXPECT_THROW(ReadInt(file), plat::EConvertError);  // empty line
    try {
        ReadInt(file);
        FAIL() << "no conversion error at the end";
    } catch (const plat::EConvertError& e) {
        EXPECT_STREQ(e.what(), "The file ends before line 5, where a whole number is expected.");
    }
    EXPECT_EQ(ReadLine(file), "");
}

// The program's own messages in its language: the two-language texts with their arguments, and the
// platform's file errors with the system's reason, which in Russian comes in Russian where it is one a
// user meets with files (the platform's English text of it otherwise).
TEST(SharedUtilsTest, OwnMessagesFollowTheLanguage) {
    kvtest::ScopedRestore language(LanguageIndex);
    const std::string path = "/home/u/line.kvr";
    struct Case {
        int language;
        std::string message, expected;
    } cases[] = {
        {0, "Cannot create \"" + path + "\": Permission denied", "Cannot create \"" + path + "\": Permission denied"},
        {1, "Cannot create \"" + path + "\": Permission denied", "Не удаётся сохранить файл \"" + path + "\": отказано в доступе"},
        {1, "Cannot replace \"" + path + "\": No space left on device",
         "Не удаётся сохранить файл \"" + path + "\": на диске не осталось места"},
        {1, "Cannot create \"" + path + "\": Stale file handle",
         "Не удаётся сохранить файл \"" + path + "\": Stale file handle"},
        // No reason after the path; a text of another form is kept whole as the reason.
        {1, "Can not create a file \"" + path + "\"", "Не удаётся сохранить файл \"" + path + "\""},
        {1, "Cannot create a file without a name", "Не удаётся сохранить файл \"" + path + "\": Cannot create a file without a name"},
        // The platform's own reasons for a file that cannot be read.
        {1, "Cannot open \"" + path + "\": it is a FIFO, not a file", "Не удаётся сохранить файл \"" + path + "\": это FIFO, а не файл"},
        {1, "Cannot open \"" + path + "\": it is a device, not a file",
         "Не удаётся сохранить файл \"" + path + "\": это устройство, а не файл"},
        {1, "The file \"" + path + "\" is larger than 16 MiB (16777216 bytes), the most read from it here",
         "Не удаётся сохранить файл \"" + path + "\": файл больше 16 МиБ, наибольшего размера, который из него читается"},
        {1, "The file \"" + path + "\" is larger than 1000 bytes, the most read from it here",
         "Не удаётся сохранить файл \"" + path + "\": файл больше 1000 байт, наибольшего размера, который из него читается"},
        {0, "The file \"" + path + "\" is larger than 16 MiB (16777216 bytes), the most read from it here",
         "The file \"" + path + "\" is larger than 16 MiB (16777216 bytes), the most read from it here"},
    };
    for (const Case& c : cases) {
        LanguageIndex = c.language;
        EXPECT_EQ(FileErrorText(c.message, "Cannot save;Не удаётся сохранить файл", path), c.expected);
    }
    LanguageIndex = 1;
    EXPECT_EQ(FormatText("Line %1 of %2;Строка %1 из %2", {"3", "7"}), "Строка 3 из 7");
    EXPECT_EQ(TextOf("English only"), "English only");
    EXPECT_EQ(TextOf("Warning;"), "Warning");  // no Russian part: the English one
    LanguageIndex = 0;
    EXPECT_EQ(FormatText("Line %1 of %2, 100%;Строка %1 из %2", {"3", "7"}), "Line 3 of 7, 100%");
    // The readers' messages in Russian.
    LanguageIndex = 1;
    auto file = plat::TextFileReader::FromBytes("x1\r\n\r\n", 1251);
    for (const char* expected : {"Строка 1: ожидается число, а записано 'x1'.",
                                 "Строка 2 пуста, а ожидается целое число.",
                                 "Файл кончается перед строкой 3, где ожидается число."}) {
        try {
            std::string(expected).find("целое") != std::string::npos ? static_cast<double>(ReadInt(file)) : ReadFloat(file);
            ADD_FAILURE() << "no conversion error: " << expected;
        } catch (const plat::EConvertError& e) {
            EXPECT_STREQ(e.what(), expected);
        }
    }
}

TEST(SharedUtilsTest, HelpOpensTheLanguagesPdf) {
    kvtest::ScopedRestore language(LanguageIndex);
    kvtest::TempDir dir;
    for (const char* name : {"RERUZID_en.pdf", "Tarvel_ru.pdf"}) plat::WriteFileText(dir.File(name), "%PDF-1.4\n");
    plat::ScriptedServices services;
    LanguageIndex = 0;
    OpenHelpPdf(dir.Path(), "RERUZID");
    LanguageIndex = 1;
    OpenHelpPdf(dir.Path() + "/", "Tarvel");
    ASSERT_EQ(services.Opened().size(), 2u);
    EXPECT_EQ(services.Opened()[0], dir.File("RERUZID_en.pdf"));
    EXPECT_EQ(services.Opened()[1], dir.File("Tarvel_ru.pdf"));
    EXPECT_TRUE(services.Boxes().empty());
}

// A missing PDF and a PDF nothing can show are each said in a box that names the file; nothing is
// started for a missing one.
TEST(SharedUtilsTest, HelpThatCannotBeShownSaysWhy) {
    kvtest::ScopedRestore language(LanguageIndex);
    kvtest::TempDir dir;
    plat::WriteFileText(dir.File("Tarvel_en.pdf"), "%PDF-1.4\n");
    plat::ScriptedServices services;
    LanguageIndex = 0;
    services.Answer(plat::MsgResult::Ok);
    OpenHelpPdf(dir.Path(), "RERUZID");
    EXPECT_TRUE(services.Opened().empty());
    services.shell->result = false;  // no viewer registered
    services.Answer(plat::MsgResult::Ok);
    OpenHelpPdf(dir.Path(), "Tarvel");
    ASSERT_EQ(services.Boxes().size(), 2u);
    EXPECT_EQ(services.Boxes()[0].text, "The help file \"" + dir.File("RERUZID_en.pdf") +
                                            "\" is missing: it is written when the program is built.");
    EXPECT_NE(services.Boxes()[1].text.find("\"" + dir.File("Tarvel_en.pdf") + "\" could not be opened"),
              std::string::npos);
    EXPECT_NE(services.Boxes()[1].text.find("PDF"), std::string::npos);
}

TEST(SharedUtilsTest, ContactTextsFollowTheLanguage) {
    kvtest::ScopedRestore language(LanguageIndex);
    LanguageIndex = 0;
    std::string english = ContactDevelopersText();
    EXPECT_EQ(english.substr(0, 4), "\r\n\r\n");
    EXPECT_NE(DeveloperContacts(0), DeveloperContacts(1));
    LanguageIndex = 1;
    EXPECT_NE(ContactDevelopersText(), english);
    EXPECT_EQ(ContactDevelopersText().substr(0, 4), "\r\n\r\n");
}

}  // namespace
}  // namespace core

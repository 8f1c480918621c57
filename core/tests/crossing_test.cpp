/*
 * Checks how projects, crossings, towers and climate data are read from and written to cp1251
 * project text, and how the model in memory compares, copies and renumbers itself. Many tests
 * start from one stored project file whose content FixtureProject also builds in code, so reader
 * and writer are each held against a separate description. Text enters through Reader and comes
 * back through Written, which saves to a real file. Other tests cut or replace lines and expect
 * either an exact message or default values. The save tests rely on Commit being the step that
 * replaces the target, so an error before it must leave the old file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/crossing.h"
#include "core/localization.h"
#include "core/test_support/crossing_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/text_file.h"
#include "tools/testsupport/testsupport.h"

namespace core {
namespace {

using kvtest::MakeTower;

// Lines in UTF-8 as the file holds them: cp1251 bytes, CR LF.
std::string FileBytes(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    // The joined text is converted in one step at the end, so callers can write Cyrillic directly
    // in the source. The last line gets its CR LF too, as in a saved file.
    return plat::Utf8ToCodePage(text, 1251);
}

plat::TextFileReader Reader(const std::string& bytes) { return plat::TextFileReader::FromBytes(bytes, 1251); }

// Takes the project by non-const reference because writing can change it: with UseTensions at 1
// the unused MaxStress is set to zero in the object. The commit has to come before the read, since
// uncommitted text does not reach the target name.
std::string Written(TProject& project) {
    kvtest::TempDir dir;
    plat::TextFileWriter file(dir.File("p.kvr"), 1251);
    project.WriteToText(file);
    file.Commit();
    return plat::ReadFileText(dir.File("p.kvr"));
}

// The project that the fixture describes, built field by field.
void FixtureProject(TProject& p) {
    // Lets a test call this again on a project it has already changed. Without the clearing, the
    // two crossings would be added to those already there and the comparison of lists would fail.
    p.Clear();
    p.Name = "Переход через реку Дон";
    p.Klimat.TempIce = -5;
    p.Klimat.TempIceWind = -10;
    p.Klimat.TempMax = 40;
    p.Klimat.TempMin = -40;
    p.Klimat.IceThickness = 15;
    p.Klimat.TempAverage = 3.5;
    p.Klimat.WindMax = 32;
    p.Klimat.WindIce = 14.5;

    // The list takes ownership when the pointer is moved in, so all fields are set before Add;
    // after it `first` is empty and must not be used.
    auto first = std::make_unique<TIntersect>();
    first->Name = "Пересечение 1";
    first->WireMark = "АС 70/11";
    // This crossing is given by stresses and its tensions stay at zero, which puts "8.4;0" on the
    // mean line of the file.
    first->MaxStress = 12.5;
    first->MeanStress = 8.4;
    first->Mode = TCrossingMode::cmNormalAndBreakdown;
    first->Kind = TCrossingKind::ckOvercrossing;
    first->SpanNumber = 3;
    first->GroundLeft = 101.25;
    first->GroundRight = 99.8;
    first->AttachLeft = 18.5;
    first->AttachRight = 21;
    first->CrossingSpan = 245.7;
    first->EquivalentSpan = 310;
    first->Material = TSupportMaterial::smMetal;
    first->Towers.Add(MakeTower({.name = "Автодорога М-4", .elevation = 102.3, .distance = 80.5, .ambient = 15, .required = 7}));
    // The semicolon in this name is the same character that separates stress from tension on other
    // lines. In a name it has to come through as plain text.
    first->Towers.Add(MakeTower({.name = "ЛЭП 10 кВ; опора №5", .elevation = 100.1, .distance = 150, .ambient = 15, .required = 3, .requiredBreakdown = 2.5}));
    p.Crossings.Add(std::move(first));

    auto second = std::make_unique<TIntersect>();
    second->Name = "ВОЛС-2, пролет 5,5";
    second->WireMark = "ОКГТ 12,8";
    second->MaxTension = 1500;
    second->MeanTension = 950.5;
    // The stresses stay at zero here because the file holds "0;1500" and "0;950.5". A stress set
    // in this place would break equality with the project read from the file.
    second->UseTensions = 1;
    second->Mode = TCrossingMode::cmNormalWithInsulators;
    second->Kind = TCrossingKind::ckUndercrossing;
    second->InsulatorWeight = 52.4;
    second->InsulatorLength = 1.35;
    second->SpanNumber = 1;
    second->GroundLeft = 0.5;
    second->GroundRight = -0.25;
    second->AttachLeft = 25;
    second->AttachRight = 25;
    second->CrossingSpan = 410;
    second->EquivalentSpan = 380.75;
    second->Material = TSupportMaterial::smWoodConcrete;
    p.Crossings.Add(std::move(second));

    p.KlimatKoef.WindResponsibility = 1;
    p.KlimatKoef.WindRegional = 1.1;
    p.KlimatKoef.WindReliability = 0.95;
    p.KlimatKoef.IceResponsibility = 1;
    p.KlimatKoef.IceRegional = 1.3;
    p.KlimatKoef.IceReliability = 1.2;
    p.KlimatKoef.IceWorkConditions = 0.9;
    p.KlimatKoef.Height1 = 20;
    // 15 is also the default of the second height, so the file holds "20" alone and not "20;15".
    // The test of old files counts on this when it cuts the last two lines.
    p.KlimatKoef.Height2 = 15;
    p.KlimatKoef.Terrain = 2;
}

// Read anew on each call, so a test can damage its own copy without touching what the next one
// sees.
std::string Fixture() { return plat::ReadFileText(kvtest::SourceFile("core/tests/data/project_v34.kvr")); }

// Equals checks the reader, and the two comparisons of written bytes check the writer, once with
// parsed values and once with values set in code. A change of the file format therefore needs the
// stored file and FixtureProject changed together.
TEST(ProjectFileTest, FixtureReadsAsDescribedAndWritesBackByteForByte) {
    std::string bytes = Fixture();
    TProject project;
    auto file = Reader(bytes);
    project.ReadFromText(file);

    TProject expected;
    FixtureProject(expected);
    EXPECT_TRUE(project.Equals(expected));
    ASSERT_EQ(project.Crossings.Count(), 2);
    const TIntersect& byTensions = project.Crossings.GetItem(1);
    EXPECT_EQ(byTensions.UseTensions, 1);
    EXPECT_EQ(byTensions.Name, "ВОЛС-2, пролет 5,5");  // a name is text: its comma stays
    EXPECT_EQ(project.Crossings.GetItem(0).Towers.GetItem(1).Name, "ЛЭП 10 кВ; опора №5");
    EXPECT_EQ(project.KlimatKoef.Height2, 15);

    EXPECT_EQ(Written(project), bytes);
    EXPECT_EQ(Written(expected), bytes);
}

TEST(ProjectFileTest, OldFileWithoutVersionLine) {
    std::string bytes = Fixture();
    // Skips the first line and its CR LF, so the text now begins with the project name. The reader
    // has to recognise this from the first line not being the version text.
    std::string old = bytes.substr(bytes.find("\r\n") + 2);
    // Old coefficient blocks have no height and terrain lines.
    old = old.substr(0, old.size() - std::string("20\r\n2\r\n").size());
    TProject project;
    auto file = Reader(old);
    project.ReadFromText(file);
    TProject expected;
    FixtureProject(expected);
    // Height and terrain fall back to their defaults. Height2 needs no line here, as the fixture
    // already has the default 15, while the seven coefficients still come from the file.
    expected.KlimatKoef.Height1 = 15;
    expected.KlimatKoef.Terrain = 1;
    EXPECT_TRUE(project.Equals(expected));
    EXPECT_EQ(project.KlimatKoef.IceRegional, 1.3);
}

TEST(ProjectFileTest, FileEndingAfterTheCrossingsGetsDefaultCoefficients) {
    std::string bytes = Fixture();
    // Three coefficients in a row are searched for because a single "1" line also occurs earlier,
    // for example as a span number.
    std::size_t coefficients = bytes.find("1\r\n1.1\r\n0.95\r\n");
    ASSERT_NE(coefficients, std::string::npos);
    // The three texts end right before the coefficients, after two of them ("1", CR LF, "1.1", CR
    // LF make 8 bytes), and with a second one that is no number. Each must give the full set of
    // defaults: a block read in part is dropped as a whole, so the 1.1 already read does not
    // survive.
    for (const std::string& cut : {bytes.substr(0, coefficients), bytes.substr(0, coefficients + 8),
                                   bytes.substr(0, coefficients) + "1\r\nx\r\n"}) {
        TProject project;
        // A value that is neither the default nor in the file shows that the reader really resets
        // the block; had it left the coefficients alone, 3 would remain.
        project.KlimatKoef.WindRegional = 3;
        auto file = Reader(cut);
        project.ReadFromText(file);
        TProject expected;
        FixtureProject(expected);
        expected.KlimatKoef.SetDefaults();
        EXPECT_TRUE(project.Equals(expected));
        EXPECT_EQ(project.KlimatKoef.WindRegional, 1.0);
    }
}

TEST(ProjectFileTest, DamagedLineIsAConversionErrorThatNamesTheLine) {
    // The test switches the global message language, which other tests in the same process share,
    // so the old value has to come back however this test ends.
    kvtest::ScopedRestore language{LanguageIndex};
    struct Case {
        std::string from, to, message, russian;
    } cases[] = {
        {"\r\n245.7\r\n", "\r\n245.7.1\r\n", "The project file cannot be read. Line 25: '245.7.1' is not a number.",
         "Файл проекта не удаётся прочитать. Строка 25: ожидается число, а записано '245.7.1'."},
        {"\r\n2\r\nПересечение", "\r\nдва\r\nПересечение",
         "The project file cannot be read. Line 11: 'два' is not a whole number.",
         "Файл проекта не удаётся прочитать. Строка 11: ожидается целое число, а записано 'два'."},
        {"\r\n8.4;0\r\n", "\r\n\r\n", "The project file cannot be read. Line 15 is empty, where a permissible "
                                      "stress and tension are expected.",
         "Файл проекта не удаётся прочитать. Строка 15 пуста, а ожидаются допускаемые напряжение и тяжение."},
        {"\r\n0;950.5\r\n", "\r\n0;9x\r\n", "The project file cannot be read. Line 44: '9x' is not a number "
                                            "(a permissible stress and tension are expected).",
         "Файл проекта не удаётся прочитать. Строка 44: ожидается число (допускаемые напряжение и тяжение), "
         "а записано '9x'."},
        // A zero byte and other control bytes are shown escaped: the message goes on after them.
        {"\r\n245.7\r\n", std::string("\r\nQI") + std::string(1, '\0') + "\x01Жр\r\n",
         "The project file cannot be read. Line 25: 'QI\\x00\\x01Жр' is not a number.",
         "Файл проекта не удаётся прочитать. Строка 25: ожидается число, а записано 'QI\\x00\\x01Жр'."},
    };
    for (const auto& c : cases) for (int lang : {0, 1}) {
        LanguageIndex = lang;
        std::string bytes = Fixture();
        // The fixture holds cp1251 bytes, so the UTF-8 search text must be converted first or the
        // Cyrillic case would not be found.
        std::string from = plat::Utf8ToCodePage(c.from, 1251);
        std::size_t at = bytes.find(from);
        // Stops the test if the fixture no longer has the line; replacing at npos would throw an
        // unrelated std::out_of_range instead.
        ASSERT_NE(at, std::string::npos) << c.from;
        bytes.replace(at, from.size(), plat::Utf8ToCodePage(c.to, 1251));
        TProject project;
        auto file = Reader(bytes);
        try {
            project.ReadFromText(file);
            // Records the failure without leaving the function, so the remaining cases and
            // languages still run.
            ADD_FAILURE() << "no conversion error for " << c.to;
        } catch (const plat::EConvertError& e) {
            EXPECT_EQ(e.what(), lang == 0 ? c.message : c.russian);
        }
    }
    // A file cut inside the crossings.
    for (int lang : {0, 1}) {
        LanguageIndex = lang;
        std::string bytes = Fixture();
        TProject project;
        auto file = Reader(bytes.substr(0, bytes.find(plat::Utf8ToCodePage("ВОЛС", 1251))));
        try {
            project.ReadFromText(file);
            FAIL() << "no conversion error";
        } catch (const plat::EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      lang == 0 ? "The project file cannot be read. The file ends before line 41, where a permissible "
                                  "stress and tension are expected."
                                : "Файл проекта не удаётся прочитать. Файл кончается перед строкой 41, где ожидаются "
                                  "допускаемые напряжение и тяжение.");
        }
    }
}

TEST(ProjectFileTest, FailedSaveLeavesTheOldFile) {
    kvtest::TempDir dir;
    std::string path = dir.File("project.kvr");
    plat::WriteFileText(path, Fixture());
    TProject project;
    FixtureProject(project);
    // Writing a NaN raises EInvalidOp. The exception leaves the block before Commit, so the writer
    // is destroyed with its work unfinished and the target must keep its content.
    project.Crossings.GetItem(1).EquivalentSpan = std::nan("");
    try {
        plat::TextFileWriter file(path, 1251);
        project.WriteToText(file);
        file.Commit();
        FAIL() << "a NaN was written";
    } catch (const plat::EInvalidOp&) {
    }
    EXPECT_EQ(plat::ReadFileText(path), Fixture());
}

// The fixture's lines (without their CR LF), as the file holds them in 1251.
std::vector<std::string> FixtureLines() {
    std::vector<std::string> lines;
    const std::string bytes = Fixture();
    // The closing CR LF ends the last line and adds no empty one after it, so the count equals the
    // number of lines in the file.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Numbers written in the exponent form, and how they read.
struct NumberText {
    double value;
    const char* text;
};
// Each pair holds a value and the text expected for it. The large project sets `value` and the
// expected bytes use `text`, both picked by k % 4, so the two sides stay in step when an entry
// changes.
constexpr NumberText kExponents[] = {{1.5e20, "1.5E20"}, {-2.5e-7, "-2.5E-7"}, {1e15, "1E15"}, {1.92e-6, "1.92E-6"}};

// A project of some MB, many buffers of a save: the fixture's two crossings taken `copies` times, each
// first one with its own name, span number and ground level (so that buffers out of order would show), each second one with a stress that its tensions make unused (cleared as it is written) and an
// insulator weight in the exponent form.
void LargeProject(TProject& large, int copies) {
    TProject fixture;
    auto file = Reader(Fixture());
    fixture.ReadFromText(file);
    large.Assign(fixture);
    // Only the crossings go. The name, climate and coefficients taken over by Assign stay, so the
    // lines before and after the crossings equal those of the fixture.
    large.Crossings.Clear();
    for (int k = 0; k < copies; ++k) {
        for (int i = 0; i < 2; ++i) {
            auto crossing = std::make_unique<TIntersect>();
            crossing->Assign(fixture.Crossings.GetItem(i));
            if (i == 0) {
                crossing->Name = "Пересечение " + std::to_string(k);
                crossing->SpanNumber = k;
                // A quarter is exact in binary, so the written text is k followed by ".25" with no
                // rounding to allow for.
                crossing->GroundLeft = k + 0.25;
            } else {
                // The copied crossing has UseTensions at 1, so this 7 must not reach the file: the
                // line stays "0;1500" and the field is zero after the save.
                crossing->MaxStress = 7;
                crossing->InsulatorWeight = kExponents[k % 4].value;
            }
            large.Crossings.Add(std::move(crossing));
        }
    }
}

// The large project's bytes are the fixture's, with its crossings repeated in order.
TEST(ProjectFileTest, ALargeProjectWritesTheSameBytesAsASmallOne) {
    constexpr int kCopies = 10000;  // 460,000 lines
    const std::vector<std::string> lines = FixtureLines();
    // The version, name and 8 climate lines, the count, two crossings of 29 and 17 lines, 9 coefficients.
    ASSERT_EQ(lines.size(), 66u);
    // These checks pin the line positions used below. If the format gains or loses a line, the
    // test stops here with a clear place instead of a difference somewhere in megabytes of text.
    ASSERT_EQ(lines[10], "2");
    ASSERT_EQ(lines[11 + 8], "3");        // the first crossing's span number
    ASSERT_EQ(lines[11 + 9], "101.25");   // and its left ground level
    ASSERT_EQ(lines[40 + 2], "0;1500");   // the second's stresses, by tensions
    ASSERT_EQ(lines[40 + 6], "52.4");     // and its insulator weight
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += lines[i] + "\r\n";
    expected += std::to_string(2 * kCopies) + "\r\n";
    for (int k = 0; k < kCopies; ++k) {
        for (int i = 11; i < 57; ++i) {
            if (i == 11)
                expected += plat::Utf8ToCodePage("Пересечение " + std::to_string(k), 1251);
            else if (i == 11 + 8)
                expected += std::to_string(k);
            else if (i == 11 + 9)
                expected += std::to_string(k) + ".25";
            else if (i == 40 + 6)
                expected += kExponents[k % 4].text;
            else
                expected += lines[i];
            expected += "\r\n";
        }
    }
    // The nine coefficient lines follow once, after all the copies.
    for (std::size_t i = 57; i < lines.size(); ++i) expected += lines[i] + "\r\n";

    TProject large;
    LargeProject(large, kCopies);
    const std::string written = Written(large);
    // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both texts of
    // several megabytes. The message gives the offset of the first differing byte instead.
    EXPECT_TRUE(written == expected) << "differs from byte " << std::mismatch(written.begin(), written.end(),
                                                                             expected.begin(), expected.end())
                                                                       .first -
                                                                   written.begin();
    // Saving cleared the 7 in the objects themselves, checked on the first and the last of the
    // crossings given by tensions.
    EXPECT_EQ(large.Crossings.GetItem(1).MaxStress, 0);
    EXPECT_EQ(large.Crossings.GetItem(2 * kCopies - 1).MaxStress, 0);
}

// A crossing deep inside a large project that cannot be written (many buffers already handed to the
// writing thread) fails the save: the error reaches the caller and the old file stays.
TEST(ProjectFileTest, AFailedCrossingOfALargeProjectLeavesTheOldFile) {
    kvtest::TempDir dir;
    const std::string path = dir.File("project.kvr");
    plat::WriteFileText(path, Fixture());
    TProject large;
    LargeProject(large, 10000);
    // An odd index is a crossing given by tensions, here that of copy 7500, three quarters of the
    // way through the project.
    large.Crossings.GetItem(15001).EquivalentSpan = std::nan("");
    {
        plat::TextFileWriter file(path, 1251);
        EXPECT_THROW(large.WriteToText(file), plat::EInvalidOp);
    }
    EXPECT_EQ(plat::ReadFileText(path), Fixture());
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    // The old project is the sole entry left in the folder, so the abandoned save has left no
    // temporary file beside it.
    EXPECT_EQ(entries, 1);
}

TEST(ProjectFileTest, StressAndTensionLines) {
    TIntersect crossing;
    crossing.UseTensions = 1;
    crossing.MaxStress = 8;
    crossing.MaxTension = 1500;
    crossing.MeanStress = 5;
    crossing.MeanTension = 900;
    TProject project;
    // The list receives an empty crossing first and Assign then fills it in place. That keeps
    // `crossing` separate, so the clearing done by the save shows in the object of the project.
    project.Crossings.Add(std::make_unique<TIntersect>());
    project.Crossings.GetCell(0)->Assign(crossing);
    std::string bytes = Written(project);
    // Both pairs were set, but only the tensions are written. The stresses 8 and 5 become 0, which
    // marks them as unused for the next reading.
    EXPECT_NE(bytes.find("\r\n0;1500\r\n0;900\r\n"), std::string::npos);
    EXPECT_EQ(project.Crossings.GetItem(0).MaxStress, 0);  // the pair not in use is cleared in the object

    struct Case {
        std::string maxLine, meanLine;
        double maxStress, maxTension, meanStress, meanTension;
        int useTensions;
    } cases[] = {
        {"0;1500", "0;900", 0, 1500, 0, 900, 1},
        {"5;0", "3;0", 5, 0, 3, 0, 0},
        {";150", "2,5", 150, 0, 2.5, 0, 0},
        {"12,5;1000,5", "1;-1", 12.5, 1000.5, 1, -1, 1},
        {"7;-3", "1;4", 7, -3, 1, 4, 0},
    };
    // An empty first field is skipped, so ";150" reads as stress 150 with no tension. A comma is
    // taken as a decimal point. The tension of the first line settles UseTensions in these cases:
    // 1000.5 gives 1 although the mean tension is -1, and -3 gives 0 although the mean one is 4.
    for (const auto& c : cases) {
        // A crossing without towers takes 17 lines, the last being the tower count of 0. There is
        // no version line, as the crossing reads its own block.
        auto file = Reader(FileBytes({"Name", "Mark", c.maxLine, c.meanLine, "0", "0", "0", "0", "1", "0", "0", "0",
                                      "0", "100", "100", "0", "0"}));
        TIntersect read;
        read.ReadFromText(file);
        EXPECT_EQ(read.MaxStress, c.maxStress) << c.maxLine;
        EXPECT_EQ(read.MaxTension, c.maxTension) << c.maxLine;
        EXPECT_EQ(read.MeanStress, c.meanStress) << c.meanLine;
        EXPECT_EQ(read.MeanTension, c.meanTension) << c.meanLine;
        EXPECT_EQ(read.UseTensions, c.useTensions) << c.maxLine;
    }
}

TEST(ProjectFileTest, VersionLineMustMatchExactlyAndEmptyProjects) {
    // The trailing blank keeps the first line from matching the version text, so it becomes the
    // project name. Eight climate lines and a count of 0 follow, and the text ends before the
    // coefficients.
    auto file = Reader(FileBytes({"version 3.4 ", "-5", "0", "40", "-55", "5", "0", "0", "0", "0"}));
    TProject project;
    project.ReadFromText(file);
    EXPECT_EQ(project.Name, "version 3.4 ");
    EXPECT_EQ(project.Crossings.Count(), 0);

    TProject empty;
    empty.Name = "Пустой";
    std::string bytes = Written(empty);
    // A project with nothing but a name still writes its defaults in full: eight climate lines,
    // the count 0, seven coefficients of 1, the height 15 and the terrain 1.
    EXPECT_EQ(bytes, FileBytes({"version 3.4", "Пустой", "-5", "0", "40", "-55", "5", "0", "0", "0", "0", "1", "1",
                                "1", "1", "1", "1", "1", "15", "1"}));
    TProject reread;
    // The leftover crossing must be gone after reading; a reader that only added to the list would
    // leave one and fail the comparison.
    reread.Crossings.Add(std::make_unique<TIntersect>());
    auto again = Reader(bytes);
    reread.ReadFromText(again);
    EXPECT_TRUE(reread.Equals(empty));
}

TEST(ProjectFileTest, ModeKindAndMaterialKeepTheirLowBits) {
    auto file = Reader(FileBytes({"N", "M", "1", "1", "258", "257", "0", "0", "1", "0", "0", "0", "0", "100", "100",
                                  "65539", "0"}));
    TIntersect read;
    read.ReadFromText(file);
    // The file holds 258, 257 and 65539, that is 256 + 2, 256 + 1 and 65536 + 3. Values too large
    // for the enumerations raise no error; the high bits are dropped and the rest is kept.
    EXPECT_EQ(static_cast<int>(read.Mode), 2);
    EXPECT_EQ(static_cast<int>(read.Kind), 1);
    EXPECT_EQ(static_cast<int>(read.Material), 3);
}

TEST(KlimatTest, CoefficientBlockHeightLines) {
    struct Case {
        std::string heightLine;
        int height1, height2;
    } cases[] = {{"25", 25, 15}, {";30", 15, 30}, {"", 15, 15}, {"10;20;30", 10, 2030}, {"30", 30, 15}};
    // A missing height takes the default 15 on its own side of the semicolon. Only the first
    // semicolon separates: in "10;20;30" the later one is dropped and the digits join to 2030.
    for (const auto& c : cases) {
        auto file = Reader(FileBytes({"1", "1", "1", "1", "1", "1", "1", c.heightLine, "3"}));
        TKlimatKoef k;
        k.ReadFromText(file, 1);
        EXPECT_EQ(k.Height1, c.height1) << c.heightLine;
        EXPECT_EQ(k.Height2, c.height2) << c.heightLine;
        EXPECT_EQ(k.Terrain, 3);
    }
    // An empty height is accepted, but one with a letter in it is an error and is not replaced by
    // the default.
    auto bad = Reader(FileBytes({"1", "1", "1", "1", "1", "1", "1", "2x;5", "3"}));
    TKlimatKoef k;
    EXPECT_THROW(k.ReadFromText(bad, 1), plat::EConvertError);

    // Any selector but 1 reads the seven coefficients only.
    auto old = Reader(FileBytes({"0,9", "1", "1", "1", "1", "1", "1,5", "40", "3"}));
    k.Height1 = 40;
    k.Terrain = 3;
    // The lines "40" and "3" at the end stay unread. Height1 and Terrain were set beforehand to
    // show that this form puts the defaults back and does not merely leave the fields alone.
    k.ReadFromText(old, 2);
    EXPECT_EQ(k.WindResponsibility, 0.9);
    EXPECT_EQ(k.IceWorkConditions, 1.5);
    EXPECT_EQ(k.Height1, 15);
    EXPECT_EQ(k.Height2, 15);
    EXPECT_EQ(k.Terrain, 1);
}

TEST(KlimatTest, CoefficientBlockWithTwoHeights) {
    kvtest::TempDir dir;
    TKlimatKoef k;
    k.Height1 = 25;
    k.Height2 = 40;
    k.Terrain = 3;
    k.WindRegional = 1.25;
    {
        plat::TextFileWriter file(dir.File("k.txt"), 1251);
        k.WriteToText(file, true);
        file.Commit();
    }
    // The second height differs from the default 15, so both are written, joined by a semicolon.
    // Reading the same text back must give an equal block.
    EXPECT_EQ(plat::ReadFileText(dir.File("k.txt")), FileBytes({"1", "1.25", "1", "1", "1", "1", "1", "25;40", "3"}));
    auto file = Reader(plat::ReadFileText(dir.File("k.txt")));
    TKlimatKoef read;
    read.ReadFromText(file, 1);
    EXPECT_TRUE(read.Equals(k));
}

TEST(KlimatTest, TerrainFactorsAndEquality) {
    TKlimatKoef k;
    // Terrain types 1 to 3 have a letter; the values just outside, 0 and 4, give an empty text and
    // no error.
    const char* letters[] = {"", "A", "B", "C", ""};
    for (int t = 0; t <= 4; ++t) {
        k.Terrain = t;
        EXPECT_EQ(k.TerrainLetter(), letters[t]) << t;
    }
    k.WindResponsibility = 0.9;
    k.WindReliability = 1.2;
    EXPECT_TRUE(k.CoefficientsNotBelowOne());  // 0.9 · 1.0 · 1.2 = 1.08
    // The product falls to 0.9 · 1.0 · 1.0 = 0.9, below one.
    k.WindReliability = 1.0;
    EXPECT_FALSE(k.CoefficientsNotBelowOne());
    k.SetDefaults();
    k.IceWorkConditions = 0.5;
    k.IceRegional = 1.9;
    // The wind factors are back at 1, so the ice product decides: 1.9 · 0.5 = 0.95. The regional
    // factor above one does not make up for the working conditions.
    EXPECT_FALSE(k.CoefficientsNotBelowOne());

    TKlimat a, b;
    EXPECT_EQ(a.IceThickness, 5);
    EXPECT_EQ(a.TempMin, -55);
    EXPECT_EQ(a.TempMax, 40);
    EXPECT_EQ(a.TempIce, -5);
    EXPECT_TRUE(a.Equals(b));
    b.WindIce = 1;  // the eighth value
    EXPECT_FALSE(a.Equals(b));
    TKlimatKoef c, d;
    d.Height2 = 16;
    EXPECT_FALSE(c.Equals(d));
}

TEST(CrossingModelTest, IncrementName) {
    // All digits of a name form one number, which goes where the first digit stood: "A1b2" gives
    // 12, then 13, hence "A13b". Leading zeros are lost, and a name without digits stays as it is.
    struct Case {
        std::string name, next;
    } cases[] = {{"1", "2"},   {"9", "10"},        {"A1b2", "A13b"},         {"Road", "Road"},
                 {"007", "8"}, {"П-12а", "П-13а"}, {"2147483646", "2147483647"}, {"", ""}};
    for (const auto& c : cases) {
        TIntersect crossing;
        crossing.Name = c.name;
        crossing.IncrementName();
        EXPECT_EQ(crossing.Name, c.next) << c.name;
    }
    // The first is the largest 32-bit signed number, which has no successor in that range. The
    // last is 2^32 + 1, which would wrap to 1 if the upper bits were silently cut.
    for (const char* tooLarge : {"2147483647", "99999999999", "Road 4294967297"}) {
        TIntersect crossing;
        crossing.Name = tooLarge;
        EXPECT_THROW(crossing.IncrementName(), plat::EConvertError) << tooLarge;
        // The error comes before any change, so the caller still has the old name.
        EXPECT_EQ(crossing.Name, tooLarge);
    }
}

TEST(CrossingModelTest, ResultsTakeNoPartInEqualityButNameCaseDoes) {
    TProject a, b;
    FixtureProject(a);
    FixtureProject(b);
    // Calculated values are set at each level, tower, crossing and project. They must not make a
    // project count as changed, since equality covers the input data.
    b.Crossings.GetItem(0).Towers.GetItem(0).CalcSag = 4.5;
    b.Crossings.GetItem(1).CalcWireLength = 410.2;
    b.Crossings.GetItem(1).SupportStressesSet = true;
    b.GoverningLoad = 0.02;
    EXPECT_TRUE(a.Equals(b));
    b.Crossings.GetItem(0).Towers.GetItem(0).Name = "автодорога М-4";
    EXPECT_FALSE(a.Equals(b));
    // Rebuilding the project undoes the previous difference, so each check below fails equality
    // for one reason alone.
    FixtureProject(b);
    b.Crossings.GetItem(1).Material = TSupportMaterial::smWood;
    EXPECT_FALSE(a.Equals(b));
    FixtureProject(b);
    b.KlimatKoef.Terrain = 1;
    EXPECT_FALSE(a.Equals(b));
    FixtureProject(b);
    b.Crossings.GetItem(0).Towers.Delete(1);
    EXPECT_FALSE(a.Equals(b));
}

TEST(CrossingModelTest, AssignMakesAnIndependentCopyWithoutResults) {
    TIntersect source;
    source.Name = "1";
    source.MaxStress = 9;
    source.CalcWireLength = 250.5;
    source.SupportStressesSet = true;
    for (int i = 0; i < 3; ++i) source.Towers.Add(MakeTower({.name = "T" + std::to_string(i), .elevation = double(i), .distance = 3, .ambient = 2, .required = 1, .requiredBreakdown = 4}));
    source.Towers.GetItem(2).CalcClearance = 6.5;

    TIntersect copy;
    copy.Assign(source);
    EXPECT_TRUE(copy.Equals(source));
    // The source had results, but the copy starts without them: they belong to a calculation that
    // was not run for the copy.
    EXPECT_EQ(copy.CalcWireLength, 0);
    EXPECT_FALSE(copy.SupportStressesSet);
    EXPECT_EQ(copy.Towers.GetItem(2).CalcClearance, 0);
    // Changing a tower of the copy must not show in the source, so the towers are copied
    // themselves and not shared.
    copy.Towers.GetItem(1).Elevation = 99;
    EXPECT_EQ(source.Towers.GetItem(1).Elevation, 1);
    EXPECT_FALSE(copy.Equals(source));

    TProject p, q;
    FixtureProject(p);
    q.Assign(p);
    EXPECT_TRUE(q.Equals(p));
    q.Crossings.GetItem(0).Towers.GetItem(0).Distance = 1;
    EXPECT_FALSE(q.Equals(p));
    // Assigning a project to itself must not clear the list before copying from it; both crossings
    // have to survive.
    q.Assign(q);
    EXPECT_EQ(q.Crossings.Count(), 2);
    q.Clear();
    EXPECT_EQ(q.Crossings.Count(), 0);
    EXPECT_TRUE(q.Klimat.Equals(TKlimat{}));
    EXPECT_EQ(q.Name, "");
}

TEST(CrossingModelTest, ListOperations) {
    TTowerList list;
    list.Add(MakeTower({.name = "a"}));
    list.Add(MakeTower({.name = "b"}));
    list.Insert(2, MakeTower({.name = "end"}));  // index = count appends
    list.Insert(0, MakeTower({.name = "first"}));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetItem(0).Name, "first");
    EXPECT_EQ(list.GetItem(3).Name, "end");
    // GetCell gives access to the place in the list, so the assignment replaces "a" without moving
    // its neighbours.
    list.GetCell(1) = MakeTower({.name = "replaced"});
    EXPECT_EQ(list.GetItem(1).Name, "replaced");
    list.Delete(1);
    EXPECT_EQ(list.GetItem(1).Name, "b");
    // After the deletion three towers remain, at 0 to 2, so index 3 is the first one out of range.
    // The message must carry the index asked for.
    try {
        list.GetItem(3);
        FAIL() << "no index error";
    } catch (const plat::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    // Inserting is allowed up to the count, 3 here, which appends; 5 would leave a gap and is
    // refused.
    EXPECT_THROW(list.Insert(5, MakeTower({.name = "x"})), plat::EListError);
    EXPECT_THROW(list.Delete(-1), plat::EListError);
    TIntersectList crossings;
    EXPECT_THROW(crossings.GetItem(0), plat::EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace core

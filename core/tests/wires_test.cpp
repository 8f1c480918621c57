/*
 * Checks the wire catalogue from its 61-byte records up to whole files, lookup, sorting and the
 * text exchange separated by ";". Most tests build a list with Wire or SampleCatalogue, pass it
 * through a file in a temporary folder and compare the records that come back. A round trip cannot
 * show a mistake made alike in reading and writing, so the binary layout is also held against
 * bytes written by hand and against a Python script. Failure tests check two things: the error
 * itself, and that the list or file is left as expected. LanguageIndex and WiresCatalogue()
 * outlive a single test, so tests that set them guard or reset them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "core/localization.h"
#include "core/wires.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"

namespace core {
namespace {

// The arguments follow the field order of the stored record. The five values are all doubles, so
// two swapped ones still compile and show up only as a failed comparison. The name goes in uncut;
// shortening to 16 characters is left to ToBytes and Add, which the tests below rely on.
TWireRecord Wire(std::int32_t group, const std::string& name, double d, double a, double w, double m, double e) {
    TWireRecord r;
    r.Group = group;
    r.Name = name;
    r.Diameter = d;
    r.Area = a;
    r.Weight = w;
    r.Modulus = m;
    r.Expansion = e;
    return r;
}

// Other tests depend on the count and order here: file sizes are written as 5 * 61, lookups expect
// indexes 1 and 3, and the export test deletes index 4. The records also cover edge cases: marks
// in Cyrillic and in Latin letters, a name that fills all 16 places, and a negative group with an
// empty name.
TWiresList SampleCatalogue() {
    TWiresList list;
    list.Add(Wire(1, "АС 70/11", 11.4, 79.3, 0.276, 8250, 1.92E-5));
    list.Add(Wire(2, "AC 95/16", 13.5, 111.3, 0.385, 8250, 1.92E-5));
    list.Add(Wire(5, "ТК 9,1", 9.1, 49.4, 0.417, 18500, 1.2E-5));
    list.Add(Wire(7, "ОКСН-8,5 (16 зн)", 8.5, 42.1, 0.08, 12000, 1.5E-6));  // 16 characters
    list.Add(Wire(-3, "", 0, 0, 0, 0, 0));
    return list;
}

// Gives the 64-bit pattern as a decimal number, so a comparison is exact and does not depend on
// how a double is printed. For example, 1.0 is 0x3FF0000000000000 and gives 4607182418800017408.
std::string Bits(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return std::to_string(bits);
}

// The oracle's line for a record.
std::string OracleLine(const TWireRecord& r) {
    std::string line = std::to_string(r.Group) + "\t" + r.Name;
    for (double x : {r.Diameter, r.Area, r.Weight, r.Modulus, r.Expansion}) line += "\t" + Bits(x);
    return line + "\n";
}

TEST(WireRecordTest, BytesOfOneRecordByHand) {
    TWireRecord r = Wire(2, "АС", 1.0, 2.0, 0.5, -1.0, 0.0);
    auto bytes = r.ToBytes();
    // The size is 4 bytes of group, 1 byte of name length, 16 bytes of name and 5 * 8 bytes of
    // doubles, 61 in all, with no padding between fields. Numbers have their lowest byte first.
    const std::uint8_t expected[61] = {
        0x02, 0x00, 0x00, 0x00,                                                  // group
        0x02, 0xC0, 0xD1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // "АС" in cp1251
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                                            // 1.0
        0, 0, 0, 0, 0, 0, 0x00, 0x40,                                            // 2.0
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F,                                            // 0.5
        0, 0, 0, 0, 0, 0, 0xF0, 0xBF,                                            // -1.0
        0, 0, 0, 0, 0, 0, 0x00, 0x00,                                            // 0.0
    };
    // The comparison covers the unused name bytes too, so they must be written as zeros and not
    // left with chance contents.
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected, 61));
    EXPECT_EQ(TWireRecord::FromBytes(bytes.data()), r);
}

TEST(WireRecordTest, NameIsCutToSixteenCharactersAndUnknownCharactersBecomeQuestionMarks) {
    // The mark has 22 characters. The cut counts characters, not UTF-8 bytes: the 16 that remain
    // would take 31 bytes in UTF-8 but take 16 in the code page.
    TWireRecord r = Wire(1, "Провод-сверхдлинный-20", 1, 1, 1, 1, 1);
    auto bytes = r.ToBytes();
    // Byte 4 is the length byte, right after the four bytes of the group.
    EXPECT_EQ(bytes[4], 16);
    EXPECT_EQ(TWireRecord::FromBytes(bytes.data()).Name, "Провод-сверхдлин");
    TWireRecord greek = Wire(1, "Ω-wire", 1, 1, 1, 1, 1);
    EXPECT_EQ(TWireRecord::FromBytes(greek.ToBytes().data()).Name, "?-wire");
}

TEST(WiresFileTest, IndependentReaderSeesTheSameRecords) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    kvtest::TempDir dir;
    TWiresList list = SampleCatalogue();
    std::string path = dir.File("base_provod.dat");
    list.SaveToFile(path);
    EXPECT_EQ(list.FileName(), path);
    // Five records make 305 bytes, so the file has no header or trailer; the record count follows
    // from the size alone.
    EXPECT_EQ(plat::FileSize(path), 5u * 61u);
    kvtest::ProcessResult result = kvtest::RunOracle("catalogue_records.py", {"read", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string expected;
    // The expected text is built from the list in memory, not from the file, so the script's
    // output is an independent view of what SaveToFile wrote.
    for (int i = 0; i < list.Count(); ++i) expected += OracleLine(list.GetItem(i));
    EXPECT_EQ(result.out, expected);

    TWiresList reread;
    reread.LoadFromFile(path);
    ASSERT_EQ(reread.Count(), list.Count());
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(reread.GetItem(i), list.GetItem(i)) << i;
}

TEST(WiresFileTest, ReadsAFileWrittenByTheIndependentWriter) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    kvtest::TempDir dir;
    std::string path = dir.File("base_provod.dat");
    kvtest::ProcessResult result = kvtest::RunOracle(
        "catalogue_records.py",
        {"write", path, "1|АС 50/8|9.6|56.2|0.195|8250|1.92e-05", "6|ОКГТ-Ц 1-24|12.8|76.2|0.49|14000|1.4e-05",
         "3|ёлка|1.5|2.5|3.5|4.5|5.5"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    TWiresList list;
    // This record is there before the load, so the three from the file must land at indexes 1 to 3
    // and the count must be 4.
    list.Add(Wire(4, "first", 1, 1, 1, 1, 1));
    list.LoadFromFile(path);  // appends
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetItem(1), Wire(1, "АС 50/8", 9.6, 56.2, 0.195, 8250, 1.92e-05));
    EXPECT_EQ(list.GetItem(2), Wire(6, "ОКГТ-Ц 1-24", 12.8, 76.2, 0.49, 14000, 1.4e-05));
    EXPECT_EQ(list.GetItem(3), Wire(3, "ёлка", 1.5, 2.5, 3.5, 4.5, 5.5));
}

TEST(WiresFileTest, MissingEmptyAndDamagedFiles) {
    kvtest::TempDir dir;
    TWiresList list;
    // An empty path is accepted without an error and leaves both the list and its file name empty.
    list.LoadFromFile("");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FileName(), "");

    std::string missing = dir.File("base_provod.dat");
    // A path with nothing under it is no error either: the load creates an empty file there and
    // the list takes its name.
    list.LoadFromFile(missing);
    EXPECT_TRUE(plat::FileExists(missing));
    EXPECT_EQ(plat::FileSize(missing), 0u);
    EXPECT_EQ(list.FileName(), missing);

    // Two whole records and a partial third.
    std::string damaged = dir.File("damaged.dat");
    std::string bytes;
    for (const auto& r : {Wire(1, "A", 1, 2, 3, 4, 5), Wire(2, "B", 6, 7, 8, 9, 10)}) {
        auto b = r.ToBytes();
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // The file is now 2 * 61 + 10 = 132 bytes long, so the third record breaks off after 10 bytes.
    bytes.append(10, '\x01');
    plat::WriteFileText(damaged, bytes);
    TWiresList partial;
    EXPECT_THROW(partial.LoadFromFile(damaged), plat::EInOutError);
    // The load reports the damage but keeps the whole records it read before it, so a caller that
    // catches the error must expect a partly filled list.
    EXPECT_EQ(partial.Count(), 2);

    // A name length above 16 is a damaged record, not a read past the name field.
    bytes[4] = 40;
    // Cutting to the first 61 bytes leaves exactly one whole record, so the name length of 40 is
    // the only thing that can raise the error.
    plat::WriteFileText(damaged, bytes.substr(0, 61));
    TWiresList bad;
    EXPECT_THROW(bad.LoadFromFile(damaged), plat::EInOutError);
}

// Only a name with nothing under it gets a new, empty catalogue: a FIFO or a folder under the catalogue's
// name is refused at once, naming it, and stays as it was.
TEST(WiresFileTest, WhatIsNoRegularFileIsRefusedAndKept) {
    kvtest::TempDir dir;
    const std::string fifo = dir.File("fifo.dat"), folder = dir.File("folder.dat");
    // Opening a FIFO for reading in the ordinary way waits until a writer appears, so a load that
    // did not look at the file type first would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(plat::ForceDirectories(folder));
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        TWiresList list;
        try {
            list.LoadFromFile(path);
            // ADD_FAILURE does not leave the test as FAIL would, so the folder is still tried
            // after a failure with the FIFO.
            ADD_FAILURE() << "no error";
        } catch (const plat::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        }
        EXPECT_EQ(list.Count(), 0);
    }
    struct stat st {};
    // lstat looks at the entry itself, which shows that the load did not put a regular file in the
    // FIFO's place.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(plat::DirectoryExists(folder));
}

// The catalogue's file errors reach the user in the program's language.
TEST(WiresFileTest, FileErrorsInRussian) {
    kvtest::ScopedRestore language(LanguageIndex);
    // Index 1 selects the Russian texts; the expected messages below are compared in full, so a
    // change of wording must be made here too.
    LanguageIndex = 1;
    kvtest::TempDir dir;
    const std::string inMissingFolder = dir.File("none/base_provod.dat");
    auto recordBytes = [](const TWireRecord& r) {
        auto b = r.ToBytes();
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    };
    const std::string record = recordBytes(Wire(1, "A", 1, 2, 3, 4, 5));
    std::string longName = record;
    longName[4] = 40;
    std::string notANumber = record;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Offset 21 is the first double, the diameter: 4 bytes of group, 1 of length and 16 of name
    // come before it. The bytes are patched directly so that the damage is in the file itself and
    // only the reader can meet it.
    std::memcpy(notANumber.data() + 21, &nan, sizeof nan);
    struct Case {
        const char* what;
        std::string contents;  // the file's bytes; none: the file is in a missing folder
        bool save;
        std::string expected;
    } cases[] = {
        {"open in a missing folder", "", false,
         "Не удаётся открыть файл \"" + inMissingFolder + "\": нет такого файла или папки"},
        {"save in a missing folder", "", true,
         "Не удаётся сохранить файл \"" + inMissingFolder + "\": нет такого файла или папки"},
        {"partial record", record + std::string(10, '\x01'), false,
         "Каталог проводов " + dir.File("case.dat") + " кончается внутри записи 2 (71 байт не кратно 61)"},
        {"name too long", record + longName, false,
         "Каталог проводов " + dir.File("case.dat") +
             ", запись 2: Повреждённая запись провода: имя из 40 символов (возможно не больше 16)"},
        {"not a number", notANumber, false,
         "Каталог проводов " + dir.File("case.dat") +
             ", запись 1: Повреждённая запись провода 'A': значение не является числом"},
    };
    // Records are numbered from one in the messages. In the partial case 61 + 10 = 71 bytes end
    // inside record 2, and in the long-name case the first record is whole, so record 2 is the one
    // named.
    for (const Case& c : cases) {
        std::string path = inMissingFolder;
        if (!c.contents.empty()) {
            path = dir.File("case.dat");
            plat::WriteFileText(path, c.contents);
        }
        TWiresList list;
        // The save case needs a record so that there is something to write.
        if (c.save) list.Add(Wire(1, "A", 1, 2, 3, 4, 5));
        try {
            c.save ? list.SaveToFile(path) : list.LoadFromFile(path);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const plat::EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected) << c.what;
        }
    }
}

TEST(WiresFileTest, ACatalogueFilePastItsBoundIsRefusedBeforeAnyRecord) {
    kvtest::TempDir dir;
    const std::string path = dir.File("base_provod.dat");
    const TWireRecord first = Wire(1, "АС 70/11", 11.4, 79.3, 0.276, 8250, 1.92E-5);
    // The bound of 16 MiB is 16,777,216 bytes. It holds 275,036 whole records, which take
    // 16,777,196 bytes, and leaves 20 bytes over.
    constexpr std::uint64_t kWholeRecords = TWiresList::kMaxFileBytes / TWireRecord::kSize;  // 275,036
    struct Case {
        std::uint64_t size;
        int count;        // records read
        bool sizeRefused; // refused for its size, not for a partial record
    };
    // The four sizes lie on both sides of the bound. At the bound itself the 20 spare bytes give a
    // partial-record error after 275,036 records were read. One byte more is refused for its size
    // with nothing read. The last size, 16,777,257, divides evenly by 61, so only the bound can
    // refuse it.
    for (const Case& c : {Case{kWholeRecords * TWireRecord::kSize, 275036, false},
                          Case{TWiresList::kMaxFileBytes, 275036, false},  // whole records, then a partial one
                          Case{TWiresList::kMaxFileBytes + 1, 0, true},
                          Case{(kWholeRecords + 1) * TWireRecord::kSize, 0, true}}) {
        SCOPED_TRACE(c.size);
        const auto bytes = first.ToBytes();
        plat::WriteFileBytes(path, bytes.data(), bytes.size());
        // Growing the file fills it with zero bytes, which saves building 16 MiB in memory. A
        // record of 61 zero bytes reads as group 0, an empty name and five zeros, the same as a
        // default TWireRecord.
        std::filesystem::resize_file(path, c.size);  // zero records after the first
        TWiresList list;
        if (c.size % TWireRecord::kSize == 0 && !c.sizeRefused) {
            list.LoadFromFile(path);
        } else {
            try {
                list.LoadFromFile(path);
                FAIL() << "the file was read";
            } catch (const plat::EInOutError& e) {
                // Both refusals throw the same exception type, so the message has to tell a file
                // over the bound from one that ends inside a record.
                const bool namesBound = std::string(e.what()).find("\"" + path + "\" is larger than 16 MiB") !=
                                        std::string::npos;
                EXPECT_EQ(namesBound, c.sizeRefused) << e.what();
            }
        }
        ASSERT_EQ(list.Count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(list.GetItem(0), first);
            // The last record is checked as well, which shows that the load went through to the
            // end of the file and not just to the right count.
            EXPECT_EQ(list.GetItem(c.count - 1), TWireRecord{});
        }
    }
}

TEST(WiresFileTest, SavingToAnEmptyPathFailsWithRecordsAndKeepsThePath) {
    kvtest::TempDir dir;
    TWiresList list = SampleCatalogue();
    list.SaveToFile(dir.File("a.dat"));
    EXPECT_THROW(list.SaveToFile(""), plat::EInOutError);
    EXPECT_THROW(list.SaveToFile(dir.File("no/such/folder/a.dat")), plat::EInOutError);
    // A save that fails does not change the file name, so the list still belongs to the last file
    // it was saved to.
    EXPECT_EQ(list.FileName(), dir.File("a.dat"));
    EXPECT_EQ(plat::FileSize(dir.File("a.dat")), 5u * 61u);
    // An empty catalogue has nothing to write, so an empty path is no error:
    // the catalogue then has no file, as before.
    TWiresList empty;
    EXPECT_NO_THROW(empty.SaveToFile(""));
    EXPECT_EQ(empty.FileName(), "");
}

TEST(WiresFileTest, FailedSaveLeavesTheOldFile) {
    kvtest::TempDir dir;
    std::string path = dir.File("base_provod.dat");
    SampleCatalogue().SaveToFile(path);
    std::string before = plat::ReadFileText(path);
    TWiresList list = SampleCatalogue();
    list.Add(Wire(1, "new", 1, 1, 1, 1, 1));
    // Index 5 is the record added after the five samples. With the bad value in the last record, a
    // save that wrote straight into the target would have replaced the good file before it met the
    // error.
    list.GetRecordPtr(5).Area = std::numeric_limits<double>::infinity();
    EXPECT_THROW(list.SaveToFile(path), plat::EOverflow);
    EXPECT_EQ(plat::ReadFileText(path), before);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "base_provod.dat");
}

TEST(WiresListTest, LookupIsExactAndIndexErrorsAreListErrors) {
    TWiresList list = SampleCatalogue();
    EXPECT_EQ(list.IndexOfName("AC 95/16"), 1);
    EXPECT_EQ(list.IndexOfName("ac 95/16"), -1);
    // An unknown mark is no error: FindWire gives a record with an empty name and zero values, so
    // callers have to test the name before they use the numbers.
    EXPECT_EQ(list.FindWire("ас 70/11").Name, "");
    EXPECT_EQ(list.FindWire("ас 70/11").Diameter, 0);
    EXPECT_EQ(list.FindWire("ТК 9,1").Modulus, 18500);
    EXPECT_EQ(list.IndexOfName("ОКСН-8,5 (16 зн)"), 3);
    EXPECT_EQ(list.IndexOfName("ОКСН-8,5 (16 зн)x"), -1);  // 17 characters never match

    // A longer name is stored cut to 16 characters; the long mark still finds nothing.
    int added = list.Add(Wire(7, "12345678901234567890", 1, 1, 1, 1, 1));
    EXPECT_EQ(list.GetItem(added).Name, "1234567890123456");
    EXPECT_EQ(list.IndexOfName("12345678901234567890"), -1);
    EXPECT_EQ(list.IndexOfName("1234567890123456"), added);

    // The two are the sample at index 3 and the long-named wire added above.
    EXPECT_EQ(list.CountInGroup(7), 2);
    EXPECT_EQ(list.CountInGroup(3), 0);
    // GetRecordPtr gives access to the stored record itself, so this change counts at once in
    // CountInGroup. GetItem is used in these tests only for reading.
    list.GetRecordPtr(0).Group = 7;
    EXPECT_EQ(list.CountInGroup(7), 3);
    list.Delete(0);
    EXPECT_EQ(list.GetItem(0).Name, "AC 95/16");
    try {
        // Count() is the first index past the end. Six records less the deleted one leave five, so
        // the message ends in "(5)".
        list.GetItem(list.Count());
        FAIL() << "no index error";
    } catch (const plat::EListError& e) {
        EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(list.Count()) + ")");
    }
    EXPECT_THROW(list.Delete(-1), plat::EListError);

    // LookupWire searches this shared catalogue, so it is filled first and emptied at the end to
    // keep these wires out of later tests.
    WiresCatalogue() = SampleCatalogue();
    EXPECT_EQ(LookupWire("AC 95/16").Area, 111.3);
    EXPECT_EQ(LookupWire("AC 95/1").Name, "");
    WiresCatalogue() = TWiresList{};
}

std::vector<std::string> Names(const TWiresList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i).Name);
    return names;
}

TEST(WiresListTest, SortByEachKey) {
    TWiresList list;
    // In the code page "ё" (0xB8) comes before "а" (0xE0), in UTF-8 after it.
    list.Add(Wire(1, "а", 3, 10, 0.3, 500, 3e-5));
    list.Add(Wire(1, "ё", 1, 30, 0.1, 700, 2e-5));
    list.Add(Wire(1, "Z", 2, 20, 0.4, 600, 1e-5));
    list.Add(Wire(1, "AC", 4, 40, 0.2, 800, 4e-5));
    list.Add(Wire(1, "A", 5, 5, 0.5, 100, 5e-5));
    TWiresList copy = list;
    // Sort kinds outside 1 to 6 leave the order as it was and raise no error.
    copy.Sort(0);
    EXPECT_EQ(Names(copy), Names(list));
    copy.Sort(7);
    EXPECT_EQ(Names(copy), Names(list));

    struct Case {
        int kind;
        std::vector<std::string> order;
    } cases[] = {
        {1, {"A", "AC", "Z", "ё", "а"}}, {2, {"ё", "Z", "а", "AC", "A"}}, {3, {"A", "а", "Z", "ё", "AC"}},
        {4, {"ё", "AC", "а", "Z", "A"}}, {5, {"A", "а", "Z", "ё", "AC"}}, {6, {"Z", "ё", "а", "AC", "A"}},
    };
    // Kind 1 sorts by name in code page order; kinds 2 to 6 sort upwards by diameter, area,
    // weight, modulus and expansion. For kind 2 the diameters 1, 2, 3, 4, 5 give "ё", "Z", "а",
    // "AC", "A". Each pass starts from a fresh copy, so no result depends on the sort before it.
    for (const auto& c : cases) {
        TWiresList sorted = list;
        sorted.Sort(c.kind);
        EXPECT_EQ(Names(sorted), c.order) << "kind " << c.kind;
    }
}

TEST(WiresListTest, GroupNames) {
    kvtest::ScopedRestore language(LanguageIndex);
    LanguageIndex = 0;
    EXPECT_EQ(WireGroupName(0), "Reference fully");
    EXPECT_EQ(WireGroupName(1), "Wires according to National Standard 839-80*\u0415");
    EXPECT_EQ(WireGroupName(7), "Others");
    // Numbers outside 0 to 7 give an empty name and no error.
    EXPECT_EQ(WireGroupName(8), "");
    EXPECT_EQ(WireGroupName(-1), "");
    LanguageIndex = 1;
    EXPECT_EQ(WireGroupName(1), "Провода ГОСТ 839-80*\u0415");
    EXPECT_EQ(WireGroupName(3), "Провода ТУ 16-705.183-81");
    EXPECT_EQ(WireGroupName(6), "Самонесущие оптоволоконные кабели");
}

TEST(WiresTextTest, ExportWritesCodePageLinesAndImportReadsThemBack) {
    kvtest::TempDir dir;
    TWiresList list;
    list.Add(Wire(7, "АС 70/11", 11.4, 79.3, 0.276, 8250, 1.92E-5));
    // These values test how numbers are written: 1234567.125 keeps all its digits and gets no
    // exponent, and -2.5E-7 keeps its exponent, while 1.92E-5 above comes out as 0.0000192. The
    // group stands last in a line, though it is first in the binary record.
    list.Add(Wire(2, "M", 1, 0.5, 1234567.125, 0, -2.5E-7));
    list.ExportToText(dir.File("wires.txt"));
    EXPECT_EQ(plat::ReadFileText(dir.File("wires.txt")),
              "\xC0\xD1 70/11;11.4;79.3;0.276;8250;0.0000192;7\r\n"
              "M;1;0.5;1234567.125;0;-2.5E-7;2\r\n");

    TWiresList full = SampleCatalogue();
    full.Delete(4);  // a record without a name has no line of its own in the exchange
    full.ExportToText(dir.File("full.txt"));
    TWiresList imported;
    // An import replaces the list, unlike LoadFromFile, which appends. This record must be gone
    // afterwards, or the counts below would differ by one.
    imported.Add(Wire(1, "old", 1, 1, 1, 1, 1));
    imported.ImportFromText(dir.File("full.txt"));
    ASSERT_EQ(imported.Count(), full.Count());
    for (int i = 0; i < imported.Count(); ++i) EXPECT_EQ(imported.GetItem(i), full.GetItem(i)) << i;
}

// A name the exchange cannot carry is refused with the wire's number, and the file is not written:
// read back, such a line would be another wire, a line that fails, or two lines.
TEST(WiresTextTest, ExportRefusesNamesThatWouldNotReadBack) {
    kvtest::TempDir dir;
    const std::string path = dir.File("wires.txt");
    // The earlier contents show whether a refused export touched the file.
    plat::WriteFileText(path, "before\r\n");
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"M;1;2", "Wire 2 cannot be exported: its name 'M;1;2' holds \";\" or a line break."},
        {"AC;70", "Wire 2 cannot be exported: its name 'AC;70' holds \";\" or a line break."},
        {"", "Wire 2 cannot be exported: its name is empty."},
        // The line breaks are shown as the bytes they are, so the message stays on one line.
        {"A\r\nB", "Wire 2 cannot be exported: its name 'A\\x0D\\x0AB' holds \";\" or a line break."},
        {"A\nB", "Wire 2 cannot be exported: its name 'A\\x0AB' holds \";\" or a line break."},
        {"A\rB", "Wire 2 cannot be exported: its name 'A\\x0DB' holds \";\" or a line break."},
        {"\u4E2D 70", "Wire 2 cannot be exported: its name '\u4E2D 70' holds characters the code page cannot hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWiresList list;
        list.Add(Wire(1, "A 10", 1, 2, 3, 4, 5));
        // The unfit name comes second, after a wire that could be exported. The message must
        // therefore say "Wire 2", counted from one, and an export that wrote line by line would
        // already have overwritten the file.
        list.Add(Wire(2, c.name, 11.4, 79.3, 0.276, 8250, 1.92E-5));
        try {
            list.ExportToText(path);
            ADD_FAILURE() << "exported";
        } catch (const plat::EConvertError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(plat::ReadFileText(path), "before\r\n");
    }
    // Names with blanks, dots and Cyrillic letters read back as they were.
    TWiresList list;
    for (const char* name : {" A 1 ", "АС 70/11", "M.1-2(3)"}) list.Add(Wire(3, name, 1, 2, 3, 4, 5));
    list.ExportToText(path);
    TWiresList back;
    back.ImportFromText(path);
    ASSERT_EQ(back.Count(), list.Count());
    for (int i = 0; i < back.Count(); ++i) EXPECT_EQ(back.GetItem(i), list.GetItem(i)) << i;
}

TEST(WiresTextTest, ImportLines) {
    kvtest::TempDir dir;
    std::string path = dir.File("in.txt");
    plat::WriteFileText(path,
                        "AC 70/11;11.4;79.3;0.276;8250;1.92E-5\r\n"
                        "AC 70/11;11.4;79.3;0.276;8250;1.92E-5;2\r\n"
                        "\xC0\xD1-\xEE\xF7\xE5\xED\xFC-\xE4\xEB\xE8\xED\xED\xFB\xE9-\xEF\xF0\xEE\xE2\xEE\xE4;1;2;3;4;5;3\n"
                        "T;1;2;3;4;5;;\r\n");
    TWiresList list;
    list.ImportFromText(path);
    ASSERT_EQ(list.Count(), 4);
    // A line with six fields has no group, and the wire then goes into group 7, "Others".
    EXPECT_EQ(list.GetItem(0), Wire(7, "AC 70/11", 11.4, 79.3, 0.276, 8250, 1.92E-5));
    EXPECT_EQ(list.GetItem(1).Group, 2);
    EXPECT_EQ(list.GetItem(2).Name, "АС-очень-длинный");  // first 16 characters
    EXPECT_EQ(list.GetItem(2).Group, 3);
    EXPECT_EQ(list.GetItem(3).Group, 7);  // separators at the end add nothing
}

TEST(WiresTextTest, DamagedImportNamesTheLineAndKeepsTheCatalogue) {
    kvtest::TempDir dir;
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        // An empty field would otherwise move the weight into the area column.
        {"A;1;2;3;4;5\r\nB;11.4;;0.276;8250;1.92E-5;2\r\n",
         "Line 2 of the import file: the area field is empty."},
        {"A;1;2;3;4;5\r\n\r\nB;1;2;3;4;5\r\n",
         "Line 2 of the import file: 6 or 7 fields separated by \";\" are expected "
         "(name;diameter;area;weight;modulus;expansion;group), found 0."},
        {"A;1;2;3;4\r\n", "Line 1 of the import file: 6 or 7 fields separated by \";\" are expected "
                          "(name;diameter;area;weight;modulus;expansion;group), found 5."},
        {"A;1;2;3,5;4;5\r\n", "Line 1 of the import file: the weight '3,5' is not a valid number."},
        {";A;1;2;3;4;5\r\n", "Line 1 of the import file: the name field is empty."},
        {"A;1;2;3;4;5;two\r\n", "Line 1 of the import file: the group 'two' is not a valid whole number."},
        // A name holding ";" as an older export wrote it: the values would shift by two columns.
        {"A;1;2;3;4;5\r\nM;1;2;11.4;79.3;0.276;8250;0.0000192;1\r\n",
         "Line 2 of the import file: 6 or 7 fields separated by \";\" are expected "
         "(name;diameter;area;weight;modulus;expansion;group), found 9."},
        {"A;1;2;3;4;5;3;x\r\n", "Line 1 of the import file: 6 or 7 fields separated by \";\" are expected "
                                "(name;diameter;area;weight;modulus;expansion;group), found 8."},
    };
    for (const auto& c : cases) {
        plat::WriteFileText(dir.File("bad.txt"), c.text);
        // The catalogue starts with its five samples. Several of the texts begin with a valid
        // line, so a count that is still 5 shows that no line is taken over before the whole text
        // has been read without error.
        TWiresList list = SampleCatalogue();
        try {
            list.ImportFromText(dir.File("bad.txt"));
            ADD_FAILURE() << "no conversion error for " << c.text;
        } catch (const plat::EConvertError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(list.Count(), 5);
        EXPECT_EQ(list.GetItem(0).Name, "АС 70/11");
    }
    TWiresList list;
    // A missing import file is an error, whereas LoadFromFile would create an empty catalogue
    // under that name.
    EXPECT_THROW(list.ImportFromText(dir.File("missing.txt")), plat::EInOutError);
}

}  // namespace
}  // namespace core

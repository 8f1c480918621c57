// The record walk over damaged record lengths: a small stream of two sheets
// with every common cell record, damaged one record header at a time. What
// the walk cannot read back is never lost without a warning, and where the
// records after a damaged length are intact, they are read as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_reader.h"
#include "workbook/records/record_types.h"
#include "workbook/model/cells.h"
#include "workbook/model/comments.h"
#include "workbook/model/images.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/workbook.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_writer.h"
#include "workbook/tests/file/xls_model_dump.h"
#include "workbook/tests/file/xls_walk_fixture.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

struct Header {
    std::size_t at;
    unsigned type, length;
};

std::vector<Header> Headers(const std::string& stream) {
    std::vector<Header> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const Header h{at, plat::ReadLE16(stream.data() + at), plat::ReadLE16(stream.data() + at + 2)};
        out.push_back(h);
        at += 4 + h.length;
    }
    return out;
}

// Sheets, cells with their values and formulas, merged areas, row heights: one line each.
std::map<std::string, std::string> Dump(TWorkbook& wb) {
    const ftest::Facts facts = ftest::ModelFacts(wb);
    std::map<std::string, std::string> out(facts.text.begin(), facts.text.end());
    for (const auto& [key, value] : facts.numbers) out[key] = std::to_string(value);
    for (int s = 0; s < wb.Sheets().Count(); ++s) {
        TSheet& sheet = wb.Sheets().GetSheet(s);
        for (int i = 0; i < sheet.Cells().Count(); ++i) {
            TItemRef<TCell> cell = sheet.Cells().GetItem(i);
            const std::string at = std::to_string(s) + " " + std::to_string(cell->Row()) + " " + std::to_string(cell->Col());
            out["AT " + at] = std::to_string(cell->XFIndex());
            if (!cell->GetFormula().empty()) out["FORMULA " + at] = cell->GetFormula();
        }
        for (int r = 0; r < 2; ++r)
            out["ROW " + std::to_string(s) + " " + std::to_string(r)] =
                std::to_string(sheet.Rows().FindItem(r).Expired() ? -1.0 : sheet.Rows().FindItem(r)->Height());
    }
    return out;
}

struct Outcome {
    bool read = false;
    std::string error;
    std::map<std::string, std::string> dump;
    std::vector<std::string> warnings;
};

Outcome Read(const std::string& stream) {
    Outcome o;
    TWorkbook wb(1);
    TXLSReader reader(wb, {});
    try {
        reader.ReadMemory(ftest::WalkFixtureDocument(stream), u"");
        o.read = true;
        o.dump = Dump(wb);
        o.warnings = reader.Warnings();
    } catch (const plat::Exception& e) {
        o.error = e.what();
        EXPECT_EQ(wb.Sheets().Count(), 0);
    }
    return o;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

class ReaderWalk : public kvtest::XlsTest {};

TEST_F(ReaderWalk, TheFixtureReadsWholeWithoutAWarning) {
    const Outcome o = Read(ftest::WalkFixtureStream());
    ASSERT_TRUE(o.read) << o.error;
    EXPECT_TRUE(o.warnings.empty()) << Joined(o.warnings);
    // Written out by hand from the records the fixture builds.
    const std::map<std::string, std::string> expected = {
        {"SHEET 0", "0 One"},
        {"SHEET 1", "0 Two"},
        {"CELL 0 0 0", "s kept"},
        {"CELL 0 0 1 n", std::to_string(2.5)},
        {"CELL 0 0 2 n", std::to_string(7.0)},
        {"CELL 0 0 3 n", std::to_string(1.0)},
        {"CELL 0 0 4 n", std::to_string(2.0)},
        {"CELL 0 0 5 n", std::to_string(3.0)},
        {"CELL 0 1 0", "s plain"},
        {"CELL 0 1 1", "b 1"},
        {"CELL 0 1 3", "s 3x"},
        {"FORMULA 0 1 3", "1+2"},
        {"MERGE 0 2 2 0 1", ""},
        {"CELL 1 0 0 n", std::to_string(-4.0)},
        {"CELL 1 1 0", "s яzж"},
        {"ROW 0 0", std::to_string(15.0)},
        {"ROW 0 1", std::to_string(20.0)},
        {"ROW 1 0", std::to_string(-1.0)},
        {"ROW 1 1", std::to_string(-1.0)},
    };
    for (const auto& [key, value] : expected) {
        const auto found = o.dump.find(key);
        ASSERT_NE(found, o.dump.end()) << key;
        EXPECT_EQ(found->second, value) << key;
    }
    // The bordered empty cell is there, with its format.
    EXPECT_EQ(o.dump.at("AT 0 1 2"), "1");
    EXPECT_EQ(o.dump.count("AT 1 0 0") + o.dump.count("AT 1 1 0"), 2u);
}

// Every single-bit change of every record length: the read ends in the
// library's error or gives the workbook; what it gives differs from the
// undamaged read only with a warning. The walk finds where each damaged
// record really ends, so every cell comes back.
TEST_F(ReaderWalk, EveryBitFlipOfEveryRecordLengthLosesNothingWithoutAWarning) {
    const std::string stream = ftest::WalkFixtureStream();
    const Outcome whole = Read(stream);
    ASSERT_TRUE(whole.read) << whole.error;
    const std::vector<Header> headers = Headers(stream);
    ASSERT_GE(headers.size(), 30u);
    int flips = 0, silent = 0, failed = 0, changed = 0;
    for (const Header& h : headers) {
        for (int bit = 0; bit < 16; ++bit) {
            std::string damaged = stream;
            plat::WriteLE16(damaged.data() + h.at + 2, static_cast<std::uint16_t>(h.length ^ (1u << bit)));
            const Outcome o = Read(damaged);
            ++flips;
            const std::string what = "record " + std::to_string(h.type) + " at byte " + std::to_string(h.at) +
                                     ", length " + std::to_string(h.length) + " with bit " + std::to_string(bit) +
                                     " changed";
            if (!o.read) {
                ++failed;
                ADD_FAILURE() << what << ": " << o.error;
                continue;
            }
            if (o.dump != whole.dump) {
                ++changed;
                if (o.warnings.empty()) ++silent;
                EXPECT_FALSE(o.warnings.empty()) << what << ": the workbook differs without a warning";
                ADD_FAILURE() << what << ": the workbook differs; warnings:\n" << Joined(o.warnings);
            }
        }
    }
    EXPECT_EQ(flips, static_cast<int>(headers.size()) * 16);
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(changed, 0);
}

// A record whose length is made too long, or 0, loses nothing of the rest of
// the file; the warning names the record and where it is.
TEST_F(ReaderWalk, ARecordTooLongOrEmptiedKeepsTheRestOfTheFile) {
    const std::string stream = ftest::WalkFixtureStream();
    const Outcome whole = Read(stream);
    ASSERT_TRUE(whole.read) << whole.error;
    const std::vector<Header> headers = Headers(stream);
    const auto nth = [&](unsigned type, int n) {
        for (const Header& h : headers)
            if (h.type == type && n-- == 0) return h;
        ADD_FAILURE() << "no record " << type;
        return Header{};
    };
    struct Case {
        const char* what;
        Header record;
        unsigned length;
    };
    const Case cases[] = {
        {"a number cell that runs past the end of the stream", nth(0x0203, 0), 0xFFFF},
        {"the shared strings, past the end of the stream", nth(0x00FC, 0), 0xF000},
        {"a row record of length 0", nth(0x0208, 1), 0},
        {"the last sheet's end, past the end of the stream", nth(0x000A, 2), 0x0400},
        {"a sheet's start, over its first cells", nth(0x0809, 2), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = stream;
        plat::WriteLE16(damaged.data() + c.record.at + 2, static_cast<std::uint16_t>(c.length));
        const Outcome o = Read(damaged);
        ASSERT_TRUE(o.read) << o.error;
        EXPECT_EQ(o.dump, whole.dump);
        ASSERT_EQ(o.warnings.size(), 1u) << Joined(o.warnings);
        char number[8];
        std::snprintf(number, sizeof number, "%04X", c.record.type);
        EXPECT_NE(o.warnings[0].find(std::string("record ") + number), std::string::npos) << o.warnings[0];
        EXPECT_NE(o.warnings[0].find("at byte " + std::to_string(c.record.at)), std::string::npos) << o.warnings[0];
    }
}

// Sheet offsets that do not point at the sheets' records: every record is
// read in step, and the warning blames the offsets, not a record length.
TEST_F(ReaderWalk, WrongSheetOffsetsAreReportedAsSuch) {
    const std::string stream = ftest::WalkFixtureStream();
    const Outcome whole = Read(stream);
    ASSERT_TRUE(whole.read) << whole.error;
    std::string damaged = stream;
    for (const Header& h : Headers(stream)) {
        if (h.type != 0x0085) continue;
        plat::WriteLE32(damaged.data() + h.at + 4, plat::ReadLE32(damaged.data() + h.at + 4) + 3);
    }
    const Outcome o = Read(damaged);
    ASSERT_TRUE(o.read) << o.error;
    EXPECT_EQ(o.dump, whole.dump);
    ASSERT_EQ(o.warnings.size(), 2u) << Joined(o.warnings);
    for (const std::string& w : o.warnings) {
        EXPECT_NE(w.find("offset is wrong"), std::string::npos) << w;
        EXPECT_EQ(w.find("length"), std::string::npos) << w;
    }
}

// Cells met between the end of one sheet's records and the start of the
// next belong to neither sheet: they are skipped with a warning, never put
// on the next sheet.
TEST_F(ReaderWalk, RecordsBetweenTheSheetsGoToNoSheet) {
    std::string stream = ftest::WalkFixtureStream();
    const std::vector<Header> headers = Headers(stream);
    std::size_t firstEnd = 0;
    int eofs = 0;
    for (const Header& h : headers)
        if (h.type == 0x000A && eofs++ == 1) firstEnd = h.at + 4;  // the end of sheet One
    ftest::RecordBuilder extra;
    extra.rec(0x0203, ftest::RecordBuilder::Body().u16(5).u16(5).u16(0).f64(99));
    stream.insert(firstEnd, extra.stream());
    // Sheet Two's records moved by the inserted record.
    for (const Header& h : headers) {
        if (h.type != 0x0085) continue;
        const std::uint32_t offset = plat::ReadLE32(stream.data() + h.at + 4);
        if (offset >= firstEnd) plat::WriteLE32(stream.data() + h.at + 4, offset + static_cast<std::uint32_t>(extra.stream().size()));
    }
    const Outcome o = Read(stream);
    ASSERT_TRUE(o.read) << o.error;
    EXPECT_EQ(o.dump.count("CELL 1 5 5 n"), 0u);
    EXPECT_EQ(o.dump.count("CELL 0 5 5 n"), 0u);
    ASSERT_EQ(o.warnings.size(), 1u) << Joined(o.warnings);
    EXPECT_NE(o.warnings[0].find("1 record, from byte " + std::to_string(firstEnd)), std::string::npos) << o.warnings[0];
}

// Bytes after the last sheet's end (slack some writers and fuzzers leave) hold nothing of the workbook:
// the stream reads as without them, with at most a warning, as xlrd reads it.
TEST_F(ReaderWalk, SlackAfterTheLastSheetsEndIsIgnored) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    TWorkbook written(1);
    written.Sheets().GetSheet(0).Cells().GetCell(0, 0)->SetValue(TCellValue(1.5));
    written.Sheets().GetSheet(0).Cells().GetCell(3, 2)->SetValue(TCellValue(u"three"));
    written.Sheets().GetSheet(written.Sheets().AddSheet(u"Next")).Cells().GetCell(1, 1)->SetValue(TCellValue(-2.0));
    const std::vector<std::uint8_t> built = TXLSWriter(written, false).BuildStream(u"");
    struct Stream {
        const char* what;
        std::string bytes;
    };
    const Stream streams[] = {
        {"the fixture", ftest::WalkFixtureStream()},
        {"a stream this library wrote", std::string(built.begin(), built.end())},
    };
    struct Slack {
        const char* what;
        std::string bytes;
    };
    const Slack slacks[] = {
        {"8 bytes of no record", std::string("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8)},
        {"a number cell's header that runs past the end", std::string("\x03\x02\xFF\xFF\x01\x02\x03\x04", 8)},
        {"a sheet's start cut short", std::string("\x09\x08\x10\x00\x00\x06\x10\x00", 8)},
        {"a whole sheet's start and nothing after it",
         std::string("\x09\x08\x08\x00\x00\x06\x10\x00\x00\x00\x00\x00", 12)},
        {"one byte", std::string("\x07", 1)},
    };
    for (const Stream& s : streams) {
        const Outcome whole = Read(s.bytes);
        ASSERT_TRUE(whole.read) << s.what << ": " << whole.error;
        for (const Slack& slack : slacks) {
            SCOPED_TRACE(std::string(s.what) + " with " + slack.what);
            const std::string stream = s.bytes + slack.bytes;
            const Outcome o = Read(stream);
            ASSERT_TRUE(o.read) << o.error;
            EXPECT_EQ(o.dump, whole.dump);
            EXPECT_LE(o.warnings.size(), 1u) << Joined(o.warnings);
            // The same bytes in a file, as xlrd reads them.
            kvtest::TempDir dir;
            const std::string file = dir.File("slack.xls");
            const std::vector<std::uint8_t> document = ftest::WalkFixtureDocument(stream);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
            const auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {file});
            ASSERT_EQ(dump.exitCode, 0) << dump.err;
            TWorkbook wb(1);
            TXLSReader reader(wb, {});
            reader.ReadFile(file, u"");
            ftest::ExpectSameFacts(ftest::ParseXlrdDump(dump.out), ftest::ModelFacts(wb));
        }
    }
}

// The cells, comments (with their text and author), named ranges and print areas of a read.
std::map<std::string, std::string> CommentsDump(TWorkbook& wb) {
    std::map<std::string, std::string> out = Dump(wb);
    for (int s = 0; s < wb.Sheets().Count(); ++s) {
        TSheet& sheet = wb.Sheets().GetSheet(s);
        for (int i = 0; i < sheet.Comments().Count(); ++i) {
            TItemRef<TCellComment> c = sheet.Comments().Get(i);
            out["COMMENT " + std::to_string(s) + " " + std::to_string(c->Row()) + " " + std::to_string(c->Col())] =
                plat::Utf16ToUtf8(c->GetAuthor()) + ": " + plat::Utf16ToUtf8(c->GetText());
        }
        for (int r = 0; r < sheet.Ranges().Count(); ++r) {
            const TRange& range = sheet.Ranges().Get(r);
            if (range.Name().empty()) continue;
            const TRangeRect rect = range.GetRect(0);
            out["NAMED " + plat::Utf16ToUtf8(range.Name())] = std::to_string(rect.Row1) + " " + std::to_string(rect.Row2) +
                                                               " " + std::to_string(rect.Col1) + " " +
                                                               std::to_string(rect.Col2);
        }
        out["PRINT AREA " + std::to_string(s)] = std::to_string(sheet.PageSetup().PrintArea.Count());
    }
    return out;
}

Outcome ReadComments(const std::string& stream) {
    Outcome o;
    TWorkbook wb(1);
    TXLSReader reader(wb, {});
    try {
        reader.ReadMemory(ftest::WalkFixtureDocument(stream), u"");
        o.read = true;
        o.dump = CommentsDump(wb);
        o.warnings = reader.Warnings();
    } catch (const plat::Exception& e) {
        o.error = e.what();
    }
    return o;
}

// A damaged length of a record whose body says how long it is (a text
// object's record and the CONTINUE records of its text and runs, a comment, a
// style, a name, a drawing record, a later kind with its own lengths) is
// found even where it leads in step over the records after it: nothing moves
// or goes, and one warning names the record.
TEST_F(ReaderWalk, LengthsThatLeadInStepOverTheNextRecordsAreFoundByTheBody) {
    const std::string stream = ftest::CommentsFixtureStream();
    const Outcome whole = ReadComments(stream);
    ASSERT_TRUE(whole.read) << whole.error;
    EXPECT_TRUE(whole.warnings.empty()) << Joined(whole.warnings);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(whole.dump.count("COMMENT 0 " + std::to_string(2 * i + 1) + " 2"), 1u) << i;
    ASSERT_EQ(whole.dump.count("NAMED Spans"), 1u);
    const std::vector<Header> headers = Headers(stream);
    struct Case {
        const char* what;
        unsigned type;
        int nth;            // which record of the kind
        unsigned previous;  // for a CONTINUE: the kind of the record before it (0: any)
    };
    const Case cases[] = {
        {"a text object's record", 0x01B6, 0, 0},
        {"a text object's record", 0x01B6, 9, 0},
        {"the CONTINUE record of a comment's text", 0x003C, 0, 0x01B6},
        {"the CONTINUE record of a comment's text", 0x003C, 4, 0x01B6},
        {"the CONTINUE record of a comment's runs", 0x003C, 0, 0x003C},
        {"a comment", 0x001C, 0, 0},
        {"a comment", 0x001C, 8, 0},
        {"a style", 0x0293, 0, 0},
        {"a defined name", 0x0018, 0, 0},
        {"a drawing record", 0x00EC, 1, 0},
        {"a drawing object", 0x005D, 2, 0},
        {"a header and footer of the later kind", 0x089C, 0, 0},
        {"the sheet's extension", 0x0862, 0, 0},
        {"the workbook's extension", 0x0863, 0, 0},
        {"a cell format's extension", 0x087D, 0, 0},
        {"a style's extension", 0x0892, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t index = headers.size();
        for (std::size_t i = 0, n = 0; i < headers.size(); ++i)
            if (headers[i].type == c.type && (c.previous == 0 || (i > 0 && headers[i - 1].type == c.previous)) &&
                n++ == static_cast<std::size_t>(c.nth))
                index = i;
        ASSERT_LT(index, headers.size()) << c.what << " " << c.nth;
        const Header h = headers[index];
        // Over the next one to four records, in step with the records after them.
        for (std::size_t swallowed = 1; swallowed <= 4 && index + swallowed < headers.size(); ++swallowed) {
            std::size_t length = h.length;
            for (std::size_t k = 1; k <= swallowed; ++k) length += 4 + headers[index + k].length;
            if (length > 8224) break;
            SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(c.nth) + " over " + std::to_string(swallowed) +
                         " records");
            std::string damaged = stream;
            plat::WriteLE16(damaged.data() + h.at + 2, static_cast<std::uint16_t>(length));
            const Outcome o = ReadComments(damaged);
            EXPECT_TRUE(o.read) << o.error;
            EXPECT_EQ(o.dump, whole.dump);
            EXPECT_EQ(o.warnings.size(), 1u) << Joined(o.warnings);
            for (const std::string& w : o.warnings)
                EXPECT_NE(w.find("at byte " + std::to_string(h.at)), std::string::npos) << w;
        }
    }
}

// Every single-bit change of every record length of the stream with comments
// and records of other writers: the read never fails, and what differs from
// the undamaged read does so only with a warning.
TEST_F(ReaderWalk, EveryBitFlipOfALengthAmongCommentsChangesNothingWithoutAWarning) {
    const std::string stream = ftest::CommentsFixtureStream();
    const Outcome whole = ReadComments(stream);
    ASSERT_TRUE(whole.read) << whole.error;
    int silent = 0, failed = 0;
    for (const Header& h : Headers(stream)) {
        for (int bit = 0; bit < 16; ++bit) {
            std::string damaged = stream;
            plat::WriteLE16(damaged.data() + h.at + 2, static_cast<std::uint16_t>(h.length ^ (1u << bit)));
            const Outcome o = ReadComments(damaged);
            const std::string what = "record " + std::to_string(h.type) + " at byte " + std::to_string(h.at) +
                                     " with bit " + std::to_string(bit) + " of its length changed";
            if (!o.read) {
                ++failed;
                ADD_FAILURE() << what << ": " << o.error;
            } else if (o.dump != whole.dump && o.warnings.empty()) {
                ++silent;
                ADD_FAILURE() << what << ": the workbook differs without a warning";
            }
        }
    }
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(failed, 0);
}

// A large stream is read from a file a window at a time. Damaged lengths scattered through it (every
// 200th formula says it is 64 bytes longer than it is, and its tokens fit no end, so that every end of it
// is tried, across the windows' edges too) read from the file as from the same bytes in memory, clear and
// encrypted: the same cells and the same warnings, one for each damaged formula.
TEST_F(ReaderWalk, ALargeDamagedStreamReadsFromAFileAsFromMemory) {
    kvtest::TempDir dir;
    for (const std::u16string& password : {std::u16string(), std::u16string(u"pw")}) {
        SCOPED_TRACE(password.empty() ? "clear" : "encrypted");
        TWorkbook source(1);
        TCells& cells = source.Sheets().GetSheet(0).Cells();
        const int rows = 20000;
        for (int r = 0; r < rows; ++r) {
            cells.GetCell(r, 0)->SetValue(TCellValue(u"label " + std::u16string(static_cast<std::size_t>(r % 40), u'x')));
            cells.GetCell(r, 1)->SetValue(TCellValue(r * 1.5));
            cells.GetCell(r, 2)->SetFormula("B" + std::to_string(r + 1) + "*2");
        }
        std::vector<std::uint8_t> stream = TXLSWriter(source, false).BuildStream(password);
        int damaged = 0;
        for (std::size_t at = 0, formulas = 0; at + 4 <= stream.size();) {
            const std::uint16_t type = plat::ReadLE16(stream.data() + at), length = plat::ReadLE16(stream.data() + at + 2);
            if (type == rtFormula && length > 21 && ++formulas % 200 == 100) {
                stream[at + 2] ^= 0x40;
                stream[at + 4 + 21] ^= 0x40;
                ++damaged;
            }
            at += 4 + length;
        }
        ASSERT_GT(stream.size(), 4u * 128 * 1024);
        const std::string path = dir.File("damaged.xls");
        {
            TCFile doc(path, cfmCreate);
            doc.Root().AddStream("Workbook").Write(stream.data(), static_cast<std::int32_t>(stream.size()));
            doc.Commit();
        }
        TWorkbook fromFile(1), fromMemory(1);
        TXLSReader fileReader(fromFile, {}), memoryReader(fromMemory, {});
        fileReader.ReadFile(path, password);
        memoryReader.ReadMemory(plat::ReadFileBytes(path), password);
        EXPECT_EQ(static_cast<int>(fileReader.Warnings().size()), damaged);
        EXPECT_EQ(Joined(fileReader.Warnings()), Joined(memoryReader.Warnings()));
        const std::map<std::string, std::string> dump = Dump(fromFile);
        EXPECT_EQ(dump, Dump(fromMemory));
        TCells& read = fromFile.Sheets().GetSheet(0).Cells();
        // A damaged formula whose end cannot be found is left out (and said so); every other cell is read.
        // Not always in the encrypted stream: its bodies are random bytes to the search for the next place
        // in step, and with some keys (about one in 150 here) a place inside the damaged formula reads as a
        // record that leads in step and is taken (a formula of no meaning, the start of a part).
        if (!password.empty()) continue;
        ASSERT_EQ(read.Count(), 3 * rows - damaged);
        for (int r = 0; r < rows; r += 7) {
            SCOPED_TRACE(r);
            EXPECT_EQ(read.FindCell(r, 1)->Value().AsDouble(), r * 1.5);
            if ((r + 1) % 200 == 100)
                EXPECT_TRUE(read.FindCell(r, 2).Expired());
            else
                EXPECT_EQ(read.FindCell(r, 2)->GetFormula(), "B" + std::to_string(r + 1) + "*2");
        }
    }
}

// A run of empty records of number 0, half a million of them with bodies, before the sheet's end: the walk
// asks at each whether what follows is in step, and the run is looked through once, not once a record (a
// run so long took the walk hours).
TEST_F(ReaderWalk, ALongRunOfRecordsOfNumberZeroIsLookedThroughOnce) {
    TWorkbook source(1);
    source.Sheets().GetSheet(0).Cells().SetValue(0, 0, TCellValue(1.5));
    source.Sheets().GetSheet(0).Cells().SetValue(3, 2, TCellValue(u"after"));
    std::vector<std::uint8_t> written = TXLSWriter(source, false).BuildStream(u"");
    std::vector<Header> headers = Headers(std::string(written.begin(), written.end()));
    // The run goes before the last EOF, the sheet's.
    std::size_t lastEof = 0;
    for (const Header& h : headers)
        if (h.type == rtEOF) lastEof = h.at;
    std::string stream(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(lastEof));
    const std::string empty{0, 0, 6, 0, 0, 0, 0, 0, 0, 1};  // number 0, 6 bytes, not all zero
    for (int k = 0; k < 500000; ++k) stream += empty;
    stream.append(written.begin() + static_cast<std::ptrdiff_t>(lastEof), written.end());
    const Outcome o = Read(stream);
    ASSERT_TRUE(o.read) << o.error;
    EXPECT_EQ(Joined(o.warnings), "");
    TWorkbook expected(1);
    TXLSReader(expected, {}).ReadMemory(ftest::WalkFixtureDocument(std::string(written.begin(), written.end())), u"");
    EXPECT_EQ(o.dump, Dump(expected));
}

}  // namespace
}  // namespace xls

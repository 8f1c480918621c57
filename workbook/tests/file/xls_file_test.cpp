// The file facade: the reports' path (open a template, change it, save it
// elsewhere) keeps everything the model read, as python3-xlrd sees it, and
// never touches the template; failures leave an empty workbook or the old
// target file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_file.h"
#include "workbook/tests/file/xls_model_dump.h"
#include "workbook/tests/fixture.h"
#include "workbook/model/cells.h"
#include "workbook/common/errors.h"
#include "workbook/model/images.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"

namespace xls {
namespace {

// Binary mode keeps the bytes as stored, with no newline translation, so results can be compared
// byte for byte. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class File : public kvtest::XlsTest {};

TEST_F(File, ANewFileSavesAsOneEmptySheet) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    TXLSFile file;
    EXPECT_FALSE(file.Opened());
    kvtest::TempDir dir;
    file.SaveAs(dir.File("new.xls"));
    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {dir.File("new.xls")});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("SHEET 0 0 Sheet1\n"), std::string::npos);
    // The text is a prefix: a line for a second sheet, index 1, would match whatever its name.
    EXPECT_EQ(dump.out.find("SHEET 1"), std::string::npos);
    EXPECT_EQ(dump.out.find("CELL "), std::string::npos);
}

TEST_F(File, FailuresLeaveAnEmptyWorkbookOrTheOldTarget) {
    kvtest::TempDir dir;
    const std::string text = dir.File("text.xls");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before OpenFile reads it.
    std::ofstream(text, std::ios::binary) << "not a compound document";
    TXLSFile file;
    try {
        file.OpenFile(text);
        ADD_FAILURE() << "opened";
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Code(), cfeOpenFile);
    }
    // A new TXLSFile has one sheet, so a count of 0 shows that the failed open dropped even that
    // one.
    EXPECT_EQ(file.Workbook().Sheets().Count(), 0);
    EXPECT_FALSE(file.Opened());
    // Clear, then save: no sheets, and the target keeps its bytes.
    file.Clear();
    try {
        // The target already holds known bytes, so a save that truncated the file before noticing
        // the missing sheets would show up below.
        file.SaveAs(text);
        ADD_FAILURE() << "saved";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeNoSheets);
    }
    // Comparing inside EXPECT_TRUE keeps the file contents out of the failure message, which
    // matters more for the binary files compared further down.
    EXPECT_TRUE(ReadAll(text) == "not a compound document");
}

TEST_F(File, PasswordsRoundTripAndAWrongOneLeavesNothingOpened) {
    TXLSFile file;
    // Row and column count from 0, so this is cell D3. Sheet 0 exists without being added.
    file.Workbook().Sheets().GetSheet(0).Cells().GetCell(2, 3)->SetValue(TCellValue(u"secret value"));
    kvtest::TempDir dir;
    const std::string path = dir.File("locked.xls");
    std::vector<double> progress;
    file.OnProgress = [&](double p) { progress.push_back(p); };
    file.SaveAsWithPassword(path, u"pw");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(ReadAll(path).find("secret"), std::string::npos);

    TXLSFile other;
    // The passwords differ only in case, so this also shows that case counts.
    EXPECT_THROW(other.OpenFileWithPassword(path, u"PW"), plat::Exception);
    EXPECT_FALSE(other.Opened());
    EXPECT_EQ(other.Workbook().Sheets().Count(), 0);
    // Both objects' callbacks append to this one vector. Without the clear, the 1.0 that ended the
    // save would stand before the values of the open and break the sorted check.
    progress.clear();
    other.OnProgress = [&](double p) { progress.push_back(p); };
    // The same object is used again after its failed open, so that failure must leave it able to
    // open a file.
    other.OpenFileWithPassword(path, u"pw");
    EXPECT_TRUE(other.Opened());
    // Equal neighbours pass; only a step backwards fails. An empty list also counts as sorted,
    // hence the separate check before back() is called.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(other.Workbook().Sheets().GetSheet(0).Cells().FindCell(2, 3)->Value(), TCellValue::OleStr(u"secret value"));
}

TEST_F(File, OpenChangeSaveOfALibreOfficeWorkbookKeepsWhatWasRead) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    kvtest::TempDir dir;
    auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"rich", dir.Path()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string source = dir.File("rich.xls");
    // Taken before the library touches the file, so the later comparison covers both the open and
    // the save.
    const std::string before = ReadAll(source);

    TXLSFile file;
    file.OpenFile(source);
    ASSERT_TRUE(file.Opened());
    TSheet& data = file.Workbook().Sheets().GetSheet(0);
    data.Cells().GetCell(0, 1)->SetValue(TCellValue(43.0));
    const std::string target = dir.File("report.xls");
    file.SaveAs(target);
    EXPECT_TRUE(ReadAll(source) == before);  // the template is untouched

    auto original = kvtest::RunOracle("xls_xlrd_dump.py", {source});
    auto saved = kvtest::RunOracle("xls_xlrd_dump.py", {target});
    ASSERT_EQ(original.exitCode, 0) << original.err;
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    ftest::Facts expected = ftest::ParseXlrdDump(original.out);
    // The key reads sheet 0, row 0, column 1: the cell B1 set to 43 above. No other fact is
    // altered, not even for A3, whose formula A1*2+B1 uses this cell.
    expected.numbers["CELL 0 0 1 n"] = 43;
    // The rest as it was, the leap-day serial 60 (read as 1 March 1900) included.
    ftest::ExpectSameFacts(expected, ftest::ParseXlrdDump(saved.out));
    // Fonts and formats keep their indexes; the model may add some (a
    // hyperlink's blue underlined look, the merged flag of merged cells).
    for (const char* fact : {"FORMAT 165 ", "FORMAT 166 ", "COLWIDTH 0 0 ", "COLWIDTH 0 2 ", "ROWHEIGHT 0 0 ",
                             "ROWHEIGHT 0 2 "}) {
        // The trailing space in each key stops "COLWIDTH 0 2 " from matching column 20. Both
        // positions must be asserted before use, because substr throws when given npos.
        const std::size_t a = original.out.find(fact), b = saved.out.find(fact);
        ASSERT_NE(a, std::string::npos) << fact;
        ASSERT_NE(b, std::string::npos) << fact;
        // Compares the whole line, from the key up to the line break, so every value after the key
        // has to agree.
        EXPECT_EQ(original.out.substr(a, original.out.find('\n', a) - a), saved.out.substr(b, saved.out.find('\n', b) - b));
    }

    // The comment and the picture LibreOffice wrote survive too.
    const std::string note = "NOTE 0 0 1 Reviewer|Check this span\n";
    // Checking the source as well tells a fixture that never had the comment from a save that lost
    // it.
    EXPECT_NE(original.out.find(note), std::string::npos);
    EXPECT_NE(saved.out.find(note), std::string::npos);

    TXLSFile again;
    again.OpenFile(target);
    TSheet& back = again.Workbook().Sheets().GetSheet(0);
    EXPECT_EQ(back.Cells().FindCell(2, 0)->GetFormula(), "A1*2+B1");
    EXPECT_EQ(back.Cells().FindCell(2, 3)->GetFormula(), "Second!A1");
    EXPECT_EQ(back.Validations().Count(), 1);
    EXPECT_TRUE(back.Rows().FindItem(2)->Hidden());
    EXPECT_EQ(back.Cells().FindCell(3, 3)->GetHyperlink(), u"https://example.org/page");
    EXPECT_TRUE(back.Cells().FindCell(0, 3)->GetFontBold());
    ASSERT_EQ(back.Images().Count(), 1);
    // The stored picture must equal the PNG file byte for byte, so decoding and encoding it again
    // on the way would fail here even if it looked the same.
    EXPECT_TRUE(*back.Images().Get(0).Data == ReadAll(dir.File("picture.png")));
    EXPECT_EQ(back.Images().Get(0).Col1, 6);
    EXPECT_EQ(back.Images().Get(0).Row1, 1);
}

}  // namespace
}  // namespace xls

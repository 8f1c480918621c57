// The help PDFs the build writes beside the programs: one per program and language, under the names the
// help actions open, each a real PDF whose text (read back by poppler's pdftotext, a reader nobody here
// wrote) holds the title and every section heading of its source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"

namespace span::test {
namespace {

std::vector<std::string> HeadingsOf(const std::string& source) {
    std::vector<std::string> headings;
    std::ifstream in(source);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) headings.push_back(line.substr(3));
        else if (line.rfind("# ", 0) == 0) headings.push_back(line.substr(2));
    }
    return headings;
}

// pdftotext breaks long lines: compare with every run of blanks and line breaks as one blank.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\f';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

TEST(SpanHelp, BothProgramsHaveTheirPdfsInBothLanguagesWithTheHeadingsOfTheirSources) {
    KV_REQUIRE_PROGRAM("pdftotext");
    struct Case {
        const char* source;
        const char* pdf;
        const char* mustHold;
    } cases[] = {
        {"span/help/Tarvel_en.txt", "Tarvel_en.pdf", "Equivalent span, m"},
        {"span/help/Tarvel_ru.txt", "Tarvel_ru.pdf", "Приведённый пролёт, м"},
        {"crossing/help/RERUZID_en.txt", "RERUZID_en.pdf", "Wire catalogue"},
        {"crossing/help/RERUZID_ru.txt", "RERUZID_ru.pdf", "Справочник проводов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf);
        const std::string pdf = std::string(KV_HELP_DIR) + "/" + c.pdf;
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const kvtest::ProcessResult info = kvtest::RunProcess({"pdfinfo", pdf});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        const kvtest::ProcessResult text = kvtest::RunProcess({"pdftotext", "-enc", "UTF-8", pdf, "-"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        const std::string body = Squeezed(text.out);
        const std::vector<std::string> headings = HeadingsOf(kvtest::SourceFile(c.source));
        ASSERT_GE(headings.size(), 4u);
        for (const std::string& h : headings) EXPECT_NE(body.find(Squeezed(h)), std::string::npos) << h;
        EXPECT_NE(body.find(c.mustHold), std::string::npos);
    }
}

}  // namespace
}  // namespace span::test

// Default texts and their catalogue against the published tables (extracted
// to JSON), and the expansion of %NAME% placeholders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "tools/testsupport/testsupport.h"
#include "tracing/options/custom_texts.h"
#include "tracing/options/module_options.h"
#include "tracing/util/variables.h"

namespace {

// Turns each pair of digits into one byte: "0D0A" becomes CR LF, and an empty string stays empty.
// The values come as hexadecimal so that texts with line breaks fit on one line of output.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(CustomTexts, MatchThePublishedTables) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    const auto result = kvtest::RunOracle("tracing_texts_dump.py", {kvtest::SourceFile("tracing/tests/options/default_texts.json")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string kind, hex;
    int index = 0, texts = 0, rows = 0, captions = 0, variables = 0;
    // Each line holds a kind, an index and the value. Reading the first two leaves the blank
    // before the value, which is cut off below; a line without a value is handled separately, as
    // substr(1) would throw on an empty string.
    while (lines >> kind >> index) {
        std::getline(lines, hex);
        const std::string value = Unhex(hex.empty() ? hex : hex.substr(1));
        if (kind == "T") {
            EXPECT_EQ(tracing::DefaultCustomText(index), value) << index;
            ++texts;
        } else if (kind == "C") {
            // Catalogue lines are matched by their order. Their index is the number of the text
            // the row refers to, which is negative for headings and can't serve as a position.
            ASSERT_LT(rows, tracing::kCatalogueRowCount);
            EXPECT_EQ(tracing::TextCatalogue()[static_cast<std::size_t>(rows)].Name, value) << rows;
            EXPECT_EQ(tracing::TextCatalogue()[static_cast<std::size_t>(rows)].Index, index) << rows;
            ++rows;
        } else if (kind == "F") {
            EXPECT_EQ(tracing::ReportFieldCaptions()[static_cast<std::size_t>(index)], value);
            ++captions;
        } else if (kind == "V") {
            EXPECT_EQ(tracing::PlaceholderVariables()[static_cast<std::size_t>(index)], value);
            ++variables;
        }
    }
    // The loop checks only the lines it gets, so the totals are needed to notice missing ones.
    EXPECT_EQ(texts, 158);
    EXPECT_EQ(rows, tracing::kCatalogueRowCount);
    EXPECT_EQ(captions, 48);
    EXPECT_EQ(variables, 26);
}

TEST(CustomTexts, CatalogueListsEveryTextOnceAnd153HasNoDefault) {
    std::vector<int> seen(tracing::kCustomTextCount, 0);
    int headings = 0;
    for (const auto& row : tracing::TextCatalogue()) {
        // Headings carry a negative index and must not be used as a subscript.
        if (row.Index < 0) ++headings;
        else ++seen[static_cast<std::size_t>(row.Index)];
    }
    for (int i = 0; i < tracing::kCustomTextCount; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i == 153 ? 0 : 1) << i;
    EXPECT_EQ(headings, 14);
    EXPECT_EQ(tracing::DefaultCustomText(153), "");
    EXPECT_EQ(tracing::DefaultCustomText(13), "Assembler");
    // The row's name has a single "s", unlike the text it belongs to, and must stay that way to
    // match the published table.
    EXPECT_EQ(std::string(tracing::TextCatalogue()[15].Name), "Asembler Caption");
    EXPECT_EQ(tracing::DefaultCustomText(4),
              "An error has occurred during program execution.\r\nPlease read the following information for further details.");
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The date takes 10 characters and a terminating zero.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

TEST(PercentNames, ExpansionTable) {
    // DATE is removed in both spellings because an environment variable wins over the built-in
    // date, as the setenv below shows.
    kvtest::ScopedEnv env(
        {{"DATE", nullptr}, {"Date", nullptr}, {"TV_TEST_A", "alpha"}, {"TV_TEST_NESTED", "%TV_TEST_A%"}});
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"100%%", "100"},
        {"%USERNAME", "%USERNAME"},
        {"%TV_TEST_A%", "alpha"},
        {"x%TV_TEST_A%y%TV_TEST_A%", "xalphayalpha"},
        {"%TV_TEST_NESTED%", "%TV_TEST_A%"},  // a value is not expanded again
        {"%A-B%", "%A-B%"},
        {"%A-%TV_TEST_A%", "%A-alpha"},       // scanning goes on behind the "-"
        {"%UNSET_TV_VARIABLE%!", "!"},
        {"%", "%"},
        {"50% of %TV_TEST_A%", "50% of alpha"},  // "% " ends the name without a closing sign
        {"%DATE%", Today()},
        {"%date%", Today()},
    };
    for (const auto& [text, expanded] : cases) EXPECT_EQ(tracing::ExpandPercentNames(text), expanded) << text;
    setenv("DATE", "my date", 1);
    EXPECT_EQ(tracing::ExpandPercentNames("%DATE%"), "my date");
    unsetenv("DATE");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(tracing::ExpandPercentNames("%CD%"), cwd);
    // The time goes on running during the test, so only the length of hh:mm:ss is compared.
    EXPECT_EQ(tracing::ExpandPercentNames("%time%").size(), 8u);
}

// A name is looked up among the published variables first and in the environment after that.
// Publishing never touches the environment itself, so getenv still returns the old value.
TEST(PercentNames, PublishedVariablesComeFirstAndStayOutOfTheEnvironment) {
    kvtest::ScopedEnv env({{"_ExceptMsg", "from the environment"}});
    tracing::PublishVariable("_ExceptMsg", "published");
    tracing::PublishVariable("_LineBreak", "\r\n");
    EXPECT_EQ(tracing::ExpandPercentNames("[%_ExceptMsg%]%_LineBreak%"), "[published]\r\n");
    EXPECT_EQ(std::string(std::getenv("_ExceptMsg")), "from the environment");
    EXPECT_EQ(std::getenv("_LineBreak"), nullptr);
    EXPECT_EQ(tracing::PublishedVariables().size(), 2u);
    // Publishing an empty value withdraws the variable, and the one from the environment shows
    // through again.
    tracing::PublishVariable("_ExceptMsg", "");
    EXPECT_EQ(tracing::ExpandPercentNames("%_ExceptMsg%"), "from the environment");
    // Published variables are shared by the whole process and would otherwise leak into other
    // tests.
    tracing::ClearPublishedVariables();
    EXPECT_EQ(tracing::ExpandPercentNames("%_LineBreak%"), "");
}

TEST(PercentNames, GetCustomTextExpands) {
    tracing::TTelvanModuleOptions options;
    tracing::PublishVariable("_MainModuleName", "Tarvel");
    options.SetCustomText(4, "%_MainModuleName% failed");
    EXPECT_EQ(options.GetCustomText(4), "Tarvel failed");
    // Placeholders are expanded on each reading; the stored text keeps them, so a later value can
    // still take effect.
    EXPECT_EQ(options.CustomTexts()[4], "%_MainModuleName% failed");
    tracing::ClearPublishedVariables();
}

}  // namespace

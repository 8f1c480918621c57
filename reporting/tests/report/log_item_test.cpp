// Section builder: numbering, hidden items, multi-line values and the passes.
#include "reporting/report/log_item.h"

#include <gtest/gtest.h>

namespace reporting {
namespace {

// Hidden items and empty sections use up their numbers: Version stays 1.3 and Exception stays 3.
// The rule is as long as the widest line, 6 + 10 + 2 + 30 = 48 for the start date. In the value of
// several lines a blank line becomes a dot and ": " becomes ":_".
TEST(LogItem, AlignsColonsWidensRulesAndKeepsNumbersOfHiddenItems) {
    TLogItem item(0);
    item.AddHeader("Application");
    item.AddItem("Start Date", "Tue, 5 Mar 2013 14:02:09 +0300", true);
    item.AddItem("Name", "span", false);
    item.AddItem("Version", "1.2.3.4", true);
    item.AddHeader("Empty");
    item.AddItem("Hidden", "x", false);
    item.AddHeader("Exception");
    item.AddItem("Message", "first: one\r\n\r\nlast line", true);
    item.AddItem("ID", "ABCD", true);
    const std::string expected =
        std::string("Application:\r\n") + std::string(48, '-') + "\r\n"
        "  1.1 Start Date: Tue, 5 Mar 2013 14:02:09 +0300\r\n"
        "  1.3 Version   : 1.2.3.4\r\n"
        "\r\n"
        "Exception:\r\n"
        "-------------------------\r\n"
        "  3.1 Message: first:_one\r\n"
        "               .\r\n"
        "               last line\r\n"
        "  3.2 ID     : ABCD\r\n";
    EXPECT_EQ(item.GetText(), expected);
}

// The widest line has 6 + 9 + 2 + 6 = 23 characters, hence 23 dashes; counted in UTF-8 bytes it
// would be 38.
TEST(LogItem, WidthsCountCharactersNotBytes) {
    TLogItem item(0);
    item.AddHeader("Окно");
    item.AddItem("Заголовок", "Расчёт", true);
    item.AddItem("ID", "1", true);
    EXPECT_EQ(item.GetText(),
              "Окно:\r\n"
              "-----------------------\r\n"
              "  1.1 Заголовок: Расчёт\r\n"
              "  1.2 ID       : 1\r\n");
}

// An existing CR LF stays one break, but LF CR counts as two.
TEST(LogItem, NormalizeLineBreaks) {
    EXPECT_EQ(NormalizeLineBreaks("a\rb\nc\r\nd\n\r"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

}  // namespace
}  // namespace reporting

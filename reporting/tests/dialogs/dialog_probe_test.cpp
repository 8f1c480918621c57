// A real exception in the dialog probe (a child process with the library started and the dialog services
// registered): the detailed dialog comes up on the GUI thread, whether that thread raised and waits in the
// processing or a worker raised while it runs on, and its Call Stack page shows the raising thread's real
// stack. addr2line is the oracle of each of the
// probe's own rows: the procedure and the line at the row's address.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// A demangled name reduced to its last part: no clone suffixes, parameters or scope.
std::string ShortName(std::string function) {
    if (const auto clone = function.find(" [clone"); clone != std::string::npos) function = function.substr(0, clone);
    if (!function.empty() && function.back() == ')') {
        int depth = 0;
        for (std::size_t i = function.size(); i-- > 0;) {
            if (function[i] == ')') ++depth;
            if (function[i] == '(' && --depth == 0) {
                function = function.substr(0, i);
                break;
            }
        }
    }
    const auto scope = function.rfind("::");
    return scope == std::string::npos ? function : function.substr(scope + 2);
}

// addr2line -f -C: the innermost function (short name) and line of a file address.
std::pair<std::string, int> Addr2line(std::uint64_t address) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(address));
    const auto result = kvtest::RunProcess({"addr2line", "-f", "-C", "-e", REPORTING_DIALOG_PROBE, hex});
    const auto lines = Lines(result.out);
    if (lines.size() < 2) return {};
    const std::string function = ShortName(lines[0]);
    const auto colon = lines[1].rfind(':');
    return {function, colon == std::string::npos ? 0 : std::atoi(lines[1].c_str() + colon + 1)};
}

struct Scenario {
    const char* argument;
    bool raisedByGuiThread;
};

class DialogProbe : public ::testing::TestWithParam<Scenario> {};

TEST_P(DialogProbe, TheDetailedDialogShowsTheRealStackOfARaisedException) {
    KV_REQUIRE_PROGRAM("addr2line");
    std::vector<std::string> command = {REPORTING_DIALOG_PROBE};
    if (*GetParam().argument) command.push_back(GetParam().argument);
    const auto result = kvtest::RunProcess(command);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("probe: dialog shown"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("probe: heading Call Stack Information"), std::string::npos) << result.out;
    std::uint64_t base = 0;
    std::vector<std::string> groups, order;
    for (const std::string& line : Lines(result.out)) {
        if (line.rfind("probe: base ", 0) == 0) base = std::stoull(line.substr(12), nullptr, 16);
        if (line.rfind("probe: group ", 0) == 0) groups.push_back(line.substr(13));
        // The raising thread's block: the rows under the first group.
        if (line.rfind("probe: row ", 0) != 0 || groups.size() != 1) continue;
        const auto cells = Split(line.substr(11), '|');
        ASSERT_EQ(cells.size(), 4u) << line;
        // The probe's own functions (the library's and the run time's code linked into the probe is built
        // with inlining, which the two name differently).
        static const std::set<std::string> own = {"SpanLevel3", "SpanLevel2", "SpanLevel1", "RaiseAndManage", "main"};
        if (cells[1] != "reporting_dialog_probe" || !own.count(cells[2])) continue;
        const auto [function, lineNumber] = Addr2line(std::stoull(cells[0], nullptr, 16) - base);
        if (lineNumber == 0) continue;  // the start-up code, which the probe's debug data does not cover
        SCOPED_TRACE(line);
        EXPECT_EQ(cells[2], function);
        EXPECT_EQ(std::stoi(cells[3]), lineNumber);
        order.push_back(cells[2]);
    }
    ASSERT_NE(base, 0u) << result.out;
    // The raising thread's block first: the main thread, or the worker thread by its name.
    ASSERT_GE(groups.size(), 1u) << result.out;
    EXPECT_EQ(groups[0].rfind("Exception Thread: ID=", 0), 0u) << groups[0];
    if (GetParam().raisedByGuiThread) {
        EXPECT_NE(groups[0].find("; [Main]"), std::string::npos) << groups[0];
    } else {
        EXPECT_EQ(groups[0].find("; [Main]"), std::string::npos) << groups[0];
        EXPECT_NE(groups[0].find("(probe-raiser"), std::string::npos) << groups[0];
    }
    // The raising line first, then its callers.
    ASSERT_GE(order.size(), 4u) << result.out;
    EXPECT_EQ(order[0], "SpanLevel3");
    EXPECT_EQ(order[1], "SpanLevel2");
    EXPECT_EQ(order[2], "SpanLevel1");
    EXPECT_EQ(order[3], "RaiseAndManage");
}

// The GUI thread raises and waits in the processing; or a worker raises while the GUI thread runs on.
INSTANTIATE_TEST_SUITE_P(Threads, DialogProbe,
                         ::testing::Values(Scenario{"", true}, Scenario{"worker", false}),
                         [](const auto& info) { return std::string(info.param.raisedByGuiThread ? "Gui" : "Worker"); });

}  // namespace

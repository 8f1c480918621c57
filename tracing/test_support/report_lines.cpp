// Lines and RaisingBlock: see report_lines.h.
#include "tracing/test_support/report_lines.h"

#include <regex>
#include <sstream>

namespace tracing::test {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at LF only, so a CR LF line still ends in its CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<ReportLine> RaisingBlock(const std::string& out) { return ThreadBlock(out, "[raising]"); }

std::vector<ReportLine> ThreadBlock(const std::string& out, const std::string& header) {
    std::vector<ReportLine> lines;
    bool inBlock = false;
    // The greedy procedure field may hold spaces, since the last number or ? is taken as the line:
    // "operator new 12" gives "operator new" and 12. Module and unit may be empty but hold no
    // spaces.
    static const std::regex row(R"(^  ([0-9A-F]{16}) (\S*) (\S*) (.*) (\d+|\?)( \[exception\])?$)");
    for (const std::string& l : Lines(out)) {
        if (l.rfind("Thread ", 0) == 0) {
            // The next thread's header ends the block, so a later block with the same text adds
            // nothing.
            if (inBlock) break;
            inBlock = l.find(header) != std::string::npos;
            continue;
        }
        std::smatch m;
        if (!inBlock || !std::regex_match(l, m, row)) continue;
        ReportLine r;
        r.address = std::stoull(m[1].str(), nullptr, 16);
        r.module = m[2].str();
        r.unit = m[3].str();
        r.procedure = m[4].str();
        r.line = m[5].str() == "?" ? 0 : std::stoi(m[5].str());
        lines.push_back(r);
    }
    return lines;
}

}  // namespace tracing::test

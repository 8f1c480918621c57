// Reading the text report the probes of the tracing tests print: its lines, and the stack lines of the
// raising thread's block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tracing::test {

// The text's lines, without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);

// One stack line: address, module, unit, procedure and line number (0 for "?").
struct ReportLine {
    std::uint64_t address = 0;
    std::string module, unit, procedure;
    int line = 0;
};

// The stack lines of the raising thread's block of the report.
std::vector<ReportLine> RaisingBlock(const std::string& out);
// The stack lines of the first block whose header holds the text.
std::vector<ReportLine> ThreadBlock(const std::string& out, const std::string& header);

}  // namespace tracing::test

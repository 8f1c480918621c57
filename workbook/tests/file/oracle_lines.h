// Helpers of the tests that set a workbook against its copy as other programs
// read them: the dump lines of chosen kinds, and a file's bytes.
#pragma once

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace xls::oracle {

// The lines of `text` that begin with one of `kinds`, sorted.
inline std::vector<std::string> Lines(const std::string& text, std::initializer_list<std::string_view> kinds) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (std::string_view kind : kinds) {
            if (line.rfind(kind, 0) != 0) continue;
            // A blank cell's format index is the file's own numbering.
            const std::size_t blank = line.find(" e ");
            if (line.rfind("CELL ", 0) == 0 && blank != std::string::npos) line.resize(blank + 2);
            out.push_back(line);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace xls::oracle

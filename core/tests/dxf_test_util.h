// Reading back the DXF files the tests write.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace kvtest {

// The file's bytes as they are.
inline std::string ReadDxfBytes(const std::string& path) { return plat::ReadFileText(path); }

// The file's lines in UTF-8. Every line must end by CR LF.
inline std::vector<std::string> ReadDxfLines(const std::string& path) {
    const std::string bytes = ReadDxfBytes(path);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF at byte " << pos;
            break;
        }
        lines.push_back(plat::AnsiToUtf8(bytes.substr(pos, end - pos)));
        pos = end + 2;
    }
    return lines;
}

}  // namespace kvtest

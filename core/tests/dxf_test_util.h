// Reading back the DXF files the tests write.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"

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

// One entity as the independent reader (ezdxf, tools/oracles/dxf_entities.py) sees it.
struct DxfEntity {
    std::string type, layer, colour, lineType;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // LINE ends, or the TEXT insertion point
    std::string text;
    double height = 0;
};

// The file's entities as ezdxf reads them; its audit must find nothing.
inline std::vector<DxfEntity> ReadDxfWithEzdxf(const std::string& path) {
    const ProcessResult r = RunOracle("dxf_entities.py", {path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<DxfEntity> entities;
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "audit 0 0");
    while (std::getline(out, line)) {
        std::vector<std::string> f;
        std::size_t pos = 0;
        for (std::size_t bar; (bar = line.find('|', pos)) != std::string::npos; pos = bar + 1)
            f.push_back(line.substr(pos, bar - pos));
        f.push_back(line.substr(pos));
        DxfEntity e;
        e.type = f[0];
        e.layer = f[1];
        e.colour = f[2];
        e.lineType = f[3];
        e.x1 = std::stod(f[4]);
        e.y1 = std::stod(f[5]);
        if (e.type == "LINE") {
            e.x2 = std::stod(f[6]);
            e.y2 = std::stod(f[7]);
        } else {
            e.text = f[6];
            e.height = std::stod(f[7]);
        }
        entities.push_back(e);
    }
    return entities;
}

}  // namespace kvtest

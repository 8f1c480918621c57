// The layer rule that only platform/qt may include Qt: no source below the
// other folders of the layer and the libraries under it names a Qt header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(LayerRules, NoQtHeaderOutsidePlatformQt) {
    namespace fs = std::filesystem;
    const fs::path root = KV_SOURCE_DIR;
    const std::regex qtInclude(R"(^\s*#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/)[^>"]*[>"])");
    int files = 0;
    for (const char* folder : {"core", "workbook", "platform/base", "platform/gdi", "platform/ui"}) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            auto ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                EXPECT_FALSE(std::regex_search(line, qtInclude)) << entry.path() << ":" << n << ": " << line;
        }
    }
    EXPECT_GT(files, 10);
}

}  // namespace

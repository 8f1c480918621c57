// The layer rule that only platform/qt may include Qt: no source below the
// other folders of the layer and the libraries under it names a Qt header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// True for `#include <QWidget>`, `#include <QtGui/QImage>` and the like.
bool IncludesQt(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"') || i + 2 >= line.size()) return false;
    char first = line[i + 1], second = line[i + 2];
    return first == 'Q' && ((second >= 'A' && second <= 'Z') || second == 't');
}

TEST(LayerRules, NoQtHeaderOutsidePlatformQt) {
    namespace fs = std::filesystem;
    const fs::path root = KV_SOURCE_DIR;
    ASSERT_TRUE(IncludesQt("#include <QWidget>"));
    ASSERT_TRUE(IncludesQt("  #  include <QtGui/QImage>"));
    ASSERT_FALSE(IncludesQt("#include <queue>"));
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
                EXPECT_FALSE(IncludesQt(line)) << entry.path() << ":" << n << ": " << line;
        }
    }
    EXPECT_GT(files, 10);
}

}  // namespace

// The start-up of every test executable that needs Qt: offscreen platform unless one is set, a
// fontconfig file listing only the pinned font folders, a check that every pinned font file is
// present, the Qt font engine and image codec installed, and fresh configuration, data, cache and
// temporary folders for the process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/qt/qt_graphics.h"
#include "platform/qt/test_support/test_env.h"

namespace {

std::string MakeFreshFolders() {
    std::string base = std::filesystem::temp_directory_path().string() + "/kvqt-XXXXXX";
    if (!mkdtemp(base.data())) return {};
    for (const char* sub : {"config", "data", "cache", "tmp"}) std::filesystem::create_directory(base + "/" + sub);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    return base;
}

}  // namespace

int kvqt::RunQtTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string fresh = MakeFreshFolders();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the test environment may already say so
    setenv("FONTCONFIG_FILE", KV_QT_FONTCONFIG, 1);
    std::string missing = qthost::MissingFontsMessage();
    if (!missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    int rc = 1;
    {
        QApplication app(argc, argv);
        qthost::InstallGraphics();
        rc = RUN_ALL_TESTS();
    }
    // Removed after the application is gone: fontconfig writes its cache into the cache folder as Qt's
    // font database is torn down, which would leave the folder behind.
    std::error_code ec;
    if (!fresh.empty()) std::filesystem::remove_all(fresh, ec);
    return rc;
}

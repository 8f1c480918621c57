// The desktop's "open" as the programs get it without a scripted shell: xdg-open found on PATH, its exit
// status awaited. Stand-ins of xdg-open in a private folder put first on PATH play what a desktop does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "tools/testsupport/testsupport.h"

namespace {

// Writes an executable stand-in of xdg-open into the folder.
void StandIn(const std::string& folder, const std::string& body) {
    const std::string path = folder + "/xdg-open";
    plat::WriteFileText(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// Whether an opener answered: a stand-in that takes the file (status 0) opened it; one that finds no program
// for the type (status 3, as xdg-open on a desktop without a program for .xls or .dxf) or fails otherwise
// did not, and no opener on PATH at all did not either. The target reaches the opener as one argument.
TEST(DesktopShell, TheOpenersExitStatusDecides) {
    kvtest::TempDir dir;
    const std::string bin = dir.File("bin");
    ASSERT_TRUE(plat::ForceDirectories(bin));
    const std::string target = dir.File("report \"1\" $HOME.xls");
    const std::string seen = dir.File("seen.txt");
    struct Case {
        const char* what;
        std::string body;  // "" : no opener on PATH
        bool opened;
    } cases[] = {
        {"takes the file", "printf '%s' \"$1\" > '" + seen + "'\nexit 0\n", true},
        {"no program for the type", "printf '%s' \"$1\" > '" + seen + "'\nexit 3\n", false},
        {"fails otherwise", "printf '%s' \"$1\" > '" + seen + "'\nexit 1\n", false},
        {"no opener", "", false},
    };
    kvtest::ScopedEnv path{{"PATH", bin.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(seen);
        std::filesystem::remove(bin + "/xdg-open");
        if (!c.body.empty()) StandIn(bin, c.body);
        EXPECT_EQ(plat::Shell().Open(target), c.opened);
        if (!c.body.empty()) {
            EXPECT_EQ(plat::ReadFileText(seen), target);
        }
    }
}

// An opener that keeps the viewer in its foreground is still running when the wait ends: the file was
// taken, and the program does not wait for the viewer to close.
TEST(DesktopShell, AnOpenerStillRunningHasOpenedTheFile) {
    kvtest::TempDir dir;
    const std::string bin = dir.File("bin");
    ASSERT_TRUE(plat::ForceDirectories(bin));
    // The "viewer" stays open until the test lets it go (or its folder is gone).
    StandIn(bin, "echo started > '" + dir.File("started") + "'\nwhile [ ! -e '" + dir.File("release") + "' ] && [ -d '" +
                     dir.Path() + "' ]; do /bin/sleep 0.05; done\necho closed > '" + dir.File("closed") +
                     "' 2>/dev/null\nexit 0\n");
    kvtest::ScopedEnv path{{"PATH", bin.c_str()}};
    EXPECT_TRUE(plat::Shell().Open(dir.File("sketch.dxf")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("started")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("closed")));
    plat::WriteFileText(dir.File("release"), "");
}

}  // namespace

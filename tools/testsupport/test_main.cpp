// The main of the test executables: every test process runs with fresh configuration, data and temporary
// folders, so no test touches the user's real files or another test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

class FreshFolders : public ::testing::Environment {
public:
    void SetUp() override { root_ = kvtest::MakeTempDirForEnvironment(); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new FreshFolders);  // gtest takes ownership
    return RUN_ALL_TESTS();
}

// What the tests of the two editors start from: the application harness (NullHost, FakeClock, scripted
// message boxes), a fresh settings and data folder, the settings read as a program start reads them, the
// shared captions and the two keys the main window registers for the editors' titles.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/localization.h"
#include "core/shared_captions.h"
#include "crossing/app/crossing.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace crossing::test {

class EditorTest : public ::testing::Test {
protected:
    EditorTest() {
        RegisterCrossingClasses();
        core::ResetLocalization();
        core::InitLocalization();
        core::RegisterSharedCaptions();
        // Registered by the main window; the texts of its caption table.
        core::AddText("Crossing", "Crossing;Пересечение");
        core::AddText("Objects_obstacles", "Objects, obstacles;Соружения, препятствия");
        core::SetUnits(0);
        core::LanguageIndex = 0;
    }
    ~EditorTest() override {
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
    }

    kvtest::TempDir dir;
    std::string share = dir.Path() + "/share";
    std::string config = dir.Path() + "/config";
    kvtest::ScopedEnv env{{"HOME", dir.Path().c_str()}, {"XDG_DATA_HOME", share.c_str()},
                          {"XDG_CONFIG_HOME", config.c_str()}};
    ui::test::AppHarness h;
};

}  // namespace crossing::test

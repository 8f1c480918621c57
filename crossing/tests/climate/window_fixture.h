// What every test of the climate frames and the small dialogs starts from: the harness with the
// application (NullHost, FakeClock, scripted services), a fresh settings folder of its own, the
// settings read as a program start reads them and the program's classes and captions registered.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/localization.h"
#include "core/shared_captions.h"
#include "crossing/climate/climate_frames.h"
#include "crossing/app/crossing.h"
#include "platform/base/settings_store.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace crossing::test {

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        RegisterCrossingClasses();
        Start();
    }
    ~WindowTest() override {
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
    }

    // What a program start does: the settings read (and written back), then the captions registered.
    static void Start() {
        core::ResetLocalization();
        core::InitLocalization();
        core::RegisterSharedCaptions();
        RegisterKlimatFrameCaptions();
        RegisterKlimatKoefFrameCaptions();
    }
    // Sets the language without the settings (what a program start reads).
    static void UseLanguage(int index) { core::LanguageIndex = index; }
    static std::optional<std::string> Stored(const char* name) {
        return plat::SettingsStore().ReadString(core::kSettingsKey, name);
    }
    static void Store(const char* name, int value) {
        plat::SettingsStore().WriteString(core::kSettingsKey, name, std::to_string(value));  // as the programs store it
    }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", dir.Path().c_str()}};
    ui::test::AppHarness h;
};

}  // namespace crossing::test

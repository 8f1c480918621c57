// What every test of the main window starts from: fresh settings, data and home folders, the
// harness with the application (NullHost, FakeClock, scripted boxes, file dialogs and shell), the
// program's folder holding the shipped seed catalogue, and the program's start-up sequence as its
// main routine runs it (settings and captions, every window created, the main window shown).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/localization.h"
#include "core/wires.h"
#include "crossing/app/main_form.h"
#include "crossing/app/program.h"
#include "crossing/app/small_windows.h"
#include "crossing/catalogue/wires_forms.h"
#include "platform/base/files.h"
#include "platform/base/settings_store.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/label.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace crossing::test {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        std::filesystem::create_directories(programFolder);
        plat::WriteFileText(programFolder + "base_provod.dat",
                            plat::ReadFileText(kvtest::SourceFile("crossing/data/base_provod.dat")));
    }
    ~MainWindowTest() override {
        ui::DestroyApplication();
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
        core::WiresCatalogue().Clear();
    }

    // The start-up sequence; language < 0 keeps the stored setting (none on a first run).
    TFormMain& Start(int language = 0) {
        core::ResetLocalization();
        if (language >= 0) Store("Language", language);
        StartKelvarin();
        main = &CreateKelvarinWindows(CatalogueFolders{dataFolder, programFolder});
        main->Show();
        return *main;
    }

    // What the message loop does with an action: runs it and shows what escapes in a box.
    static void Run(ui::TAction* action) {
        try {
            action->Execute();
        } catch (...) {
            ui::Application().HandleException(std::current_exception());
        }
    }

    static std::optional<std::string> Stored(const char* name) {
        return plat::SettingsStore().ReadString(core::kSettingsKey, name);
    }
    static void Store(const char* name, int value) {
        plat::SettingsStore().WriteString(core::kSettingsKey, name, std::to_string(value));
    }
    // Answers the next showing of the save prompt with OK (true) or Cancel (false).
    void AnswerPrompt(bool ok) {
        h.WhenIdle([this, ok] {
            TFormSave_Project* prompt = main->Windows.SavePrompt;
            promptTexts.push_back(prompt->LabText->GetCaption());
            (ok ? prompt->BtnOk : prompt->BtnCancel)->Click();
        });
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> out;
        for (const auto& b : h.Services().Boxes()) out.push_back(b.text);
        return out;
    }

    kvtest::TempDir dir;
    std::string home = dir.Path();
    std::string share = dir.Path() + "/share";
    std::string config = dir.Path() + "/config";
    kvtest::ScopedEnv env{{"HOME", home.c_str()},
                          {"XDG_DATA_HOME", share.c_str()},
                          {"XDG_CONFIG_HOME", config.c_str()},
                          {"LANG", "en_US.UTF-8"},
                          {"LC_ALL", nullptr},
                          {"LC_MESSAGES", nullptr}};
    std::string dataFolder = share + "/Orvane/Morvel/";
    std::string programFolder = dir.Path() + "/program/";
    ui::test::AppHarness h;
    TFormMain* main = nullptr;
    std::vector<std::string> promptTexts;
};

}  // namespace crossing::test

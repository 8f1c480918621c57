// What every test of Tarvel's window starts from: the harness with the application (NullHost, FakeClock,
// scripted services), fresh settings and data folders, and the windows created as the program's main
// creates them, with the program folder pointed at a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/localization.h"
#include "kit/edits/edit.h"
#include "kit/grids/aligngrid.h"
#include "kit/labels/label.h"
#include "platform/base/settings_store.h"
#include "platform/ui/test_support/app_harness.h"
#include "span/main_form.h"
#include "span/startup.h"
#include "tools/testsupport/testsupport.h"

namespace span::test {

class SpanWindowTest : public ::testing::Test {
protected:
    SpanWindowTest() {
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
        windows = CreateTarvelWindows();
        form = windows.main;
        form->ExeFolder = dir.Path() + "/";
        form->Show();
        h.Drain();
    }
    ~SpanWindowTest() override {
        core::ResetLocalization();
        core::CaptionDictionary.Clear();
    }

    void SetRows(const std::vector<std::string>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) form->Grid->SetCells(0, static_cast<int>(i), texts[i]);
    }
    std::string Result() const { return form->EditResult->GetText(); }
    std::string Sum() const { return form->EditSum->GetText(); }
    std::string Count() const { return form->LabelCnt->GetCaption(); }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", dir.Path().c_str()}, {"XDG_DATA_HOME", dir.Path().c_str()}};
    ui::test::AppHarness h;
    TTarvelWindows windows;
    TFormMain* form = nullptr;
};

}  // namespace span::test

// What the report tests share: a program folder holding the shipped templates,
// a fake of the main window's catalogue and wire slot, a recorded wait window,
// a project of several crossings (stresses and tensions, breakdown and
// insulator modes, an undercrossing, a crossing without structures, a
// crossing whose stresses stop the calculation), and its JSON form for the
// Python oracles (tools/oracles/crossing_calc.py and crossing_report_check.py).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/crossing.h"
#include "core/crossing_services.h"
#include "core/wires.h"
#include "crossing/reports/reports.h"
#include "platform/base/test_support/scripted_services.h"
#include "tools/testsupport/testsupport.h"

namespace kvtest {

class ReportServices : public core::ICrossingServices {
public:
    int CrossingIndex() const override { return 0; }
    core::TWireRecord& CurrentWire() override { return wireSlot; }
    int HorizontalScale() const override { return 2000; }
    int VerticalScale() const override { return 200; }
    const core::TWiresList& WiresCatalogue() const override { return catalogue; }

    core::TWireRecord wireSlot;
    core::TWiresList catalogue;
};

class RecordedWait : public crossing::IReportWait {
public:
    void ShowWait(const std::string& text) override { calls.push_back("show " + text); }
    void CloseWait() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

// The two wires of the fixture (steel-aluminium AC 70/11 and AC 120/19).
core::TWireRecord Ac70Wire();
core::TWireRecord Ac120Wire();

// The fixture project described above; crossing names "1", "2", "3", "3", "5".
void MakeReportProject(core::TProject& project);
// Results as an earlier run could have left them (999 everywhere), so that a
// report showing them instead of this run's is caught.
void MarkStaleResults(core::TProject& project);

// The project and the catalogue in the oracles' JSON form.
std::string ProjectJson(const core::TProject& project, const core::TWiresList& catalogue);
// Writes text to a file (UTF-8 bytes as they are).
void WriteTextFile(const std::string& path, const std::string& text);
// JSON string literal.
std::string JsonString(const std::string& text);

// A program folder with Forms/ holding the six templates of the source tree.
class ProgramFolder {
public:
    ProgramFolder();
    // Ends with "/".
    std::string Path() const { return dir_.Path() + "/"; }
    std::string Template(const std::string& name) const { return Path() + name; }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
};

// Files in a folder (names only), sorted.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace kvtest

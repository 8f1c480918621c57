// Helpers of the aligned grid's tests: a form on the application harness with grids on it, keys driven
// through the layer's input path, and Python's csv module as the reader of copied text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/grids/aligngrid.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace kitgridtest {

// Rows of fields as Python's csv module reads the text with a Tab delimiter.
inline std::vector<std::vector<std::string>> PythonCsvRows(const std::string& text) {
    kvtest::TempDir dir;
    std::string path = dir.File("copied.txt");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const char* script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter='\\t'))\n"
        "sys.stdout.buffer.write('\\x1e'.join('\\x1f'.join(r) for r in rows).encode('utf-8'))\n";
    kvtest::ProcessResult res = kvtest::RunProcess({"/usr/bin/python3", "-c", script, path});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    std::vector<std::vector<std::string>> rows;
    if (res.out.empty()) return rows;
    std::vector<std::string> row;
    std::string field;
    for (char ch : res.out) {
        if (ch == '\x1f') {
            row.push_back(field);
            field.clear();
        } else if (ch == '\x1e') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
        } else {
            field += ch;
        }
    }
    row.push_back(field);
    rows.push_back(row);
    return rows;
}

class GridFixture : public ::testing::Test {
protected:
    GridFixture() {
        kit::RegisterGridClasses();
        form = ui::NewComponent<ui::TForm>(&ui::Application());
        form->SetBorderStyle(ui::bsNone);
        form->SetBounds(100, 100, 520, 420);
        form->Show();
        h.Drain();
    }
    // A grid without border and bars: with the layer's defaults, cells are 64 x 24 and lines 65 and 25 apart.
    kit::TAlignGrid* Add(int w = 300, int ht = 150) {
        auto* g = ui::NewComponent<kit::TAlignGrid>(form);
        g->SetParent(form);
        g->SetBorderStyle(ui::bsNone);
        g->SetScrollBars(ui::ssNone);
        g->SetBounds(10, 10, w, ht);
        h.Drain();
        return g;
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }

    ui::test::AppHarness h;
    ui::TForm* form = nullptr;
};

}  // namespace kitgridtest

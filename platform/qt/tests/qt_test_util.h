// Helpers of the Qt-level tests: canvases, selecting fonts, the TTF oracle and snapshot comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/test_support/harness.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_codec.h"

namespace kvtest {

// Gives the Qt text and snapshot tests a bitmap to draw on, fonts that stay selected for one
// scope, and two checks on the result. A test makes a Canvas, then a SelectFont on its DC, draws,
// and reads the pixels back through the surface. The SelectFont has to be declared after its
// Canvas, because its destructor still uses the canvas's DC.
class Canvas {
public:
    Canvas(int w, int h) {
        dc_ = gdi::CreateCompatibleDC(0);
        bmp_ = gdi::CreateBitmap(w, h, 1, 32);
        old_ = gdi::SelectObject(dc_, bmp_);
    }
    ~Canvas() {
        // The old bitmap goes back first, so that the canvas's own bitmap is no longer selected in
        // a DC when it is deleted.
        gdi::SelectObject(dc_, old_);
        gdi::DeleteDC(dc_);
        gdi::DeleteObject(bmp_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    gdi::HDC dc() const { return dc_; }
    gdi::Surface& surface() const { return *gdi::BitmapSurface(bmp_); }
    std::set<gdi::COLORREF> Colours() const {
        std::set<gdi::COLORREF> out;
        for (int y = 0; y < surface().Height(); ++y)
            for (int x = 0; x < surface().Width(); ++x) out.insert(surface().Get(x, y));
        return out;
    }

private:
    gdi::HDC dc_;
    gdi::HBITMAP bmp_;
    gdi::HGDIOBJ old_;
};

class SelectFont {
public:
    SelectFont(gdi::HDC dc, const gdi::LOGFONT& lf) : dc_(dc), font_(gdi::CreateFontIndirect(lf)) {
        old_ = gdi::SelectObject(dc, font_);
    }
    ~SelectFont() {
        gdi::SelectObject(dc_, old_);
        gdi::DeleteObject(font_);
    }
    SelectFont(const SelectFont&) = delete;
    SelectFont& operator=(const SelectFont&) = delete;

private:
    gdi::HDC dc_;
    gdi::HFONT font_;
    gdi::HGDIOBJ old_;
};

// A negative height asks for an em size and a positive one for a cell height; escapement counts
// tenths of a degree, so 300 is 30°.
inline gdi::LOGFONT Font(const char* face, int height, int weight = gdi::FW_NORMAL, int escapement = 0) {
    gdi::LOGFONT lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfEscapement = escapement;
    return lf;
}

// Runs tools/oracles/<script> with the distribution's python3 and returns its standard output.
inline std::string RunOracle(const std::string& script, const std::string& args) {
    const char* py = std::getenv("KV_ORACLE_PYTHON");
    std::string cmd = std::string(py ? py : "/usr/bin/python3") + " " + KV_SOURCE_DIR + "/tools/oracles/" + script +
                      " " + args;
    std::string out;
    // A command that cannot be started yields an empty string, and the exit status is dropped, so
    // callers detect failure from the output, as the metrics tests do by asserting that upem is
    // above zero.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Compares a surface with platform/qt/tests/snapshots/<name>.png exactly (the harness's rule:
// UPDATE_SNAPSHOTS=1 rewrites it, a mismatch writes .actual and .diff images).
inline void ExpectSnapshot(const gdi::Surface& actual, const std::string& name) {
    ui::test::ExpectSnapshot(actual, std::string(KV_SOURCE_DIR) + "/platform/qt/tests/snapshots", name);
}

}  // namespace kvtest

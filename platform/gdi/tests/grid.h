// Test helper: draws into small memory bitmaps and reads them back as ASCII grids, so expected pixels
// are written in the test source as pictures derived by hand from the drawing rules.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace kvtest {

// A memory DC on a w x h colour bitmap, white.
class Canvas {
public:
    Canvas(int w, int h, bool mono = false) : w_(w), h_(h) {
        dc_ = gdi::CreateCompatibleDC(0);
        bmp_ = gdi::CreateBitmap(w, h, 1, mono ? 1 : 32);
        old_ = gdi::SelectObject(dc_, bmp_);
    }
    ~Canvas() {
        gdi::SelectObject(dc_, old_);
        gdi::DeleteDC(dc_);
        gdi::DeleteObject(bmp_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    gdi::HDC dc() const { return dc_; }
    gdi::HBITMAP bitmap() const { return bmp_; }
    gdi::Surface& surface() const { return *gdi::BitmapSurface(bmp_); }

    // Each pixel through the legend (colour -> character); '.' is white unless the legend says
    // otherwise, '?' any colour not in the legend.
    std::string Grid(const std::map<gdi::COLORREF, char>& legend) const {
        std::string out;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                gdi::COLORREF c = surface().Get(x, y);
                auto it = legend.find(c);
                out += it != legend.end() ? it->second : (c == 0xFFFFFF ? '.' : '?');
            }
            out += '\n';
        }
        return out;
    }
    void Clear(gdi::COLORREF c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) surface().Set(x, y, c);
    }

private:
    int w_, h_;
    gdi::HDC dc_;
    gdi::HBITMAP bmp_;
    gdi::HGDIOBJ old_;
};

inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* r : rows) {
        out += r;
        out += '\n';
    }
    return out;
}

// Selects a pen and brush for the life of the object.
class Tools {
public:
    Tools(gdi::HDC dc, gdi::HPEN pen, gdi::HBRUSH brush) : dc_(dc), pen_(pen), brush_(brush) {
        oldPen_ = gdi::SelectObject(dc, pen);
        oldBrush_ = gdi::SelectObject(dc, brush);
    }
    ~Tools() {
        gdi::SelectObject(dc_, oldPen_);
        gdi::SelectObject(dc_, oldBrush_);
        gdi::DeleteObject(pen_);
        gdi::DeleteObject(brush_);
    }
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;

private:
    gdi::HDC dc_;
    gdi::HPEN pen_;
    gdi::HBRUSH brush_;
    gdi::HGDIOBJ oldPen_, oldBrush_;
};

constexpr gdi::COLORREF kBlack = 0x000000;
constexpr gdi::COLORREF kRed = 0x0000FF;
constexpr gdi::COLORREF kBlue = 0xFF0000;
constexpr gdi::COLORREF kGreen = 0x00FF00;

}  // namespace kvtest

// The fixture of the native control tests: a harness on NullHost with the fixed-metric font engine
// (MS Sans Serif -11: every character 7 pixels wide, tmHeight 12, a glyph a box from the cell top to
// the baseline one pixel narrower than its advance), a visible top-level "form" whose procedure logs
// the notifications and owner-draw questions its controls send, and a scripted clipboard.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/messages.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace nativetest {

using namespace ui::win;

struct Note {
    HWND from = 0;
    unsigned code = 0;
    friend bool operator==(const Note&, const Note&) = default;
};

struct FormLog {
    std::vector<Note> commands;           // WM_COMMAND: control and notification code
    std::vector<DRAWITEMSTRUCT> draws;    // WM_DRAWITEM
    std::vector<MEASUREITEMSTRUCT> measures;
    std::vector<DELETEITEMSTRUCT> deletes;
    int measuredHeight = 0;               // the answer to WM_MEASUREITEM (0: leave it)
    std::function<void(unsigned code)> onCommand;
};

inline FormLog* g_form = nullptr;

inline LRESULT FormProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_form) {
        switch (msg) {
            case WM_COMMAND:
                g_form->commands.push_back({HWND(l), HIWORD(w)});
                if (g_form->onCommand) g_form->onCommand(HIWORD(w));
                return 0;
            case WM_DRAWITEM: g_form->draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l)); return 1;
            case WM_MEASUREITEM: {
                auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
                g_form->measures.push_back(*m);
                if (g_form->measuredHeight) m->itemHeight = UINT(g_form->measuredHeight);
                return 1;
            }
            case WM_DELETEITEM: g_form->deletes.push_back(*reinterpret_cast<DELETEITEMSTRUCT*>(l)); return 1;
            default: break;
        }
    }
    return DefWindowProc(h, msg, w, l);
}

// A clipboard the test owns.
class TestClipboard final : public plat::ClipboardService {
public:
    void SetData(const std::map<std::string, std::string>& formats) override { formats_ = formats; }
    std::optional<std::string> GetData(const std::string& mime) override {
        auto it = formats_.find(mime);
        if (it == formats_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> formats_;
};

class NativeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_form = &log;
        previous = plat::SetClipboardService(std::make_unique<TestClipboard>());
        WNDCLASS c;
        c.lpszClassName = "NativeTestForm";
        c.lpfnWndProc = FormProc;
        c.background = gdi::clBtnFace;
        RegisterClass(c);
        form = CreateWindowEx(0, "NativeTestForm", "form", WS_POPUP, 100, 100, 300, 200, 0);
        SetHostKind(form, HostKind::Managed);
        ShowWindow(form, SW_SHOW);
        harness.Drain();
    }
    void TearDown() override {
        plat::SetClipboardService(std::move(previous));
        g_form = nullptr;
    }
    HWND Make(const std::string& cls, DWORD style, int x, int y, int w, int h, int id = 7,
              const std::string& text = "", DWORD ex = 0) {
        HWND c = CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, form, id);
        harness.Drain();
        return c;
    }
    std::vector<unsigned> Codes(HWND from = 0) const {
        std::vector<unsigned> out;
        for (const Note& n : log.commands)
            if (!from || n.from == from) out.push_back(n.code);
        return out;
    }
    static std::pair<unsigned, unsigned> Sel(HWND h) {
        DWORD a = 0, b = 0;
        SendMessage(h, EM_GETSEL, WPARAM(&a), LPARAM(&b));
        return {a, b};
    }
    static gdi::COLORREF Rgb(gdi::TColor c) { return gdi::ColorToRGB(c); }

    FormLog log;
    ui::test::Harness harness;
    std::unique_ptr<plat::ClipboardService> previous;
    HWND form = 0;
};

}  // namespace nativetest

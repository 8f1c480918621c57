// Probe of the dialogs shown for a real exception: the library is started from the program's data block,
// the main thread is the GUI thread of the window system's test harness, and the dialog services of the
// reporting library are registered. A chain of three calls raises; the exception is handed to the library,
// whose detailed dialog opens on its Call Stack page. The probe prints the page's rows ("probe: row"
// followed by the address, module, procedure and line cells, "|"-separated), the group captions ("probe:
// group") and the program's load address ("probe: base"), then closes the dialog with Esc. With the
// argument "worker" a second thread raises while the main thread serves the GUI thread's calls.
#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/base/exceptions.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "reporting/dialogs/dialog_services.h"
#include "reporting/dialogs/tree_list_view.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/pipeline/services.h"
#include "tracing/startup/library.h"

namespace {

using namespace ui::win;

void Say(const std::string& text) {
    std::printf("probe: %s\n", text.c_str());
    std::fflush(stdout);
}

__attribute__((noinline)) void SpanLevel3(int n) {
    if (n > 0) throw plat::EConvertError("'12,5 m' is not a valid span length");
    std::puts("not reached");
}
__attribute__((noinline)) void SpanLevel2(int n) {
    SpanLevel3(n);
    std::puts("not reached");
}
__attribute__((noinline)) void SpanLevel1(int n) {
    SpanLevel2(n);
    std::puts("not reached");
}

std::string ItemText(HWND list, int item, int column) {
    char text[257] = {};
    LVITEM it;
    it.iSubItem = column;
    it.pszText = text;
    it.cchTextMax = sizeof(text);
    SendMessage(list, LVM_GETITEMTEXTA, WPARAM(item), LPARAM(&it));
    return text;
}

// Prints the rows of the shown page's list.
void PrintCallStackPage() {
    HWND dlg = GetActiveWindow();
    HWND tabs = GetDlgItem(dlg, reporting::dialogs::kDetTabs);
    HWND list = 0;
    for (HWND page : GetChildren(tabs))
        if (HWND l = GetDlgItem(page, reporting::dialogs::kPageControl)) list = l;
    if (!list) {
        Say("no list");
        return;
    }
    Say("heading " + GetDlgItemText(GetParent(list), reporting::dialogs::kPageHeading));
    const int count = int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEM query;
        query.mask = LVIF_PARAM;
        query.iItem = i;
        SendMessage(list, LVM_GETITEMA, 0, LPARAM(&query));
        const auto* row = reinterpret_cast<const reporting::dialogs::TListViewItemRec*>(query.lParam);
        if (row && row->IsGroup) {
            Say("group " + row->Caption);
            continue;
        }
        Say("row " + ItemText(list, i, 0) + "|" + ItemText(list, i, 1) + "|" + ItemText(list, i, 4) + "|" +
            ItemText(list, i, 5));
    }
}

// Raises in the calling thread and hands the exception to the library.
__attribute__((noinline)) void RaiseAndManage() {
    try {
        SpanLevel1(1);
    } catch (const std::exception& e) {
        tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr);
    }
}

}  // namespace

// With "worker" a second thread raises while the main thread serves the GUI thread's calls; otherwise the
// main (GUI) thread raises itself.
int main(int argc, char** argv) {
    const bool worker = argc > 1 && std::string(argv[1]) == "worker";
    if (!tracing::LibraryInit()) {
        Say("library inactive");
        return 1;
    }
    char base[32];
    std::snprintf(base, sizeof base, "%lx", reinterpret_cast<unsigned long>(tracing::MainModuleHandle()));
    Say(std::string("base ") + base);
    auto& options = tracing::CurrentTelvanLogOptions();
    options.SetCrashLoopAction(0);
    options.SetKeepLogFile(false);
    options.SetDialogKind(tracing::dkDetailed);
    options.SetDialogAutoCloseSeconds(0);
    options.SetDialogFlags(tracing::dialog_flags::kOpenDetailed | tracing::dialog_flags::kOwnLook);
    options.SetInitialTab(1);
    options.SetLogFlags(0);

    ui::test::Harness harness;  // the main thread is the GUI thread
    tracing::TGuiServices gui;
    gui.GuiThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    gui.PumpOnce = [] { return ProcessPendingMessages(); };
    tracing::SetGuiServices(gui);
    tracing::SetReportServices(std::make_unique<reporting::dialogs::TDialogReportServices>());

    bool shown = false;
    harness.WhenIdle([&] {
        shown = true;
        PrintCallStackPage();
        harness.Key(VK_ESCAPE);
    });
    if (worker) {
        std::atomic<bool> done{false};
        std::thread raising([&] {
            pthread_setname_np(pthread_self(), "probe-raiser");
            RaiseAndManage();
            done = true;
        });
        while (!done) {
            ui::GuiThread::ServiceCalls();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        raising.join();
    } else {
        RaiseAndManage();
    }
    Say(shown ? "dialog shown" : "no dialog");
    tracing::SetReportServices(nullptr);
    tracing::SetGuiServices({});
    tracing::LibraryDone();
    return 0;
}

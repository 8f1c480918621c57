// A dialog program for the tests of the dialogs in a process of their own: the report library's own side of
// the exchange, with the dialogs on the window system's test harness (no display) and the user's actions
// scripted by the environment variable KV_DIALOG_PEER:
//   "user"   the custom button, an address and steps typed, "Restart application." ticked, Send;
//   "silent" reads the request and ends without an answer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/dialog_process.h"

using namespace ui::win;

namespace {

void ClickItem(ui::test::Harness& harness, int id) {
    HWND dlg = GetActiveWindow();
    RECT r;
    GetClientRect(GetDlgItem(dlg, id), r);
    harness.Click(GetDlgItem(dlg, id), r.right / 2, r.bottom / 2);
}

}  // namespace

int main() {
    constexpr int kSocket = 3;
    const char* scenario = std::getenv("KV_DIALOG_PEER");
    if (scenario != nullptr && std::string(scenario) == "silent") {
        char head[5];
        return recv(kSocket, head, sizeof head, MSG_WAITALL) == sizeof head ? 0 : 1;
    }
    constexpr int kTerminateBox = 104, kSteps = 109, kEmail = 111, kSend = 1000, kCustom = 1002;
    ui::test::Harness harness;
    harness.WhenIdle([&] { ClickItem(harness, kCustom); });
    harness.WhenIdle([&] {
        SetDlgItemText(GetActiveWindow(), kEmail, "user@example.org");
        SetDlgItemText(GetActiveWindow(), kSteps, "opened the list");
        ClickItem(harness, kTerminateBox);
        ClickItem(harness, kSend);
    });
    return reporting::dialogs::RunDialogProcess(kSocket);
}

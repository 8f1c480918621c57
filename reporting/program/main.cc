// telvan-dialog: the report library's dialogs for a program whose GUI thread is hung. The program's report
// library starts it with a socket as descriptor 3, sends what the dialog shows and takes the user's
// choices back (reporting/dialogs/dialog_process.h); the dialogs run here on a GUI thread of their own.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/qt/program_start.h"
#include "reporting/dialogs/dialog_process.h"

int main(int argc, char** argv) {
    constexpr int kSocket = 3;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(kSocket, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        std::fprintf(stderr, "telvan-dialog: started by the report library of a program only\n");
        return 2;
    }
    // The dialogs serve one program: when it ends without an answer (killed, say), its end of the socket
    // closes and the dialogs go with it instead of staying on the screen with no one to answer.
    std::thread([] {
        pollfd watched{kSocket, 0, 0};
        for (;;) {
            if (poll(&watched, 1, -1) > 0 && (watched.revents & (POLLHUP | POLLERR)) != 0) _exit(3);
        }
    }).detach();
    kvqt::ProgramStart start(argc, argv);
    if (!start.Problem().empty()) {
        std::fprintf(stderr, "telvan-dialog: %s\n", start.Problem().c_str());
        return 1;
    }
    start.InitializeApplication();
    return reporting::dialogs::RunDialogProcess(kSocket);
}

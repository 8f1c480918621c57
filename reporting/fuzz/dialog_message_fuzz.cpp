// Fuzzes the messages of the dialog program's exchange. The first input byte picks the reader, the rest is
// its input:
//   0  an answer body: one that decodes is written back to the same bytes (every field of the form is
//      checked, so an accepted body has exactly one encoding);
//   1  a request body, likewise, and its options stream loaded as the dialog program loads it;
//   2  the frames a dialog program sends, served by the program's side over a socket pair: warnings,
//      event calls (answered), and the answer taken into the outcome, options and report texts.
// Any exception other than the readers' own error is a finding, as is any crash, leak or read past a
// message.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "reporting/dialogs/dialog_process.h"
#include "tracing/options/byte_stream.h"
#include "tracing/options/module_options.h"

namespace {

using namespace reporting::dialogs;

void Answer(const std::vector<std::uint8_t>& body) {
    try {
        const TDialogAnswer a = DecodeDialogAnswer(body);
        if (EncodeDialogAnswer(a) != body) __builtin_trap();
    } catch (const tracing::EOptionsStreamError&) {
    }
}

void Request(const std::vector<std::uint8_t>& body) {
    TDialogRequest q;
    try {
        q = DecodeDialogRequest(body);
    } catch (const tracing::EOptionsStreamError&) {
        return;
    }
    if (EncodeDialogRequest(q) != body) __builtin_trap();
    tracing::SetDataVersionInForce(q.dataVersion);
    tracing::TTelvanModuleOptions options;
    try {
        tracing::ByteReader r(q.options);
        options.BeginOptionsUpdate();
        options.LoadFromStream(r);
    } catch (const tracing::EOptionsStreamError&) {
    }
}

void Exchange(const std::uint8_t* data, std::size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    // The dialog program's end: sends the input, then reads the event replies until the program's end is
    // closed, so that no reply ever waits for room in the socket.
    std::thread peer([fd = pair[1], data, size] {
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        shutdown(fd, SHUT_WR);
        char sink[4096];
        while (recv(fd, sink, sizeof sink, 0) > 0) {
        }
    });
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    ctx.options = &options;
    ctx.reportText = "General\r\n  3.3 Email       : old@x.y\r\n";
    std::size_t warnings = 0;
    ctx.reportWarning = [&](const std::string& text) { warnings += text.size() + 1; };
    ctx.clearWarning = [&] { ++warnings; };
    ctx.customButtonClick = [] { return true; };
    ctx.beforeTermination = [](bool& terminate) { terminate = !terminate; };
    UserMailAddress().clear();
    const bool answered = ServeDialogProgram(ctx, pair[0]);
    close(pair[0]);
    peer.join();
    close(pair[1]);
    // A frame takes at least its 5 header bytes: the warnings shown are bounded by the input.
    if (warnings > size) __builtin_trap();
    if (answered && ctx.ReproduceText().size() > size) __builtin_trap();
    if (answered && DialogResultOf(ctx).ReportText.size() > ctx.reportText.size() + size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
        case 0: Answer({data + 1, data + size}); break;
        case 1: Request({data + 1, data + size}); break;
        default: Exchange(data + 1, size - 1); break;
    }
    return 0;
}

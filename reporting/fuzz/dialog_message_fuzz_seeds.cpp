// Writes the seed corpus of dialog_message_fuzz by the exchange's own encoders: answers, requests with a
// real options stream and list rows, and frame sequences with warnings, event calls and an answer.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reporting/dialogs/dialog_process.h"
#include "tracing/options/byte_stream.h"
#include "tracing/options/module_options.h"

namespace {

using namespace reporting::dialogs;
using Bytes = std::vector<std::uint8_t>;

// Builds one message of the exchange: the type byte, the body length in four bytes with the lowest
// first, then the body. The four-byte body "slow" gives 'W', 4, 0, 0, 0 and the text, nine bytes
// in all.
Bytes Frame(char type, const Bytes& body) {
    Bytes frame = {std::uint8_t(type), std::uint8_t(body.size()), std::uint8_t(body.size() >> 8),
                   std::uint8_t(body.size() >> 16), std::uint8_t(body.size() >> 24)};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The fuzzer takes its first byte modulo 3 to pick a reader, so 0, 1 and 2 here reach the answer,
// request and exchange readers directly; the byte is not part of what they read.
Bytes Seed(std::uint8_t reader, const Bytes& input) {
    Bytes seed = {reader};
    seed.insert(seed.end(), input.begin(), input.end());
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    TDialogAnswer answer;
    answer.outcome.RequestedKind = tracing::dkDetailed;
    answer.outcome.SendReport = true;
    answer.userMailAddress = "user@example.org";
    answer.mailSenderAddress = "user@example.org";
    answer.reproduceText = "opened the list\r\nthen saved";
    answer.dialogFlags = 0x281;
    const Bytes answerBytes = EncodeDialogAnswer(answer);

    TDialogRequest request;
    request.dialog = TProcessDialog::ReproduceSteps;
    request.beep = true;
    // The request reader puts this version in force before it loads the options, so it has to be
    // the one under which the stream below is written.
    request.dataVersion = tracing::DataVersionInForce();
    {
        tracing::TTelvanModuleOptions options;
        options.SetDialogAutoCloseSeconds(0);
        tracing::ByteWriter w;
        options.SaveToStream(w);
        request.options = w.Take();
    }
    request.errorMessage = "The application seems to be frozen.";
    request.reportText = "General\r\n  3.3 Email       : old@x.y\r\n";
    request.pages.generalText = "general";
    TDetailedListRow group;
    group.caption = "Main thread";
    group.isGroup = true;
    TDetailedListRow row;
    row.cells = {"0000000000401000", "tarvel", "", "main.cc"};
    row.imageIndex = 4;
    request.pages.callStack = {group, row};
    request.pages.modules = {row};

    // Frames follow each other with no separator; only the length in each header tells where the
    // next starts. The four frames before the answer take 9, 5, 7 and 7 bytes, so the answer's
    // header begins at offset 28.
    Bytes exchange = Frame('W', {'s', 'l', 'o', 'w'});
    for (const Bytes& frame : {Frame('C', {}), Frame('E', {1, 0}), Frame('E', {2, 1}), Frame('A', answerBytes)})
        exchange.insert(exchange.end(), frame.begin(), frame.end());

    // Default-constructed messages stand beside the filled ones, so the corpus also has bodies
    // with nothing set, and the last seed is an answer with no frame before it.
    const std::vector<Bytes> seeds = {Seed(0, answerBytes), Seed(0, EncodeDialogAnswer(TDialogAnswer{})),
                                      Seed(1, EncodeDialogRequest(request)),
                                      Seed(1, EncodeDialogRequest(TDialogRequest{})), Seed(2, exchange),
                                      Seed(2, Frame('A', answerBytes))};
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(seeds[i].data()),
                                                     static_cast<std::streamsize>(seeds[i].size()));
    }
    return 0;
}

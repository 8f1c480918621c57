// Fuzz target: a formula round trip. Token bytes that the decoder reads give a
// text the compiler must accept; compiling it gives bytes that decode and
// compile to the same bytes again. (The first bytes and text may differ from
// the input: attribute tokens, integer constants, operand classes and one-cell
// areas are written in the compiler's own way, once.) The decoder may refuse
// the input with EXLSError; anything else aborts. Token strings the decoder
// shows but the compiler does not write (unions, intersections, array
// constants, references that read #REF! on a sheet, calls with more or fewer
// arguments than their function takes, a single missing argument, which reads
// as no argument at all) are not round-tripped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbook/common/errors.h"
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/decoder.h"
#include "workbook/formulas/link_table.h"
#include "workbook/formulas/tokens.h"

namespace {

bool CompilerWritesAlike(std::string_view bytes) {
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::size_t at = 0, n = 0;
    // Whether the operand on top of the stack is a missing argument: a call whose
    // only argument is one reads "F()", which is a call without arguments.
    bool topMissing = false;
    while (at < bytes.size() && xls::PtgLength(bytes, at, n)) {
        const std::uint8_t token = u8(at);
        const std::uint8_t base = xls::PtgBase(token);
        if (base == 0x0F || base == 0x10 || base == 0x20 || base == 0x3C || base == 0x3D) return false;
        const xls::TXLSFunctionRec* f = nullptr;
        int args = -1;
        if (base == 0x21) {
            f = xls::FindXLSFunctionByNumber(static_cast<std::uint16_t>(u8(at + 1) | (u8(at + 2) << 8)));
            if (f) args = f->MinArgs;
        } else if (base == 0x22) {
            f = xls::FindXLSFunctionByNumber(static_cast<std::uint16_t>((u8(at + 2) | (u8(at + 3) << 8)) & 0x7FFF));
            args = u8(at + 1) & 0x7F;
            if (f && f->Number != 255 && (args < f->MinArgs || args > f->MaxArgs)) return false;
        }
        if (f && f->Number != 255 && args == 1 && topMissing && f->MinArgs >= 1) return false;
        // Attribute tokens other than SUM's call (which takes no argument at the least, so "SUM()"
        // compiles) leave the stack as it was.
        if (token != 0x19 || (u8(at + 1) & 0x10)) topMissing = token == 0x16;
        at += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Within this size no constant or call can grow the compiled bytes past the
    // format's 65,535 (an integer constant of 3 bytes becomes a number of 9).
    if (size > 8192) return 0;
    xls::TXLSLinkTable links;
    links.OwnDocument().AddSheetName(u"Sheet1");
    links.OwnDocument().AddSheetName(u"Sheet2");
    links.OwnDocument().AddSheetName(u"My Sheet");
    links.AddOwnSheetRefs();
    links.OwnDocument().AddName(u"Total", nullptr, 0, 0);
    xls::TXLSFormulaParser compiler(links);
    xls::TPtgParser decoder(links);

    std::string text;
    try {
        text = decoder.Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const xls::EXLSError&) {
        return 0;  // not a formula the decoder reads
    }
    if (!CompilerWritesAlike(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    std::string bytes, again;
    try {
        bytes = compiler.Compile(text);
        again = compiler.Compile(decoder.Decode(bytes));
    } catch (const xls::EXLSError&) {
        std::abort();  // a decoded text that does not compile, or compiled bytes that do not decode
    }
    if (again != bytes) std::abort();
    return 0;
}

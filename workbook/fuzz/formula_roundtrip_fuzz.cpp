// Fuzz target: a formula round trip. What it checks, for any token bytes:
// - the decoder reads them or refuses them with EXLSError, and never crashes;
// - the text it shows is compiled or refused with EXLSError (the compiler does
//   not write every token the decoder shows: unions, array constants, #REF!
//   references, calls with too few arguments ...);
// - the bytes of a text the compiler accepts decode to a text that compiles to
//   those very bytes again: the text may be written another way (a sheet name
//   in apostrophes, a number in its shortest form), its meaning stays.
// Anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbook/common/errors.h"
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/decoder.h"
#include "workbook/formulas/link_table.h"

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

    std::u16string text;
    try {
        decoder.Decode(std::string_view(reinterpret_cast<const char*>(data), size));
        text = decoder.ResultWide();
    } catch (const xls::EXLSError&) {
        return 0;  // not a formula the decoder reads
    }
    std::string bytes;
    try {
        bytes = compiler.CompileWide(text);
    } catch (const xls::EXLSError&) {
        return 0;  // a text the compiler does not write
    }
    std::string again;
    try {
        decoder.Decode(bytes);
        again = compiler.CompileWide(decoder.ResultWide());
    } catch (const xls::EXLSError&) {
        std::abort();  // the compiler's own bytes do not decode, or their text does not compile
    }
    if (again != bytes) std::abort();  // the text of the compiled bytes means something else
    return 0;
}

// Fuzz target: the whole workbook reader from arbitrary bytes held in memory
// (compound document, record stream, decryption with the default password,
// every record handler and the passes after the loop). A damaged input must
// end in one of the library's exceptions with an empty workbook; anything
// else (a crash, a sanitizer report, another exception, a half-read workbook)
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/base/exceptions.h"
#include "workbook/file/xls_reader.h"
#include "workbook/common/strings.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/library_reset.h"
#include "workbook/model/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    xls::ResetLibraryGlobals();  // a PALETTE record changes the process-wide palette
    xls::TWorkbook workbook(1);
    xls::TXLSReader reader(workbook, {});
    try {
        reader.ReadMemory(std::span<const std::uint8_t>(data, size), u"");
    } catch (const plat::Exception&) {
        if (workbook.Sheets().Count() != 0) std::abort();  // a failed read leaves nothing behind
    }
    return 0;
}

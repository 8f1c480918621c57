// Fuzzes the library data block reader: the section form (every version and
// compression), the appended form and the line lookup over debug data. The
// first input byte picks the form (bits 0-1), for debug data the data version
// (bits 2-5) and whether its names are locked (bit 7); the rest is the data. Any exception other than the reader's own error is a
// finding, as is any crash, leak or read past the input.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/modules/module_info.h"

namespace {

constexpr std::uint16_t kVersions[] = {400, 405, 422, 423, 449, 450, 499, 500, 501, 502, 6000, 6105};

// The record of this program, whose debug data each input replaces.
tracing::TTelvanModuleInfo& ProgramRecord() {
    static tracing::TTelvanModuleInfo* info = [] {
        Dl_info where{};
        dladdr(reinterpret_cast<const void*>(&ProgramRecord), &where);
        // The process-wide list as the library's start-up makes it; the
        // program's own record is replaced by one without data steps run.
        tracing::InstallLibraryDataSteps();
        tracing::CreateModulesList();
        tracing::TTelvanModulesList& list = *tracing::ModulesList();
        const int own = list.IndexWhere([&](const tracing::TTelvanModuleInfo& m) { return m.Handle == where.dli_fbase; });
        if (own >= 0) list.DeleteInfo(own);
        tracing::TTelvanModuleInfo* record = tracing::CreateModuleInfo(list, where.dli_fbase, "", false);
        // Counted as examined, so that the list keeps it for the lookups.
        record->Kind = tracing::GetModuleKind(where.dli_fbase);
        return record;
    }();
    return *info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    try {
        switch (selector & 3) {
            case 0: {
                tracing::TTelvanModuleInfo info;
                tracing::LoadSectionBlock(body, length, info);
                break;
            }
            case 1: {
                tracing::TTelvanModuleInfo info;
                tracing::LoadAppendedBlock(body, length, info);
                break;
            }
            default: {
                auto& info = ProgramRecord();
                info.DataVersion = kVersions[((selector >> 2) & 0x0F) % (sizeof kVersions / sizeof kVersions[0])];
                info.DebugUnlocked = (selector & 0x80) ? 0 : 1;
                info.DebugData = std::vector<std::uint8_t>(body, body + length);
                const auto* base = static_cast<const char*>(info.Handle);
                for (std::uint32_t offset : {0x0u, 0x10u, 0x100u, 0x1234u, 0x8000u}) {
                    tracing::TTelvanStackEntry entry;
                    tracing::LookupLineTable(base + 0x1000 + offset, entry);
                }
                break;
            }
        }
    } catch (const tracing::EOptionsStreamError&) {
    }
    return 0;
}

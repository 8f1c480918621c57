// The DWARF source: libdw's dwfl reports the module file at its base address,
// finds a separate debug file by build-id or debug link, and answers line,
// file and innermost function of an address.
#include "tracing/debuginfo/debug_source.h"

#include <elfutils/libdwfl.h>

#include <mutex>

#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/debuginfo/libdw_functions.h"

namespace tracing {

namespace {

std::mutex gPathLock;
std::string gSearchPath = "-.debug:/usr/lib/debug";

}  // namespace

void SetDebugFileSearchPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gPathLock);
    gSearchPath = path;
}

std::string DebugFileSearchPath() {
    std::lock_guard<std::mutex> lock(gPathLock);
    return gSearchPath;
}

std::uint32_t TVnDebugInfoSource::ModuleOffset(const void* address) const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(module_) - kModuleCodeDistance);
}

struct TVnDebugInfoDwarf::State {
    // libdw keeps a pointer to the path text: each source owns its copy.
    std::string path;
    char* pathText = nullptr;
    Dwfl_Callbacks callbacks{};
    const LibDwFunctions* dw = nullptr;
    Dwfl* dwfl = nullptr;
    Dwfl_Module* module = nullptr;
    bool open = false;
    ~State() {
        if (dwfl) dw->dwfl_end(dwfl);
    }
};

TVnDebugInfoDwarf::TVnDebugInfoDwarf(const void* module, std::string fileName)
    : TVnDebugInfoSource(module, std::move(fileName)), state_(std::make_unique<State>()) {}

TVnDebugInfoDwarf::~TVnDebugInfoDwarf() = default;

bool TVnDebugInfoDwarf::Open() {
    State& s = *state_;
    if (s.dwfl || FileName().empty()) return s.open;
    // Without libdw no module has a DWARF source: its lines come from its exported functions.
    s.dw = LibDw();
    if (s.dw == nullptr) return false;
    const LibDwFunctions& dw = *s.dw;
    s.path = DebugFileSearchPath();
    s.pathText = s.path.data();
    s.callbacks.find_elf = dw.dwfl_build_id_find_elf;
    s.callbacks.find_debuginfo = dw.dwfl_standard_find_debuginfo;
    s.callbacks.section_address = dw.dwfl_offline_section_address;
    s.callbacks.debuginfo_path = &s.pathText;
    s.dwfl = dw.dwfl_begin(&s.callbacks);
    if (!s.dwfl) return false;
    dw.dwfl_report_begin(s.dwfl);
    // The base is where the first loaded segment starts: the ELF header's address.
    s.module = dw.dwfl_report_elf(s.dwfl, FileName().c_str(), FileName().c_str(), -1,
                                  reinterpret_cast<GElf_Addr>(Module()), false);
    dw.dwfl_report_end(s.dwfl, nullptr, nullptr);
    Dwarf_Addr bias = 0;
    s.open = s.module != nullptr && dw.dwfl_module_getdwarf(s.module, &bias) != nullptr;
    return s.open;
}

bool TVnDebugInfoDwarf::IsOpen() const { return state_->open; }

bool TVnDebugInfoDwarf::GetLocation(const void* address, TVnLocationInfo& location) {
    if (!IsOpen()) return false;
    const LibDwFunctions& dw = *state_->dw;
    const auto pc = static_cast<Dwarf_Addr>(reinterpret_cast<std::uintptr_t>(address));
    Dwarf_Addr bias = 0;
    Dwarf_Die* cu = dw.dwfl_module_addrdie(state_->module, pc, &bias);
    if (cu == nullptr) return false;
    const char* unit = dw.dwarf_diename(cu);
    if (unit == nullptr || *unit == 0) return false;
    location = TVnLocationInfo{};
    location.CodeAddress = reinterpret_cast<std::uintptr_t>(address);
    location.Unit = SourcePathInUnit(cu, unit);
    location.Source = this;
    auto lineOf = [&](Dwarf_Addr at, std::string* file) {
        int line = 0;
        if (Dwfl_Line* row = dw.dwfl_module_getsrc(state_->module, at)) {
            const char* name = dw.dwfl_lineinfo(row, nullptr, &line, nullptr, nullptr, nullptr);
            if (file && name) *file = SourcePathInUnit(cu, name);
        }
        return line;
    };
    location.LineNo = lineOf(pc, &location.SourceFile);
    Dwarf_Die function;
    if (InnermostFunction(cu, pc - bias, &function)) {
        location.Procedure = DottedProcedureName(DwarfFunctionName(&function));
        Dwarf_Addr entry = 0;
        if (dw.dwarf_entrypc(&function, &entry) == 0 && location.LineNo != 0) {
            const int first = lineOf(entry + bias, nullptr);
            if (first != 0) location.ProcLineOffset = location.LineNo - first;
        }
    } else if (const char* symbol = dw.dwfl_module_addrname(state_->module, pc)) {
        location.Procedure = DottedProcedureName(StripParameters(DemangleSymbol(symbol)));
    }
    return true;
}

void TVnDebugInfoSourceDeleter::operator()(TVnDebugInfoSource* source) const { delete source; }

bool CreateDebugInfoSource(const void* module, const std::string& fileName, TVnDebugInfoSourcePtr& source) {
    if (source) return false;
    auto dwarf = TVnDebugInfoSource::Create<TVnDebugInfoDwarf>(module, fileName);
    if (!dwarf->IsOpen()) return false;
    source = std::move(dwarf);
    return true;
}

}  // namespace tracing

// The assembler section of a report: the machine code around the exception
// address, at most ten instructions before it and up to ten after it (or to
// the end of the procedure), the faulting line marked, procedure and source
// line headers from the debug data, call and jump targets by name and the text
// that pointer-sized immediates point at.
#pragma once

#include "reporting/report/report_data.h"

#include <cstdint>
#include <map>
#include <string>

namespace tracing {
class TTelvanModuleOptions;
}

namespace reporting {

// The debug data's answer for an address: Level 2 = known procedure, 3 = known
// unit, 4 = with a source line; below 2 nothing is known.
struct TSourcePosition {
    int Level = 0;
    std::string UnitName;
    std::string ClassName;
    std::string ProcName;
    std::int32_t Line = 0;
    std::int32_t LineOffset = 0;
};

// What the assembler section asks the debug data. The exception-tracing
// library's lookup implements it (creating a module's alternative debug source
// when its own data does not know an address); tests use a fake.
class IDebugInfoLookup {
public:
    virtual ~IDebugInfoLookup() = default;
    virtual TSourcePosition LookupSourcePosition(std::uint64_t address) = 0;
    // Class name of a valid object at the address ("typeinfo for <class>" for a class's type
    // information); empty when there is none.
    virtual std::string ObjectClassName(std::uint64_t /*address*/) { return {}; }
    // The first byte of the procedure that holds the address (a known instruction boundary); 0 when
    // unknown.
    virtual std::uint64_t ProcedureStart(std::uint64_t /*address*/) { return 0; }
    // The symbol a module's dynamic relocations bind a GOT cell to (the cell a PLT stub jumps through),
    // demangled; empty when none.
    virtual std::string ImportCellSymbol(std::uint64_t /*cell*/) { return {}; }
};

// The lookup over the exception-tracing library's debug data of the loaded
// modules (data block, alternative source, exports) and its object test.
class TModuleDebugInfoLookup final : public IDebugInfoLookup {
public:
    TSourcePosition LookupSourcePosition(std::uint64_t address) override;
    std::string ObjectClassName(std::uint64_t address) override;
    // From the unwind tables of the address's module.
    std::uint64_t ProcedureStart(std::uint64_t address) override;
    std::string ImportCellSymbol(std::uint64_t cell) override;

private:
    // The GOT cells of each module asked about (by its ELF header's address): cell -> symbol.
    std::map<std::uint64_t, std::map<std::uint64_t, std::string>> importCells_;
};

// The instruction that raised the exception: the call of the exception line
// when the exception address is the return address of that call (a throw, or
// the program's call of abort), else the exception address itself (a fault's
// instruction, the point a hung thread stood at).
std::uint64_t RaisingInstruction(const TReportInput& input);

// Sets the input's assembler builder to the listing around the raising
// instruction, over the loaded modules' debug data, for every kind of
// exception with an address (none: the section stays empty).
void AddLiveAssemblerListing(const tracing::TTelvanModuleOptions& options, TReportInput& input);

// "unit.Class.Proc" with the unit's extension dropped and empty parts left out.
std::string SourcePositionName(const TSourcePosition& position);

struct TAssemblerListing {
    std::string Caption;  // caption line and rule; empty with the listing
    std::string Text;     // lines, CR LF after each
};

// The listing around address a. read: the memory of the process (empty: the
// own process); the listing is empty when the 4 bytes at a are unreadable.
TAssemblerListing BuildAssemblerListing(const tracing::TTelvanModuleOptions& options, std::uint64_t a,
                                        IDebugInfoLookup& lookup, const TMemoryReader& read = {});

}  // namespace reporting

// Debug-information sources other than the library data block: they name code
// addresses of modules that carry no block. On Linux the source is the DWARF
// data of the module, read through libdw, either in the module itself or in a
// separate debug file found by build-id or debug link (the counterpart of a
// debug file beside the module).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tracing/modules/module_info.h"  // TVnDebugInfoSourcePtr

namespace tracing {

class TVnDebugInfoSource;

struct TVnLocationInfo {
    std::uintptr_t CodeAddress = 0;
    std::string Unit;       // the compile unit's name
    std::string Procedure;  // "Scope.name" (scope = namespaces and classes joined by "::"), or a plain name
    std::int32_t ProcLineOffset = 0;
    std::int32_t LineNo = 0;
    std::string SourceFile;  // full path, empty when unknown
    const TVnDebugInfoSource* Source = nullptr;
};

class TVnDebugInfoSource {
public:
    virtual ~TVnDebugInfoSource() = default;
    TVnDebugInfoSource(const TVnDebugInfoSource&) = delete;
    TVnDebugInfoSource& operator=(const TVnDebugInfoSource&) = delete;

    // Finds and loads the module's debug information; true when found.
    virtual bool Open() = 0;
    // address - module base - 0x1000.
    virtual std::uint32_t ModuleOffset(const void* address) const;
    virtual bool IsOpen() const = 0;
    virtual bool GetLocation(const void* address, TVnLocationInfo& location) = 0;

    const void* Module() const { return module_; }
    const std::string& FileName() const { return fileName_; }

    // Creates a source of the class for the module and opens it.
    template <class Source>
    static std::unique_ptr<TVnDebugInfoSource> Create(const void* module, const std::string& fileName) {
        std::unique_ptr<TVnDebugInfoSource> source(new Source(module, fileName));
        source->Open();
        return source;
    }

protected:
    TVnDebugInfoSource(const void* module, std::string fileName) : module_(module), fileName_(std::move(fileName)) {}

private:
    const void* module_;
    std::string fileName_;
};

// DWARF of a module loaded at its base address.
class TVnDebugInfoDwarf : public TVnDebugInfoSource {
public:
    ~TVnDebugInfoDwarf() override;
    bool Open() override;
    bool IsOpen() const override;
    bool GetLocation(const void* address, TVnLocationInfo& location) override;

private:
    friend class TVnDebugInfoSource;
    TVnDebugInfoDwarf(const void* module, std::string fileName);
    struct State;
    std::unique_ptr<State> state_;
};

// When source is already set: false, nothing changes. Otherwise the first
// source that opens for the module (only the DWARF source here); none and
// false when no source opens.
bool CreateDebugInfoSource(const void* module, const std::string& fileName, TVnDebugInfoSourcePtr& source);

// Folders searched for separate debug files, as libdw's path text: entries
// separated by ":", an absolute folder searched by build-id (FOLDER/.build-id/
// xx/rest.debug) and by debug link. Default "-.debug:<plain copies>:/usr/lib/debug", where the build
// writes a copy of each of the machine's debug files with its sections uncompressed (the folder is left
// out when the program's own path cannot be read).
void SetDebugFileSearchPath(const std::string& path);
std::string DebugFileSearchPath();
// Where the plain copies are looked for: "debug-files" in the parent of the running program's folder
// (the build puts its programs and tests one folder below its root, and the copies in its root's
// "debug-files"); empty when the program's path cannot be read.
std::string PlainDebugFileFolder();

// The line a report's call stack carries when libdw, which reads the DWARF data, could not be loaded (the
// modules without a data block are then named from their exported functions only); empty otherwise.
std::string DebugDataReportLine();

}  // namespace tracing

// The line lookup over a module's debug data, the alternative source and the
// export fallback.
#include "tracing/debuginfo/line_table.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_index.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/modules/module_info.h"
#include "tracing/util/memory.h"

namespace tracing {

namespace {

std::shared_mutex gHiddenLock;
std::vector<std::string> gHiddenUnits;  // sorted
bool gShowLibraryUnits = false;

// Runs the lookup with the record of the module holding the address, the list's
// lock held so that the record stays while its data is walked. No record
// without the process-wide list or outside every module.
template <class Lookup>
bool WithModuleOfAddress(const void* address, Lookup&& lookup) {
    TTelvanModulesList* list = ModulesList();
    if (list == nullptr) return false;
    std::lock_guard lock(list->Mutex());
    TTelvanModuleInfo* info = GetModuleInfo(*list, ModuleOfAddress(address));
    return info != nullptr && lookup(*info);
}

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct UnitHeader {
    std::string name;
    std::size_t nameAt = 0;  // position of the (enciphered) name in the debug data
    std::int32_t firstLine = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::size_t recordsAt = 0;  // position of the line records in the debug data
    std::uint32_t recordsSize = 0;
};

// Moves past a debug name as ReadDebugName reads it (the same errors), without
// deciphering it: of the many units a lookup passes, only the chosen one's
// name is read.
void SkipDebugName(ByteReader& in, std::uint16_t version) {
    for (;;) {
        std::uint8_t length = in.U8("a debug name's length");
        bool more = false;
        if (version >= 502) {
            more = (length & 0x80) != 0;
            length &= 0x7F;
        }
        in.Skip(length, "a debug name");
        if (!more) break;
    }
}

// The header without its name (see UnitName).
UnitHeader ReadUnitHeader(ByteReader& in, const TTelvanModuleInfo& info) {
    UnitHeader h;
    h.nameAt = in.Position();
    SkipDebugName(in, info.DataVersion);
    h.firstLine = in.I32("a unit's first line");
    h.start = in.U32("a unit's code start");
    h.size = in.U32("a unit's code size");
    h.recordsSize = in.U32("a unit's line records size");
    h.recordsAt = in.Position();
    if (h.recordsSize > in.Remaining()) throw EDataBlockError("A unit's line records run past the debug data.");
    return h;
}

// The bytes a unit's positions count in: the whole debug data, or one piece of it (an indexed module).
struct DebugBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

std::string UnitName(DebugBytes data, const UnitHeader& h, const TTelvanModuleInfo& info) {
    ByteReader in(data.data + h.nameAt, data.size - h.nameAt);
    return ReadDebugName(in, info.DataVersion, info, true);
}

void Skip(ByteReader& in, std::size_t count) { in.Skip(count, "skipped bytes"); }

bool UnitHolds(const UnitHeader& h, std::uintptr_t base, std::uintptr_t address) {
    const std::uintptr_t lo = base + kModuleCodeDistance + h.start;
    return h.size > 0 && address >= lo && address - lo < h.size;
}

// Walks the chosen unit's line records (steps 4 and 5 of the lookup).
bool WalkUnit(DebugBytes data, const UnitHeader& unit, const TTelvanModuleInfo& info, std::uintptr_t address,
              TTelvanStackEntry& entry) {
    const auto base = reinterpret_cast<std::uintptr_t>(info.Handle);
    auto code = [&](std::uint64_t offset) { return base + kModuleCodeDistance + static_cast<std::uintptr_t>(offset); };
    ByteReader in(data.data + unit.recordsAt, unit.recordsSize);
    std::int64_t line = unit.firstLine;
    std::uint64_t offset = unit.start;
    std::string p, c, n, k, kk;
    std::int64_t pl = 0, nl = 0;
    std::uintptr_t pa = 0, na = 0;
    bool previousStarted = false;
    auto fill = [&](std::int64_t atLine) {
        entry.Level = 4;
        entry.Address = address;
        entry.UnitName = unit.name;
        entry.ClassName = c;
        entry.ProcName = p;
        entry.Line = static_cast<std::int32_t>(atLine);
        const bool framed = StartsWithFramePrologue(reinterpret_cast<const void*>(pa)) ||
                            StartsWithPushEbx(reinterpret_cast<const void*>(pa));
        const std::int64_t first = p == "Finalization" || (p != "Initialization" && !framed) ? pl - 1 : pl;
        entry.LineOffset = na == 0 ? 0 : static_cast<std::int32_t>(std::max<std::int64_t>(0, atLine - first));
    };
    while (in.Remaining() > 0) {
        if (previousStarted) {
            pl = nl;
            pa = na;
        }
        const LineRecord record = DecodeLineRecord(in, info.DataVersion);
        const std::int64_t nextLine = line + record.lineStep;
        const std::uint64_t nextOffset = offset + record.addressStep;
        previousStarted = record.procedureStart;
        if (record.procedureStart) {
            nl = nextLine;
            na = code(nextOffset);
            n = ReadDebugName(in, info.DataVersion, info, false);
            if (!n.empty() && n[0] == '.') {
                k = kk;
                n.erase(0, 1);
            } else if (const auto dot = n.find('.'); dot != std::string::npos) {
                k = n.substr(0, dot);
                n.erase(0, dot + 1);
            } else {
                k.clear();
            }
            if (!n.empty() && n[0] == '@') n[0] = '_';
            if (!k.empty()) kk = k;
            // The code before the first procedure start belongs to it, class included.
            if (p.empty()) {
                p = n;
                c = k;
            }
        }
        if (address >= code(offset) && address < code(nextOffset)) {
            fill(line);
            return true;
        }
        p = n;
        c = k;
        line = nextLine;
        offset = nextOffset;
    }
    const std::uint64_t unitEnd = std::uint64_t(unit.start) + unit.size;
    if (address >= code(offset) && address < code(unitEnd)) {
        fill(line);
        return true;
    }
    return false;
}

// The unit headers of a module's debug data in their order, each read (its
// name deciphered) once, as far as the lookups have needed them. A stream
// that breaks off keeps the headers read before the break: a lookup that
// needs one past it fails, as a lookup reading the stream itself would.
class UnitIndex {
public:
    explicit UnitIndex(const TTelvanModuleInfo& info) : in_(*info.DebugData) {
        try {
            const std::uint16_t v = info.DataVersion;
            if (v >= 405 && v < 500) Skip(in_, in_.U32("the skipped part's size"));
            count_ = in_.U32("the unit count");
        } catch (const std::exception&) {
            count_ = 1;  // no count: every lookup fails
            broken_ = true;
        }
    }
    std::uint32_t Count() const { return count_; }
    // The header of unit u (below Count()); nullptr when the stream breaks off before it.
    const UnitHeader* At(std::uint32_t u, const TTelvanModuleInfo& info) {
        while (units_.size() <= u && !broken_) {
            try {
                units_.push_back(ReadUnitHeader(in_, info));
                named_.push_back(false);
                Skip(in_, units_.back().recordsSize);
            } catch (const std::exception&) {
                broken_ = true;
            }
        }
        return u < units_.size() ? &units_[u] : nullptr;
    }
    // Unit u (read by At) with its name, deciphered on first use.
    const UnitHeader& Named(std::uint32_t u, const std::vector<std::uint8_t>& data, const TTelvanModuleInfo& info) {
        UnitHeader& h = units_[u];
        if (!named_[u]) {
            h.name = UnitName({data.data(), data.size()}, h, info);
            named_[u] = true;
        }
        return h;
    }

private:
    ByteReader in_;
    std::uint32_t count_ = 0;
    bool broken_ = false;
    std::vector<UnitHeader> units_;
    std::vector<bool> named_;
};

// What the line records gave for an address (the fields WalkUnit fills).
struct LineResult {
    std::int32_t level = 0;
    std::uintptr_t address = 0;
    std::string unitName, className, procName;
    std::int32_t line = 0, lineOffset = 0;
};

struct ModuleCache {
    // The record's state the remembered data was made from.
    const TTelvanModuleInfo* info = nullptr;
    const void* handle = nullptr;
    const void* data = nullptr;
    std::size_t size = 0;
    std::uint16_t version = 0;
    std::uint8_t unlocked = 0;
    std::string password;
    const TVnDebugInfoSource* source = nullptr;
    const TDebugDataIndex* index = nullptr;

    std::unique_ptr<UnitIndex> units;
    // The inflated pieces of an indexed module's debug data.
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> pieces;
    std::unordered_map<std::uintptr_t, std::optional<LineResult>> lines;
    std::unordered_map<std::uintptr_t, std::optional<TVnLocationInfo>> locations;

    bool Matches(const TTelvanModuleInfo& record) const {
        return info == &record && handle == record.Handle && data == (record.DebugData ? record.DebugData->data() : nullptr) &&
               size == (record.DebugData ? record.DebugData->size() : 0) && version == record.DataVersion &&
               unlocked == record.DebugUnlocked && password == record.DebugPassword &&
               source == record.AltDebugSource.get() && index == record.DebugIndex.get();
    }
    void Reset(const TTelvanModuleInfo& record) {
        info = &record;
        handle = record.Handle;
        data = record.DebugData ? record.DebugData->data() : nullptr;
        size = record.DebugData ? record.DebugData->size() : 0;
        version = record.DataVersion;
        unlocked = record.DebugUnlocked;
        password = record.DebugPassword;
        source = record.AltDebugSource.get();
        index = record.DebugIndex.get();
        units.reset();
        pieces.clear();
        lines.clear();
        locations.clear();
    }
};

using LookupCache = std::unordered_map<const TTelvanModuleInfo*, ModuleCache>;
// This thread's cache while a TLookupCacheScope lives.
thread_local std::unique_ptr<LookupCache> tLookupCache;

// The cache of the record, when a scope is open; nullptr otherwise.
ModuleCache* CacheOf(const TTelvanModuleInfo& info) {
    if (!tLookupCache) return nullptr;
    ModuleCache& cache = (*tLookupCache)[&info];
    if (!cache.Matches(info)) cache.Reset(info);
    return &cache;
}

bool ReadableBytesAre(const void* address, const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t buffer[16];
    return address != nullptr && SafeReadMemory(address, buffer, count) && std::memcmp(buffer, bytes, count) == 0;
}

bool StartsWith(const void* address, const std::uint8_t* bytes, std::size_t count) {
    static const std::uint8_t endbr64[] = {0xF3, 0x0F, 0x1E, 0xFA};
    if (ReadableBytesAre(address, bytes, count)) return true;
    return ReadableBytesAre(address, endbr64, 4) &&
           ReadableBytesAre(static_cast<const std::uint8_t*>(address) + 4, bytes, count);
}

}  // namespace

LineRecord DecodeLineRecord(ByteReader& in, std::uint16_t version) {
    LineRecord r;
    const std::uint8_t f = in.U8("a line record");
    if ((f & 1) == 0) {
        r.addressStep = ((f >> 1) & 0x1F) + 1;
        r.lineStep = ((f >> 6) & 3) + 1;
    } else if ((f & 2) == 0) {
        r.procedureStart = true;
        r.addressStep = ((f >> 2) & 7) + 1;
        r.lineStep = ((f >> 5) & 7) + 1;
    } else if ((f & 8) == 0) {
        const std::uint16_t w = static_cast<std::uint16_t>(f | (in.U8("a line record") << 8));
        r.procedureStart = (f & 4) != 0;
        r.addressStep = ((w >> 4) & 0x7F) + 1;
        r.lineStep = ((w >> 11) & 0x1F) + 1;
    } else {
        std::uint8_t more[3];
        in.Read(more, 3, "a line record");
        const std::uint32_t rec = f | (std::uint32_t(more[0]) << 8) | (std::uint32_t(more[1]) << 16) |
                                  (std::uint32_t(more[2]) << 24);
        r.procedureStart = (f & 4) != 0;
        const std::uint32_t addressField = rec >> 20;
        r.addressStep = addressField == 0xFFF ? 0 : addressField + 1;
        r.lineStep = static_cast<std::int16_t>(static_cast<std::uint16_t>(((rec >> 4) & 0xFFFF) + 1));
        if ((rec >> 4) == 0x0FFEFFFE && version >= 423) {
            const std::uint16_t lineMinus1 = in.U16("an extended line record");
            const std::uint16_t addressMinus1 = in.U16("an extended line record");
            r.lineStep = static_cast<std::int16_t>(static_cast<std::uint16_t>(lineMinus1 + 1));
            r.addressStep = std::uint32_t(addressMinus1) + 1;
        }
    }
    return r;
}

namespace {

// The unit that holds the address, by the stream's order: the first unit
// holding it, or the last of those listed after it, and starting inside its
// range, that also holds it (the innermost). False when the address lies in
// no unit or the stream breaks off before the answer.
bool ChooseUnit(UnitIndex& index, const TTelvanModuleInfo& info, std::uintptr_t at, std::uint32_t& chosen) {
    const auto base = reinterpret_cast<std::uintptr_t>(info.Handle);
    for (std::uint32_t u = 0; u < index.Count(); ++u) {
        const UnitHeader* first = index.At(u, info);
        if (first == nullptr) return false;
        if (!UnitHolds(*first, base, at)) continue;
        chosen = u;
        const std::uint64_t firstEnd = std::uint64_t(first->start) + first->size;
        for (std::uint32_t k = u + 1; k < index.Count(); ++k) {
            const UnitHeader* next = index.At(k, info);
            if (next == nullptr) return false;
            if (next->start >= firstEnd) break;
            if (UnitHolds(*next, base, at)) chosen = k;
        }
        return true;
    }
    return false;
}

// The line records' answer for the address, before the hiding of the library's units.
std::optional<LineResult> FindLine(const TTelvanModuleInfo& info, UnitIndex& index, std::uintptr_t at) {
    std::uint32_t chosen = 0;
    if (!ChooseUnit(index, info, at, chosen)) return std::nullopt;
    TTelvanStackEntry found;
    try {
        const UnitHeader& unit = index.Named(chosen, *info.DebugData, info);
        if (!WalkUnit({info.DebugData->data(), info.DebugData->size()}, unit, info, at, found)) return std::nullopt;
    } catch (const std::exception&) {
        // A damaged or truncated stream names nothing.
        return std::nullopt;
    }
    return LineResult{found.Level, found.Address, std::move(found.UnitName), std::move(found.ClassName),
                      std::move(found.ProcName), found.Line, found.LineOffset};
}

// The same through the lookup index: the unit from the index, its records from the one piece that holds
// them (kept in the cache while a scope is open).
std::optional<LineResult> FindIndexedLine(const TTelvanModuleInfo& info, const TDebugDataIndex& index,
                                          std::uintptr_t at, ModuleCache* cache) {
    const auto codeStart = reinterpret_cast<std::uintptr_t>(info.Handle) + kModuleCodeDistance;
    std::uint32_t chosen = 0;
    if (at < codeStart || !index.FindUnit(at - codeStart, chosen)) return std::nullopt;
    TTelvanStackEntry found;
    try {
        std::uint32_t piece = 0;
        std::size_t headerAt = 0;
        index.PieceOfUnit(chosen, piece, headerAt);
        std::vector<std::uint8_t> own;
        const std::vector<std::uint8_t>* bytes = nullptr;
        if (cache != nullptr) {
            auto it = cache->pieces.find(piece);
            if (it == cache->pieces.end()) it = cache->pieces.emplace(piece, index.InflatePiece(piece)).first;
            bytes = &it->second;
        } else {
            own = index.InflatePiece(piece);
            bytes = &own;
        }
        const DebugBytes data{bytes->data(), bytes->size()};
        ByteReader in(data.data, data.size);
        in.Skip(headerAt, "a unit's place");
        UnitHeader unit = ReadUnitHeader(in, info);
        unit.name = UnitName(data, unit, info);
        if (!WalkUnit(data, unit, info, at, found)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return LineResult{found.Level, found.Address, std::move(found.UnitName), std::move(found.ClassName),
                      std::move(found.ProcName), found.Line, found.LineOffset};
}

}  // namespace

static bool LookupLineTableOf(const TTelvanModuleInfo* info, const void* address, TTelvanStackEntry& entry) {
    if (!info->DebugData && !info->DebugIndex) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::optional<LineResult> result;
    if (!info->DebugData) {
        ModuleCache* cache = CacheOf(*info);
        if (cache != nullptr) {
            auto it = cache->lines.find(at);
            if (it == cache->lines.end()) it = cache->lines.emplace(at, FindIndexedLine(*info, *info->DebugIndex, at, cache)).first;
            result = it->second;
        } else {
            result = FindIndexedLine(*info, *info->DebugIndex, at, nullptr);
        }
    } else if (ModuleCache* cache = CacheOf(*info)) {
        auto it = cache->lines.find(at);
        if (it == cache->lines.end()) {
            if (!cache->units) cache->units = std::make_unique<UnitIndex>(*info);
            it = cache->lines.emplace(at, FindLine(*info, *cache->units, at)).first;
        }
        result = it->second;
    } else {
        UnitIndex index(*info);
        result = FindLine(*info, index, at);
    }
    if (!result) return false;
    TTelvanStackEntry found = entry;
    found.Level = result->level;
    found.Address = result->address;
    found.UnitName = std::move(result->unitName);
    found.ClassName = std::move(result->className);
    found.ProcName = std::move(result->procName);
    found.Line = result->line;
    found.LineOffset = result->lineOffset;
    if (IsHiddenLibraryUnit(found.UnitName)) {
        std::shared_lock<std::shared_mutex> hidden(gHiddenLock);
        if (!gShowLibraryUnits) {
            found.Level = 1;
            found.UnitName.clear();
            found.ClassName.clear();
            found.ProcName.clear();
            found.Line = 0;
            found.LineOffset = 0;
        }
    }
    entry = std::move(found);
    return true;
}

static bool LookupAlternativeSourceOf(const TTelvanModuleInfo* info, const void* address, TTelvanStackEntry& entry) {
    if (!info->AltDebugSource) return false;
    TVnLocationInfo location;
    if (ModuleCache* cache = CacheOf(*info)) {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        auto it = cache->locations.find(at);
        if (it == cache->locations.end()) {
            std::optional<TVnLocationInfo> found(std::in_place);
            if (!info->AltDebugSource->GetLocation(address, *found)) found.reset();
            it = cache->locations.emplace(at, std::move(found)).first;
        }
        if (!it->second) return false;
        location = *it->second;
    } else if (!info->AltDebugSource->GetLocation(address, location)) {
        return false;
    }
    if (location.Procedure.empty()) return false;
    entry.Address = location.CodeAddress;
    entry.UnitName = FileNamePart(location.SourceFile.empty() ? location.Unit : location.SourceFile);
    // Up to three parts: the first, and the rest split once more.
    std::vector<std::string> parts;
    const auto dot = location.Procedure.find('.');
    if (dot == std::string::npos) {
        parts = {location.Procedure};
    } else {
        parts.push_back(location.Procedure.substr(0, dot));
        const std::string rest = location.Procedure.substr(dot + 1);
        const auto dot2 = rest.find('.');
        if (dot2 == std::string::npos) parts.push_back(rest);
        else parts.insert(parts.end(), {rest.substr(0, dot2), rest.substr(dot2 + 1)});
    }
    entry.ClassName.clear();
    if (parts.size() == 3 && !parts[0].empty() && !parts[1].empty() && !parts[2].empty()) {
        entry.ClassName = parts[1];
        entry.ProcName = parts[2];
    } else if (parts.size() >= 2) {
        std::string unitStem = entry.UnitName.substr(0, entry.UnitName.rfind('.'));
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
            return s;
        };
        if (lower(parts[0]) == lower(unitStem)) {
            entry.ProcName = parts[1];
        } else {
            entry.ClassName = parts[0];
            entry.ProcName = parts[1];
        }
        if (parts.size() == 3) entry.ProcName += "." + parts[2];
    } else {
        entry.ProcName = parts[0];
    }
    if (!entry.ProcName.empty() && entry.ProcName[0] == '@') entry.ProcName[0] = '_';
    entry.Line = location.LineNo;
    entry.LineOffset = location.ProcLineOffset;
    if (entry.Line != 0) entry.Level = 4;
    else if (!entry.UnitName.empty()) entry.Level = 3;
    else if (!entry.ProcName.empty()) entry.Level = 2;
    else if (entry.Module != nullptr) entry.Level = 1;
    else entry.Level = 0;
    return true;
}

bool LookupLineTable(const void* address, TTelvanStackEntry& entry) {
    return WithModuleOfAddress(address, [&](const TTelvanModuleInfo& info) { return LookupLineTableOf(&info, address, entry); });
}

bool LookupAlternativeSource(const void* address, TTelvanStackEntry& entry) {
    return WithModuleOfAddress(address,
                               [&](const TTelvanModuleInfo& info) { return LookupAlternativeSourceOf(&info, address, entry); });
}

bool DemangleExportName(const std::string& name, TTelvanStackEntry& entry) {
    if (name.empty()) return false;
    auto splitDotted = [&](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (;;) {
            const auto dot = text.find('.', from);
            parts.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
            if (dot == std::string::npos) break;
            from = dot + 1;
        }
        if (parts.size() != 2 && parts.size() != 3) return false;
        entry.UnitName = parts[0] + std::string(kUnitSourceExtension);
        entry.ClassName = parts.size() == 3 ? parts[1] : std::string();
        entry.ProcName = parts.back();
        entry.Level = 3;
        return true;
    };
    bool changed = false;
    if (name.size() > 1 && name[0] == '@' && name[1] != '$') {
        const auto dollar = name.find('$');
        if (dollar == std::string::npos) return false;
        std::string s = name.substr(0, dollar);
        if (!s.empty() && s.back() == '@') s.pop_back();
        s.erase(0, 1);
        if (const auto pair = s.find("@@"); pair != std::string::npos) s[pair + 1] = '_';
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '@') {
                s[i] = '.';
                ++i;  // the character after it is kept as it is
            }
        }
        changed = splitDotted(s);
    } else if (name.rfind("_Z", 0) == 0 && DemangleSymbol(name.c_str()) != name) {
        // C++ exports: scope and name of the demangled form, without parameters.
        auto [scope, procedure] = SplitQualifiedName(StripParameters(DemangleSymbol(name.c_str())));
        entry.UnitName.clear();
        entry.ClassName = scope;
        entry.ProcName = procedure;
        entry.Level = 2;
        changed = true;
    } else if (name.find('.') != std::string::npos) {
        changed = splitDotted(name.substr(0, name.find('@')));
    } else if (name[0] != '?') {
        entry.UnitName.clear();
        entry.ClassName.clear();
        entry.ProcName = name;
        entry.Level = 2;
        changed = true;
    }
    if (changed && !entry.ProcName.empty() && entry.ProcName[0] == '@') entry.ProcName[0] = '_';
    return changed;
}

void FillCallStackEntry(const void* address, pid_t threadId, TTelvanStackEntry& entry, bool liveStack,
                        bool isExceptionEntry) {
    entry = TTelvanStackEntry{};
    WithModuleOfAddress(address, [&](TTelvanModuleInfo& info) {
        entry.Module = &info;
        return true;
    });
    entry.LiveStack = liveStack;
    entry.IsExceptionEntry = isExceptionEntry;
    entry.IsLeakRow = false;
    entry.ThreadId = threadId;
    if (!LookupLineTable(address, entry) && !LookupAlternativeSource(address, entry)) {
        entry.Level = 0;
        entry.Address = reinterpret_cast<std::uintptr_t>(address);
        entry.Line = 0;
        if (entry.Module != nullptr) {
            // The export list of the module's record names exported code without debug information, when
            // the address lies inside an exported function (its size from the symbol table). Other code keeps
            // its line all the same, as its module and address with "??" for the procedure: the nearest
            // export before it is mostly another function (a static one, or code after a 1-byte stub), and
            // a borrowed name misleads the reader where "??" does not.
            std::string exportName;
            std::uintptr_t exportAddress = 0;
            const auto at = reinterpret_cast<std::uintptr_t>(address);
            WithModuleOfAddress(address, [&](TTelvanModuleInfo& info) {
                int index = 0;
                if (FindExportedFunction(at, info, index) && info.Exports && index < info.Exports->Count()) {
                    exportName = info.Exports->GetInfo(index)->Name;
                    exportAddress = info.Exports->GetInfo(index)->Address;
                }
                return true;
            });
            if (!exportName.empty() && DemangleExportName(exportName, entry)) {
                entry.ProcAddress = exportAddress;
            } else {
                entry.UnitName.clear();
                entry.ClassName.clear();
                entry.ProcName = "??";
                entry.Level = 2;
            }
        }
    }
    if (isExceptionEntry) entry.Level = 4;
}

TLookupCacheScope::TLookupCacheScope() : owner_(!tLookupCache) {
    if (owner_) tLookupCache = std::make_unique<LookupCache>();
}

TLookupCacheScope::~TLookupCacheScope() {
    if (owner_) tLookupCache.reset();
}

bool LookupCacheOpen() { return tLookupCache != nullptr; }

void SetHiddenLibraryUnits(std::vector<std::string> units) {
    std::sort(units.begin(), units.end());
    std::unique_lock<std::shared_mutex> lock(gHiddenLock);
    gHiddenUnits = std::move(units);
}

void SetShowLibraryUnits(bool show) {
    std::unique_lock<std::shared_mutex> lock(gHiddenLock);
    gShowLibraryUnits = show;
}

bool IsHiddenLibraryUnit(const std::string& unitName) {
    // Units are named by their source path: the file name part is compared.
    std::shared_lock<std::shared_mutex> lock(gHiddenLock);
    return std::binary_search(gHiddenUnits.begin(), gHiddenUnits.end(), FileNamePart(unitName));
}

bool StartsWithFramePrologue(const void* address) {
    static const std::uint8_t prologue[] = {0x55, 0x48, 0x89, 0xE5};
    return StartsWith(address, prologue, sizeof prologue);
}

bool StartsWithPushEbx(const void* address) {
    static const std::uint8_t push[] = {0x53};
    return StartsWith(address, push, 1);
}

}  // namespace tracing

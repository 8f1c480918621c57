// Builds the assembler listing with the disassembler of the tracing library.
#include "reporting/assembler/assembler_listing.h"

#include "platform/base/text.h"
#include "reporting/report/report_builder.h"
#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/procedure_start.h"
#include "tracing/disasm/disasm.h"
#include "tracing/modules/elf_image.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/rtti.h"
#include "tracing/options/module_options.h"
#include "tracing/util/text_helpers.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace reporting {

TSourcePosition TModuleDebugInfoLookup::LookupSourcePosition(std::uint64_t address) {
    tracing::TTelvanStackEntry entry;
    // Not as an exception line: that would be given a line level whatever the
    // debug data knows, and every instruction would get a header.
    tracing::FillCallStackEntry(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), 0, entry, false,
                                false);
    TSourcePosition p;
    // A stack line keeps an address no debug source names as its module and "??"; here that is nothing
    // known, and an operand keeps its own text.
    if (entry.ProcName == "??") return p;
    p.Level = entry.Level;
    p.UnitName = entry.UnitName;
    p.ClassName = entry.ClassName;
    p.ProcName = entry.ProcName;
    p.Line = entry.Line;
    p.LineOffset = entry.LineOffset;
    return p;
}

std::string TModuleDebugInfoLookup::ObjectClassName(std::uint64_t address) {
    const void* object = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
    // A class's type information (the operand of a throw's call) is an object too, of the run time's
    // type-information class; it is named as the symbol table names it, by the class it describes.
    const auto* type = static_cast<const std::type_info*>(object);
    if (tracing::IsValidClass(type)) return tracing::DemangleSymbol(("_ZTI" + std::string(type->name())).c_str());
    return tracing::IsValidObject(object) ? tracing::SafeClassName(object) : std::string();
}

std::uint64_t TModuleDebugInfoLookup::ProcedureStart(std::uint64_t address) {
    return tracing::ProcedureStartOfAddress(static_cast<std::uintptr_t>(address));
}

std::string TModuleDebugInfoLookup::ImportCellSymbol(std::uint64_t cell) {
    const void* module = tracing::ModuleOfAddress(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(cell)));
    if (module == nullptr) return {};
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    auto known = importCells_.find(base);
    if (known == importCells_.end()) {
        std::map<std::uint64_t, std::string> cells;
        try {
            for (tracing::GotSlot& slot : tracing::ElfImage::OfLoadedModule(module).GotSlots())
                cells.emplace(slot.address, std::move(slot.symbol));
        } catch (const tracing::EElfFormatError&) {
            // A module whose tables cannot be read names no cell.
        }
        known = importCells_.emplace(base, std::move(cells)).first;
    }
    const auto slot = known->second.find(cell);
    return slot == known->second.end() ? std::string() : tracing::DemangleSymbol(slot->second.c_str());
}

std::uint64_t RaisingInstruction(const TReportInput& input) {
    const std::uint64_t a = input.ExceptionAddress;
    // The exception line of the raising thread is the exception address moved back to its call when that
    // address is a return address; an instruction is at most 15 bytes long.
    constexpr std::uint64_t kLongestInstruction = 15;
    for (const TReportStackEntry& e : input.Stack) {
        if (!e.IsExceptionEntry) continue;
        if (e.Address < a && a - e.Address <= kLongestInstruction) return e.Address;
        break;
    }
    return a;
}

void AddLiveAssemblerListing(const tracing::TTelvanModuleOptions& options, TReportInput& input) {
    if (input.ExceptionAddress == 0) return;
    const std::uint64_t at = RaisingInstruction(input);
    input.BuildAssembler = [&options, at](std::string& caption, std::string& listing) {
        TModuleDebugInfoLookup lookup;
        TAssemblerListing built = BuildAssemblerListing(options, at, lookup);
        caption = std::move(built.Caption);
        listing = std::move(built.Text);
    };
}

std::string SourcePositionName(const TSourcePosition& p) {
    std::string unit = p.UnitName;
    const std::size_t dot = unit.rfind('.');
    if (dot != std::string::npos) unit.resize(dot);
    std::string name;
    const std::string* const parts[] = {&unit, &p.ClassName, &p.ProcName};
    for (const std::string* part : parts) {
        if (part->empty()) continue;
        if (!name.empty()) name += '.';
        name += *part;
    }
    return name;
}

namespace {

constexpr int kReach = 70;
constexpr int kMaxBefore = 10;
constexpr int kMaxAfter = 10;
// How far from its procedure's start an address is listed from that start.
constexpr std::uint64_t kLongestProcedure = 1 << 16;

class CodeWindow {
public:
    explicit CodeWindow(const TMemoryReader& read) : read_(read) {}
    bool Readable(std::uint64_t address) const {
        std::uint8_t b;
        return read_(address, &b, 1);
    }
    std::uint8_t Byte(std::uint64_t address) const {
        std::uint8_t b = 0;
        read_(address, &b, 1);
        return b;
    }
    // The readable bytes from address, at most max.
    std::vector<std::uint8_t> Bytes(std::uint64_t address, std::size_t max) const {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < max; ++i) {
            std::uint8_t b;
            if (!read_(address + i, &b, 1)) break;
            out.push_back(b);
        }
        return out;
    }
    // The memory cell of an indirect jump through one at the address (a PLT stub, also behind endbr64
    // and a bnd prefix); 0 when the code there is no such jump.
    std::uint64_t ImportJumpCell(std::uint64_t address) const {
        const std::vector<std::uint8_t> code = Bytes(address, 11);
        std::size_t i = 0;
        if (code.size() >= 4 && code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA) i = 4;
        if (i < code.size() && code[i] == 0xF2) ++i;
        if (i + 6 > code.size() || code[i] != 0xFF || code[i + 1] != 0x25) return 0;
        std::int32_t displacement;
        std::memcpy(&displacement, &code[i + 2], 4);
        return address + i + 6 + static_cast<std::int64_t>(displacement);
    }
    // The address the cell of such a jump holds; else the address.
    std::uint64_t SkipImportJump(std::uint64_t address) const {
        const std::uint64_t cell = ImportJumpCell(address);
        std::uint64_t target;
        if (cell == 0 || !read_(cell, &target, sizeof target)) return address;
        return target;
    }

private:
    const TMemoryReader& read_;
};

struct Decoded {
    int Size = 1;
    std::string Text;
    bool Valid = false;
};

Decoded Decode(const tracing::TDisAsm& disasm, const CodeWindow& code, std::uint64_t p) {
    Decoded d;
    const std::vector<std::uint8_t> bytes = code.Bytes(p, tracing::TDisAsm::MaxInstructionBytes);
    if (bytes.empty()) return d;
    disasm.Disassemble(std::span<const std::uint8_t>(bytes), p, d.Size, d.Text);
    if (d.Size <= 0) d.Size = 1;
    d.Valid = d.Text.compare(0, 2, "DB") != 0;
    return d;
}

// The mark of the instruction at the exception address, and the width within which the marked line ends.
const std::string kMark = "; <-- EXCEPTION";
constexpr std::size_t kMarkedLineWidth = 100;

// The instruction line at the exception address, as disassembled, with its mark: in the comment column,
// or after the line's own comment, which stands in that column. When that leaves the mark beyond the width,
// the line's own comment follows its code at once; when even that is too wide, the line is cut before the
// mark and says so with "...".
std::string MarkedLine(const std::string& line, std::size_t column) {
    const std::u32string wide = plat::Utf8ToUtf32(line);
    const std::u32string mark = plat::Utf8ToUtf32(kMark);
    const std::size_t q = wide.find(U';');
    std::u32string aligned;
    if (q == std::u32string::npos) {
        aligned = wide + U"  ";
        if (aligned.size() + 1 < column) aligned.resize(column, U' ');
    } else {
        aligned = wide.substr(0, q);
        if (q + 1 > 1 && q + 1 < column) aligned.resize(column, U' ');
        aligned += wide.substr(q) + U"  ";
    }
    if (aligned.size() + mark.size() <= kMarkedLineWidth) return plat::Utf32ToUtf8(aligned + mark);
    std::u32string plain = wide + U"  ";
    if (plain.size() + mark.size() > kMarkedLineWidth) {
        const std::u32string ellipsis = U"...  ";
        plain.resize(kMarkedLineWidth - mark.size() - ellipsis.size());
        while (!plain.empty() && plain.back() == U' ') plain.pop_back();
        plain += ellipsis;
    }
    return plat::Utf32ToUtf8(plain + mark);
}

bool IsHexText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

TAssemblerListing BuildAssemblerListing(const tracing::TTelvanModuleOptions& options, std::uint64_t a,
                                        IDebugInfoLookup& lookup, const TMemoryReader& readMemory) {
    TAssemblerListing listing;
    const TMemoryReader read = readMemory ? readMemory : OwnProcessMemoryReader();
    CodeWindow code(read);
    std::uint8_t four[4];
    if (!read(a, four, sizeof four)) return listing;

    tracing::TDisAsm plain;
    std::uint64_t start = a;
    int before = 0;
    bool started = false;
    // Start: where the procedure that holds a begins is known (a known instruction boundary), the
    // instructions are decoded from there, and the last ten before a are listed; a start found by the
    // search below can land on a from inside an instruction and list a line or two that no processor
    // runs.
    if (const std::uint64_t procedure = lookup.ProcedureStart(a);
        procedure != 0 && procedure <= a && a - procedure <= kLongestProcedure) {
        std::vector<std::uint64_t> starts;
        // The procedure's code up to a, read at once.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(a - procedure));
        std::uint64_t p = read(procedure, bytes.data(), bytes.size()) ? procedure : a + 1;
        while (p < a) {
            const std::size_t at = static_cast<std::size_t>(p - procedure);
            const std::size_t length =
                std::min<std::size_t>(bytes.size() - at, static_cast<std::size_t>(tracing::TDisAsm::MaxInstructionBytes));
            int size = 0;
            std::string text;
            plain.Disassemble(std::span<const std::uint8_t>(bytes.data() + at, length), p, size, text);
            if (text.compare(0, 2, "DB") != 0) starts.push_back(p);
            p += static_cast<std::uint64_t>(std::max(size, 1));
        }
        if (p == a) {
            started = true;
            if (!starts.empty()) {
                const std::size_t first = starts.size() > static_cast<std::size_t>(kMaxBefore)
                                              ? starts.size() - kMaxBefore
                                              : 0;
                start = starts[first];
                before = static_cast<int>(starts.size() - first);
            }
        }
    }
    // Otherwise the first candidate from which decoding lands exactly on a.
    std::uint64_t low = a >= static_cast<std::uint64_t>(kReach) ? a - kReach : 0;
    while (low < a && !code.Readable(low)) ++low;
    for (std::uint64_t s = low; s < a && !started; ++s) {
        std::uint64_t p = s;
        int n = 0;
        while (p < a) {
            const Decoded d = Decode(plain, code, p);
            if (d.Valid) ++n;
            p += static_cast<std::uint64_t>(d.Size);
        }
        if (p == a) {
            start = s;
            before = n;
            break;
        }
    }
    for (; before > kMaxBefore; ) {
        const Decoded d = Decode(plain, code, start);
        if (d.Valid) --before;
        start += static_cast<std::uint64_t>(d.Size);
    }
    std::uint64_t end = a + kReach;
    while (end > a && !code.Readable(end)) --end;

    // The disassembler with the naming callbacks.
    tracing::TDisAsm disasm;
    const auto nameAddress = [&](std::uint64_t address, std::string& text, uintptr_t) {
        // A PLT stub is named as the symbol tables name it, by the symbol its cell is bound to, whether
        // the dynamic loader has bound the cell yet or not.
        if (const std::uint64_t cell = code.ImportJumpCell(address); cell != 0) {
            const std::string symbol = lookup.ImportCellSymbol(cell);
            if (!symbol.empty()) {
                text = symbol + "@plt";
                return;
            }
        }
        const std::uint64_t target = code.SkipImportJump(address);
        const TSourcePosition position = lookup.LookupSourcePosition(target);
        if (position.Level >= 2 && position.Level <= 4) {
            text = SourcePositionName(position);
            if (position.LineOffset > 1) text += " (Line=" + std::to_string(position.Line) + ")";
            return;
        }
        const std::string className = lookup.ObjectClassName(target);
        if (!className.empty()) text = className;
    };
    disasm.JumpTargetNamer = nameAddress;
    disasm.CallTargetNamer = nameAddress;
    disasm.AddressNamer = nameAddress;
    disasm.MemoryOperandNamer = [](int, std::string&, uintptr_t) {};
    // Unsigned immediates of pointer width (4 bytes, or 8 in 64-bit code) that
    // point at text get it as a comment.
    disasm.ImmediateNamer = [&](std::uint64_t, int flag, std::string& text, uintptr_t) {
        if (flag != 0 || text.size() < 2 || text[0] != '$') return;
        const std::string digits = text.substr(1);
        if ((digits.size() != 8 && digits.size() != 16) || !IsHexText(digits)) return;
        const std::uint64_t address = std::stoull(digits, nullptr, 16);
        // The address of a class's type information or of an object (code built without position
        // independence loads it as an immediate) is named as the same operand is in position-independent
        // code, where it is an address operand: its bytes are no text.
        if (const std::string className = lookup.ObjectClassName(address); !className.empty()) {
            text = className;
            return;
        }
        std::string chars;
        bool ended = false;
        for (int i = 0; i < 32; ++i) {
            std::uint8_t b;
            if (!read(address + static_cast<std::uint64_t>(i), &b, 1)) break;
            if (b == 0) {
                ended = true;
                break;
            }
            chars += b < 32 ? '.' : static_cast<char>(b);
        }
        text += "  ; '" + chars + "'";
        if (!ended) text += "...";
    };

    std::vector<std::string> lines;
    // The width of each instruction line's code, before its comment (0 for the header lines).
    std::vector<std::size_t> codeWidths;
    std::size_t cut = 0;
    std::size_t marked = SIZE_MAX;  // the line of the instruction at a
    int after = 0;
    std::string previousName, previousPosition;
    for (std::uint64_t p = start; p <= end;) {
        if (p > a) ++after;
        Decoded d;
        d.Text.clear();
        const std::vector<std::uint8_t> bytes = code.Bytes(p, tracing::TDisAsm::MaxInstructionBytes);
        if (bytes.empty()) break;
        disasm.Disassemble(std::span<const std::uint8_t>(bytes), p, d.Size, d.Text);
        if (d.Size <= 0) d.Size = 1;
        std::string line = HexText(p, kAddressDigits) + "  " + d.Text;
        const std::size_t semi = line.find(';');
        const std::size_t codeWidth = plat::Utf8Length(plat::Trim(semi == std::string::npos ? line : line.substr(0, semi)));

        const TSourcePosition position = lookup.LookupSourcePosition(p);
        if (position.Level >= 2 && position.Level <= 4) {
            const std::string name = SourcePositionName(position) + " ";
            const std::string where =
                "Line=" + std::to_string(position.Line) + " - Offset=" + std::to_string(position.LineOffset);
            std::string annotation;
            if (name != previousName) {
                previousName = name;
                annotation += name;
                if (p <= a) cut = lines.size();
            }
            if (where != previousPosition) {
                previousPosition = where;
                annotation = annotation.empty() ? where : annotation + "(" + where + ")";
            }
            if (!annotation.empty()) {
                if (!lines.empty()) lines.push_back(";");
                lines.push_back("; " + annotation);
                lines.push_back("; " + std::string(plat::Utf8Length(annotation), '-'));
                codeWidths.resize(lines.size(), 0);
            }
        }
        if (p == a) marked = lines.size();
        lines.push_back(line);
        codeWidths.push_back(codeWidth);
        if (after >= kMaxAfter) break;
        const std::uint8_t first = code.Byte(p);
        // A return ends the procedure; C4-C9 (moves of immediates, enter, leave,
        // VEX prefixes in 64-bit code) lie inside procedures and do not.
        const bool isReturn = first == 0xC2 || first == 0xC3 || first == 0xCA || first == 0xCB;
        if (p > a && isReturn) break;
        p += static_cast<std::uint64_t>(d.Size);
    }

    const std::size_t dropped = std::min(cut, lines.size());
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(dropped));
    codeWidths.erase(codeWidths.begin(), codeWidths.begin() + static_cast<std::ptrdiff_t>(dropped));
    if (marked != SIZE_MAX) marked -= dropped;
    if (!lines.empty() && lines.front() == ";") {
        lines.erase(lines.begin());
        codeWidths.erase(codeWidths.begin());
        if (marked != SIZE_MAX) --marked;
    }

    // The comment column follows the widest code of the lines shown (a long line of the procedure before
    // the raising one, cut away above, would push every comment far to the right), but never so far that
    // the mark leaves the width a reader sees: lines wider than the column keep their comment right after
    // their code.
    std::size_t maxWidth = 0;
    for (const std::size_t width : codeWidths) maxWidth = std::max(maxWidth, width);
    maxWidth = std::min(maxWidth + 2, kMarkedLineWidth - kMark.size());
    std::size_t longest = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const std::u32string wide = plat::Utf8ToUtf32(line);
        const std::size_t q = wide.find(U';');  // 0-based: position q + 1
        if (i == marked) {
            line = MarkedLine(line, maxWidth);
        } else if (q != std::u32string::npos && q + 1 > 1 && q + 1 < maxWidth) {
            line = tracing::PadRightText(plat::Utf32ToUtf8(wide.substr(0, q)), maxWidth) +
                   plat::Utf32ToUtf8(wide.substr(q));
        }
        longest = std::max(longest, plat::Utf8Length(line));
        listing.Text += line + "\r\n";
    }
    const std::string caption = options.GetCustomText(tracing::ctAssemblerHeader);
    listing.Caption =
        caption + ":\r\n" + std::string(std::max(plat::Utf8Length(caption) + 1, longest), '-');
    return listing;
}

}  // namespace reporting

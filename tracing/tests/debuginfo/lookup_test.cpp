// Naming code addresses from the data block: the line-record forms, a unit
// built by hand (innermost units, last range, class rules, hidden units),
// the encoder against the decoder, exported names, and a probe library whose
// block the build tool wrote, against addr2line.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/base/files.h"
#include "probe_oracle.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/debuginfo/block_writer.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/appended_block.h"
#include "tracing/util/codecs.h"

namespace {

using tracing::ByteReader;
using tracing::ByteWriter;

TEST(LineRecords, EveryForm) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint16_t version;
        bool start;
        std::uint32_t address;
        std::int32_t line;
    };
    const Case cases[] = {
        {{0x86}, 6105, false, 4, 3},                                    // 1 byte: bits 1-5 + 1, bits 6-7 + 1
        {{0x00}, 6105, false, 1, 1},
        {{0xFE}, 6105, false, 32, 4},
        {{0x05}, 6105, true, 2, 1},                                     // 1 byte starting a procedure
        {{0xFD}, 6105, true, 8, 8},
        {{0x37, 0xA6}, 6105, true, 100, 21},                            // 2 bytes
        {{0x33, 0x00}, 6105, false, 4, 1},
        {{0xEB, 0xFF, 0x3F, 0x12}, 6105, false, 0x124, -1},             // 4 bytes, signed line step
        {{0x4B, 0x00, 0xF0, 0xFF}, 6105, false, 0, 5},                  // address field 0xFFF: no move
        {{0xFF, 0xFF, 0xFF, 0xFF}, 6105, true, 0, 0},                   // no move at all
        {{0xEB, 0xFF, 0xEF, 0xFF, 0xF5, 0xFF, 0x3F, 0x9C}, 6105, false, 40000, -10},  // extended
        {{0xEF, 0xFF, 0xEF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}, 423, true, 65536, -32768},
        {{0xEB, 0xFF, 0xEF, 0xFF}, 422, false, 4095, -1},               // no extended form before 423
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ByteReader in(c.bytes);
        const auto r = tracing::DecodeLineRecord(in, c.version);
        EXPECT_EQ(r.procedureStart, c.start);
        EXPECT_EQ(r.addressStep, c.address);
        EXPECT_EQ(r.lineStep, c.line);
        EXPECT_EQ(in.Remaining(), 0u);
    }
    const std::vector<std::uint8_t> cut = {0xEB, 0xFF, 0xEF, 0xFF, 0x01};
    ByteReader in(cut);
    EXPECT_THROW(tracing::DecodeLineRecord(in, 6105), tracing::EOptionsStreamError);
}

// A record of the test program itself carries hand-made debug data.
class HandMadeUnits : public ::testing::Test {
protected:
    void SetUp() override {
        Dl_info where{};
        ASSERT_NE(dladdr(reinterpret_cast<const void*>(&tracing::LookupLineTable), &where), 0);
        base_ = static_cast<const char*>(where.dli_fbase);
        info_ = &probetest::AddModuleRecord(base_, "", false);
    }
    void TearDown() override {
        tracing::SetHiddenLibraryUnits({});
        tracing::SetShowLibraryUnits(false);
        probetest::ClearModuleRecords();
    }
    const void* At(std::uint32_t offset) const { return base_ + 0x1000 + offset; }
    void Name(ByteWriter& out, const std::string& text) {
        tracing::SetCipherKeyFromText("");
        tracing::EncodeDebugName(out, text, true);
    }
    void Unit(ByteWriter& out, const std::string& name, std::int32_t firstLine, std::uint32_t start, std::uint32_t size,
              const ByteWriter& records) {
        Name(out, name);
        out.I32(firstLine);
        out.U32(start);
        out.U32(size);
        out.U32(static_cast<std::uint32_t>(records.Bytes().size()));
        out.Write(records.Bytes().data(), records.Bytes().size());
    }
    tracing::TTelvanStackEntry Look(std::uint32_t offset, bool* found = nullptr) {
        tracing::TTelvanStackEntry e;
        const bool ok = tracing::LookupLineTable(At(offset), e);
        if (found) *found = ok;
        return e;
    }
    const char* base_ = nullptr;
    tracing::TTelvanModuleInfo* info_ = nullptr;
};

TEST_F(HandMadeUnits, RangesNamesAndNestedUnits) {
    ByteWriter alpha;
    alpha.U8(0x05);  // procedure start: +2 bytes, +1 line
    Name(alpha, "TShape.Create");
    alpha.U8(0x86);  // +4 bytes, +3 lines
    alpha.U16(0xA637);  // procedure start: +100 bytes, +21 lines
    Name(alpha, ".Draw");  // keeps the class in force
    alpha.U32(0xFFF0004B);  // +0 bytes, +5 lines
    alpha.U32(0x123FFFEB);  // +0x124 bytes, -1 line
    alpha.U8(0x01);  // procedure start: +1 byte, +1 line
    Name(alpha, "@Helper");
    ByteWriter beta;
    beta.U32(0xFFFFFFFF);  // procedure start without moving
    Name(beta, "Inner.Func");
    ByteWriter data;
    data.U32(3);
    Unit(data, "Alpha", 10, 0x100, 0x400, alpha);
    Unit(data, "Beta", 500, 0x200, 0x10, beta);  // nested in Alpha, listed after it
    Unit(data, "dir/gamma.cpp", 7, 0x600, 0x10, ByteWriter());
    info_->DataVersion = 6105;
    info_->DebugData = data.Take();

    struct Case {
        std::uint32_t offset;
        const char *unit, *cls, *proc;
        int line;
    };
    const Case cases[] = {
        {0x100, "Alpha.cpp", "TShape", "Create", 10},  // before the first procedure start
        {0x101, "Alpha.cpp", "TShape", "Create", 10},
        {0x102, "Alpha.cpp", "TShape", "Create", 11},
        {0x105, "Alpha.cpp", "TShape", "Create", 11},
        {0x106, "Alpha.cpp", "TShape", "Create", 14},
        {0x169, "Alpha.cpp", "TShape", "Create", 14},
        {0x16A, "Alpha.cpp", "TShape", "Draw", 40},  // after the record that does not move
        {0x1FF, "Alpha.cpp", "TShape", "Draw", 40},
        {0x200, "Beta.cpp", "Inner", "Func", 500},  // the innermost unit
        {0x20F, "Beta.cpp", "Inner", "Func", 500},
        {0x210, "Alpha.cpp", "TShape", "Draw", 40},
        {0x28D, "Alpha.cpp", "TShape", "Draw", 40},
        {0x28E, "Alpha.cpp", "TShape", "Draw", 39},
        {0x28F, "Alpha.cpp", "", "_Helper", 40},  // the last range, up to the unit's end
        {0x4FF, "Alpha.cpp", "", "_Helper", 40},
        {0x600, "dir/gamma.cpp", "", "", 7},  // a unit without records
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        bool found = false;
        const auto e = Look(c.offset, &found);
        ASSERT_TRUE(found);
        EXPECT_EQ(e.Level, 4);
        EXPECT_EQ(e.Address, reinterpret_cast<std::uintptr_t>(At(c.offset)));
        EXPECT_EQ(e.UnitName, c.unit);
        EXPECT_EQ(e.ClassName, c.cls);
        EXPECT_EQ(e.ProcName, c.proc);
        EXPECT_EQ(e.Line, c.line);
        EXPECT_GE(e.LineOffset, 0);
    }
    for (std::uint32_t outside : {0x0u, 0xFFu, 0x500u, 0x5FFu, 0x610u}) {
        bool found = true;
        Look(outside, &found);
        EXPECT_FALSE(found) << outside;
    }

    // The library's own units become module-level lines, except while the
    // library reports its own internal error.
    tracing::SetHiddenLibraryUnits({"gamma.cpp", "Beta.cpp"});
    auto hidden = Look(0x205);
    EXPECT_EQ(hidden.Level, 1);
    EXPECT_EQ(hidden.UnitName, "");
    EXPECT_EQ(hidden.ProcName, "");
    EXPECT_EQ(hidden.Line, 0);
    EXPECT_EQ(Look(0x600).Level, 1);
    EXPECT_EQ(Look(0x100).UnitName, "Alpha.cpp");
    tracing::SetShowLibraryUnits(true);
    EXPECT_EQ(Look(0x205).ProcName, "Func");

    // Empty and truncated debug data name nothing.
    for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{9}, info_->DebugData->size() / 2}) {
        auto data2 = *info_->DebugData;
        data2.resize(keep);
        info_->DebugData = data2;
        bool found = true;
        Look(0x600, &found);
        EXPECT_FALSE(found) << keep;
    }
}

// Inside a lookup cache scope the answers are those of the plain lookups,
// however often an address is asked; debug data put in the record's place
// during the scope is read afresh; the hiding of library units still follows
// its switch.
TEST_F(HandMadeUnits, CachedLookupsAgreeWithPlainOnes) {
    auto data = [&](const std::string& outer, const std::string& inner) {
        ByteWriter a;
        a.U8(0x05);  // procedure start: +2 bytes, +1 line
        Name(a, "TShape.Create");
        a.U16(0xA637);  // procedure start: +100 bytes, +21 lines
        Name(a, ".Draw");
        ByteWriter b;
        b.U32(0xFFFFFFFF);
        Name(b, "Inner.Func");
        ByteWriter d;
        d.U32(3);
        Unit(d, outer, 10, 0x100, 0x400, a);
        Unit(d, inner, 500, 0x200, 0x10, b);
        Unit(d, "gamma.cpp", 7, 0x600, 0x10, ByteWriter());
        return d.Take();
    };
    info_->DataVersion = 6105;
    info_->DebugData = data("Alpha", "Beta");
    const std::uint32_t offsets[] = {0x0FF, 0x100, 0x102, 0x16A, 0x200, 0x20F, 0x210, 0x4FF, 0x500, 0x600, 0x610};
    std::vector<std::pair<bool, tracing::TTelvanStackEntry>> plain;
    for (std::uint32_t offset : offsets) {
        bool found = false;
        const auto e = Look(offset, &found);
        plain.emplace_back(found, e);
    }
    auto same = [](const tracing::TTelvanStackEntry& a, const tracing::TTelvanStackEntry& b) {
        return a.Level == b.Level && a.Address == b.Address && a.UnitName == b.UnitName &&
               a.ClassName == b.ClassName && a.ProcName == b.ProcName && a.Line == b.Line &&
               a.LineOffset == b.LineOffset;
    };
    {
        const tracing::TLookupCacheScope scope;
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < std::size(offsets); ++i) {
                SCOPED_TRACE(testing::Message() << round << " " << offsets[i]);
                bool found = !plain[i].first;
                const auto e = Look(offsets[i], &found);
                EXPECT_EQ(found, plain[i].first);
                if (found) {
                    EXPECT_TRUE(same(e, plain[i].second));
                }
            }
        }
        EXPECT_EQ(Look(0x205).UnitName, "Beta.cpp");
        EXPECT_EQ(Look(0x105).UnitName, "Alpha.cpp");
        // New data in the record: its names, not the remembered ones.
        info_->DebugData = data("Outer", "Nested");
        EXPECT_EQ(Look(0x205).UnitName, "Nested.cpp");
        EXPECT_EQ(Look(0x105).UnitName, "Outer.cpp");
        tracing::SetHiddenLibraryUnits({"Nested.cpp"});
        EXPECT_EQ(Look(0x205).Level, 1);
        EXPECT_EQ(Look(0x205).ProcName, "");
        tracing::SetHiddenLibraryUnits({});
        EXPECT_EQ(Look(0x205).ProcName, "Func");
        // Cut short: nothing is found past the break.
        auto cut = *info_->DebugData;
        cut.resize(cut.size() / 2);
        info_->DebugData = std::move(cut);
        bool found = true;
        Look(0x600, &found);
        EXPECT_FALSE(found);
    }
    // After the scope the plain lookups read the record as it is.
    info_->DebugData = data("Alpha", "Beta");
    EXPECT_EQ(Look(0x205).UnitName, "Beta.cpp");
}

TEST_F(HandMadeUnits, OldVersionsSkipTheirLeadingPartAndXorNames) {
    ByteWriter data;
    data.U32(2);
    data.Write("ab", 2);
    data.U32(1);
    const std::string unit = "Old";
    data.U8(3);
    for (char c : unit) data.U8(static_cast<std::uint8_t>(c ^ 0x3D));
    data.I32(1);
    data.U32(0x10);
    data.U32(0x20);
    data.U32(1 + 1 + 6);
    data.U8(0x01);  // procedure start +1 byte +1 line
    data.U8(6);
    for (char c : std::string("TA.Run")) data.U8(static_cast<std::uint8_t>(c ^ 0x3D));
    info_->DataVersion = 450;
    info_->DebugData = data.Take();
    const auto e = Look(0x15);
    EXPECT_EQ(e.UnitName, "Old.cpp");
    EXPECT_EQ(e.ClassName, "TA");
    EXPECT_EQ(e.ProcName, "Run");
    EXPECT_EQ(e.Line, 2);
}

// Random rows through the encoder, read back address by address.
TEST_F(HandMadeUnits, EncoderAndDecoderAgree) {
    std::mt19937 random(17);
    tracing::DebugUnit unit;
    unit.name = "/src/" + std::string(150, 'x') + "/deep.name/generated.cpp";  // longer than one name part
    unit.start = 0x100;
    unit.firstLine = 5;
    std::uint32_t offset = unit.start;
    std::int32_t line = unit.firstLine;
    std::string procedure;
    for (int i = 0; i < 400; ++i) {
        const int kind = static_cast<int>(random() % 10);
        std::uint32_t step = kind < 7 ? random() % 40 + 1 : random() % 5000 + 1;
        if (i % 60 == 59) step = 70000 + random() % 80000;  // beyond the longest record; still inside the program
        if (i == 0) step = 0;
        offset += step;
        line += kind == 9 ? static_cast<std::int32_t>(random() % 100000) - 50000
                          : static_cast<std::int32_t>(random() % 40) - 10;
        const bool starts = i == 0 || random() % 5 == 0;
        if (starts) procedure = "Class" + std::to_string(i % 7) + ".Proc" + std::to_string(i);
        unit.rows.push_back({offset, line, starts, procedure});
    }
    unit.size = offset + 64 - unit.start;
    ByteWriter data;
    const auto encoded = tracing::EncodeDebugData({unit}, "");
    info_->DataVersion = 6105;
    info_->DebugData = encoded;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < unit.rows.size(); ++i) {
        const auto& row = unit.rows[i];
        const std::uint32_t end = i + 1 < unit.rows.size() ? unit.rows[i + 1].offset : unit.start + unit.size;
        if (end == row.offset) continue;
        for (std::uint32_t probe : {row.offset, (row.offset + end) / 2, end - 1}) {
            // The gap between two of the program's segments belongs to no module.
            if (tracing::ModuleOfAddress(At(probe)) != base_) continue;
            const auto e = Look(probe);
            ASSERT_EQ(e.Line, row.line) << i << " at " << probe;
            ASSERT_EQ(e.ClassName + "." + e.ProcName, row.procedure) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000u);
    // The part before the first "." is 160 bytes: its last 127 are kept.
    EXPECT_EQ(Look(0x100).UnitName, std::string(122, 'x') + "/deep.name/generated.cpp");
}

TEST(ExportNames, Demangling) {
    struct Case {
        const char* name;
        bool changed;
        const char *unit, *cls, *proc;
        int level;
    };
    const Case cases[] = {
        {"@Unit@TClass@Method$qqrv", true, "Unit.cpp", "TClass", "Method", 3},
        {"@Unit@Proc$qqri", true, "Unit.cpp", "", "Proc", 3},
        {"@Unit@@Init$qqrv", true, "Unit.cpp", "", "_Init", 3},  // the second "@" of "@@" becomes "_"
        {"@Unit@TClass@Method", false, "", "", "", 0},  // no "$": nothing
        {"Func", true, "", "", "Func", 2},
        {"@$xp$Name", true, "", "", "_$xp$Name", 2},
        {"Unit.Proc@4", true, "Unit.cpp", "", "Proc", 3},
        {"A.B.C.D", false, "", "", "", 0},
        {"?Func@@YAXXZ", false, "", "", "", 0},
        {"_ZN5probe6Circle4AreaEv", true, "", "probe::Circle", "Area", 2},
        {"", false, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tracing::TTelvanStackEntry e;
        EXPECT_EQ(tracing::DemangleExportName(c.name, e), c.changed);
        EXPECT_EQ(e.UnitName, c.unit);
        EXPECT_EQ(e.ClassName, c.cls);
        EXPECT_EQ(e.ProcName, c.proc);
        EXPECT_EQ(e.Level, c.level);
    }
    EXPECT_EQ(tracing::StripParameters("int probe::SumSquares<int>(int const*, int)"), "probe::SumSquares<int>");
    EXPECT_EQ(tracing::StripParameters("probe::Shape::Scaled(int) const"), "probe::Shape::Scaled");
    EXPECT_EQ(tracing::StripParameters("f()::{lambda(int)#1}::operator()(int) const"), "f()::{lambda(int)#1}::operator()");
    EXPECT_EQ(tracing::SplitQualifiedName("probe::(anonymous namespace)::Helper"),
              (std::pair<std::string, std::string>{"probe::(anonymous namespace)", "Helper"}));
}

using probetest::CompareWithAddr2Line;
using probetest::LoadedProbe;

TEST(ProbeBlock, AgreesWithAddr2Line) {
    KV_REQUIRE_PROGRAM("addr2line");
    KV_REQUIRE_PROGRAM("nm");
    const std::string file = DEBUGINFO_PROBE_BLOCK;
    ASSERT_TRUE(tracing::HasLibraryDataResource(file));
    EXPECT_EQ(tracing::GetLibraryDataVersion(file), tracing::kLibraryVersion);
    LoadedProbe probe(file);
    ASSERT_NE(probe.Base(), nullptr);
    auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FileName, file);
    EXPECT_EQ(info->Kind, 3);
    ASSERT_TRUE(info->DebugData.has_value());
    // The module's exported password function unlocked its names.
    EXPECT_EQ(info->DebugUnlocked, 1);
    EXPECT_EQ(info->DebugPassword, "probe-pw");
    EXPECT_FALSE(info->AltDebugSource);
    CompareWithAddr2Line(file, probe, true);

    // A procedure's entry that starts with the frame prologue is its line offset 0.
    int entries = 0;
    for (const auto& s : probetest::CodeSymbols(file)) {
        const void* at = probe.Base() + s.address;
        tracing::TTelvanStackEntry e;
        if (!tracing::StartsWithFramePrologue(at) || !tracing::LookupLineTable(at, e)) continue;
        EXPECT_EQ(e.LineOffset, 0) << s.name;
        ++entries;
    }
    EXPECT_GE(entries, 3);

    // The symbol table: identifiers given to the tool, found by address.
    EXPECT_EQ(tracing::LookupDataSymbolOfModule(probe.Base(), 12), probe.Symbol("probe_c_entry"));
    EXPECT_NE(tracing::LookupDataSymbolOfModule(probe.Base(), 11), nullptr);
    EXPECT_EQ(tracing::LookupDataSymbolOfModule(probe.Base(), 13), nullptr);
}

// A line row at the very end of a function (at its sequence's end, covering no
// code) must not begin a unit: libdw lists it after that end, and the tool
// once let it start the unit's next sequence, a unit reaching over all the
// code between (another file's function here) and naming it line 286 of a
// header. Two assembler units: first.s ends probe_c_entry (the name the probe
// loader looks for) with such a row and has stray_later further on; middle.s's
// stray_middle lies between them.
TEST(ProbeBlock, RowAtTheEndOfASequenceStartsNoUnit) {
    KV_REQUIRE_PROGRAM("cc");
    KV_REQUIRE_PROGRAM("nm");
    KV_REQUIRE_PROGRAM("objcopy");
    kvtest::TempDir dir;
    // The second ".loc 2 286" makes the assembler write the first at the
    // current address: the end of probe_c_entry's section.
    const std::string first =
        "\t.file 1 \"first.c\"\n\t.file 2 \"header.h\"\n"
        "\t.section .text.hot,\"ax\",@progbits\n\t.globl probe_c_entry\n\t.type probe_c_entry,@function\n"
        "probe_c_entry:\n\t.loc 1 10\n\tnop\n\t.loc 1 11\n\tret\n\t.loc 2 286\n\t.loc 2 286\n"
        "\t.size probe_c_entry, .-probe_c_entry\n"
        "\t.text\n\t.globl stray_later\n\t.type stray_later,@function\n"
        "stray_later:\n\t.loc 1 20\n\tnop\n\t.loc 1 21\n\tret\n\t.size stray_later, .-stray_later\n";
    const std::string middle =
        "\t.file 1 \"middle.c\"\n"
        "\t.section .text.hot,\"ax\",@progbits\n\t.globl stray_middle\n\t.type stray_middle,@function\n"
        "stray_middle:\n\t.loc 1 40\n\tnop\n\t.skip 200, 0x90\n\t.loc 1 41\n\tret\n"
        "\t.size stray_middle, .-stray_middle\n";
    plat::WriteFileBytes(dir.File("first.s"), first.data(), first.size());
    plat::WriteFileBytes(dir.File("middle.s"), middle.data(), middle.size());
    const std::string library = dir.File("libstray.so");
    auto r = kvtest::RunProcess({"cc", "-shared", "-nostdlib", "-o", library, dir.File("first.s"), dir.File("middle.s")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::uint64_t> at;
    for (const auto& s : probetest::CodeSymbols(library)) at[s.name] = s.address;
    ASSERT_EQ(at.count("probe_c_entry") + at.count("stray_middle") + at.count("stray_later"), 3u);
    // The layout the case needs: stray_middle right after probe_c_entry, stray_later after both.
    ASSERT_EQ(at["stray_middle"], at["probe_c_entry"] + 2);
    ASSERT_GT(at["stray_later"], at["stray_middle"] + 200);

    r = kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, library});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    LoadedProbe probe(library);
    ASSERT_NE(probe.Base(), nullptr);
    auto* info = probetest::ModuleRecordOfAddress(probe.Base() + at["stray_middle"]);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->DebugData.has_value());

    // Every unit holding an address inside stray_middle: only middle.c's.
    const std::uint64_t inMiddle = at["stray_middle"] + 0x40 - tracing::kModuleCodeDistance;
    ByteReader in(info->DebugData->data(), info->DebugData->size());
    const std::uint32_t count = in.U32("count");
    std::vector<std::pair<std::uint32_t, std::int32_t>> holding;  // start, first line
    for (std::uint32_t u = 0; u < count; ++u) {
        for (std::uint8_t length = 0x80; length & 0x80;) {
            length = in.U8("name");
            in.Skip(length & 0x7F, "name");
        }
        const std::int32_t firstLine = in.I32("first line");
        const std::uint32_t start = in.U32("start");
        const std::uint32_t size = in.U32("size");
        in.Skip(in.U32("records size"), "records");
        if (inMiddle >= start && inMiddle - start < size) holding.emplace_back(start, firstLine);
    }
    EXPECT_EQ(holding, (std::vector<std::pair<std::uint32_t, std::int32_t>>{
                           {static_cast<std::uint32_t>(at["stray_middle"] - tracing::kModuleCodeDistance), 40}}));

    // The lookups, against the assembler's rows.
    const struct {
        const char* function;
        std::uint64_t offset;
        const char* unit;
        int line;
    } cases[] = {{"probe_c_entry", 1, "first.c", 11}, {"stray_middle", 0x40, "middle.c", 40},
                 {"stray_later", 0, "first.c", 20}, {"stray_later", 1, "first.c", 21}};
    for (const auto& c : cases) {
        tracing::TTelvanStackEntry e;
        ASSERT_TRUE(tracing::LookupLineTable(probe.Base() + at[c.function] + c.offset, e)) << c.function;
        EXPECT_TRUE(e.UnitName.ends_with(std::string("/") + c.unit)) << c.function << "+" << c.offset << ": " << e.UnitName;
        EXPECT_EQ(e.Line, c.line) << c.function << "+" << c.offset;
    }
}

TEST(ProbeBlock, AppendedAfterStrip) {
    KV_REQUIRE_PROGRAM("addr2line");
    KV_REQUIRE_PROGRAM("strip");
    kvtest::TempDir dir;
    const std::string copy = dir.File("libappended.so");
    auto r = kvtest::RunProcess({"cp", DEBUGINFO_PROBE_PLAIN, copy});
    ASSERT_EQ(r.exitCode, 0);
    // The tool reads the DWARF before strip; the block goes on afterwards.
    const std::string keep = dir.File("unstripped.so");
    ASSERT_EQ(kvtest::RunProcess({"cp", copy, keep}).exitCode, 0);
    ASSERT_EQ(kvtest::RunProcess({"strip", copy}).exitCode, 0);
    r = kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, "--append", keep});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Move the appended block onto the stripped file.
    auto unstripped = plat::ReadFileBytes(keep);
    auto stripped = plat::ReadFileBytes(copy);
    const std::size_t start = tracing::ContentSizeBeforeAppendedBlock(unstripped);
    stripped.insert(stripped.end(), unstripped.begin() + static_cast<std::ptrdiff_t>(start), unstripped.end());
    plat::WriteFileBytes(copy, stripped.data(), stripped.size());
    EXPECT_TRUE(tracing::HasAppendedLibraryData(copy));
    EXPECT_FALSE(tracing::HasLibraryDataResource(copy));
    LoadedProbe probe(copy);
    ASSERT_NE(probe.Base(), nullptr);
    auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DataVersion, tracing::kLibraryVersion);
    ASSERT_TRUE(info->DebugData.has_value());
    CompareWithAddr2Line(keep, probe, true);
    // The tool refuses a password for the appended form.
    EXPECT_NE(kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, "--append", "--password", "x", keep}).exitCode, 0);
}

}  // namespace

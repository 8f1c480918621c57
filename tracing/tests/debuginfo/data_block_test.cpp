// The library data block read by hand-made blocks: every header form and
// version, the appended form, the section in an ELF file, password tries and
// locked names (checked by the cipher's independent Python implementation),
// the symbol table, and damaged blocks of every version.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/files.h"
#include "probe_oracle.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/test_support/old_options_stream.h"
#include "tracing/debuginfo/block_writer.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/appended_block.h"
#include "tracing/util/codecs.h"

namespace {

using tracing::ByteWriter;

// Older options streams, field by field (tracing/test_support).
using OldStream = kvtest::OldOptionsStream;

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

std::uint16_t Normalized(std::uint16_t stored) { return stored >= 600 && stored <= 602 ? stored % 600 + 6000 : stored; }

// The options stream of a version: current layout from 6000 on, with a marker.
std::vector<std::uint8_t> OptionsStream(std::uint16_t version) {
    if (version < 6000) return OldStream(version).Build();
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation("/marker/log");
    ByteWriter w;
    options.SaveToStream(w);
    return w.Take();
}

// A section-form block laid out by hand from the format's table.
std::vector<std::uint8_t> SectionBlock(std::uint16_t stored, const std::vector<std::uint8_t>& debugData,
                                       const std::string& password = "", const std::vector<std::uint8_t>& table = {}) {
    const std::uint16_t v = Normalized(stored);
    ByteWriter w;
    w.U32(0x100FAB10);
    w.U16(stored);
    w.F64(45123.5);
    if (v >= 6000) {
        w.U8(1);
        w.U8(0);
    }
    const auto options = OptionsStream(v);
    ByteWriter debugBlock;
    debugBlock.U32(static_cast<std::uint32_t>(debugData.size()));
    debugBlock.Write(debugData.data(), debugData.size());
    if (v >= 500) {
        w.U32(static_cast<std::uint32_t>(table.size()));
        w.Write(table.data(), table.size());
        const auto packed = Compress(options);
        w.U32(static_cast<std::uint32_t>(packed.size()));
        w.Write(packed.data(), packed.size());
        tracing::SetCipherKeyFromText(password);
        const std::uint8_t magic[4] = {0x10, 0xAB, 0x0F, 0x10};
        const auto check = tracing::EncryptBuffer(magic, 4);
        w.Write(check.data(), 4);
        const auto debug = Compress(debugBlock.Bytes());
        w.Write(debug.data(), debug.size());
    } else {
        std::vector<std::uint8_t> both = options;
        both.insert(both.end(), debugBlock.Bytes().begin(), debugBlock.Bytes().end());
        if (v >= 450) both = Compress(both);
        w.Write(both.data(), both.size());
    }
    return w.Take();
}

// Debug data of one unit with one procedure, names as the version stores them.
std::vector<std::uint8_t> OneUnitDebugData(std::uint16_t v, const std::string& password) {
    ByteWriter w;
    if (v >= 405 && v < 500) {
        w.U32(3);
        w.Write("xyz", 3);
    }
    w.U32(1);
    auto name = [&](ByteWriter& out, const std::string& text) {
        if (v >= 500) {
            tracing::SetCipherKeyFromText(password);
            tracing::EncodeDebugName(out, text, true);
        } else {
            out.U8(static_cast<std::uint8_t>(text.size()));
            for (char c : text) out.U8(static_cast<std::uint8_t>(c ^ 0x3D));
        }
    };
    name(w, "Shapes");
    w.I32(20);
    w.U32(0x40);
    w.U32(0x20);
    ByteWriter records;
    records.U32(0xFFFFFFFF);  // procedure start without a step
    name(records, "TCircle.Area");
    w.U32(static_cast<std::uint32_t>(records.Bytes().size()));
    w.Write(records.Bytes().data(), records.Bytes().size());
    return w.Take();
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    plat::WriteFileBytes(path, bytes.data(), bytes.size());
}

class DataBlockTest : public ::testing::Test {
protected:
    void TearDown() override {
        tracing::SetPasswordRequestHandler(nullptr);
        tracing::SetDataVersionInForce(tracing::kLibraryVersion);
        probetest::ClearModuleRecords();
    }
};

TEST_F(DataBlockTest, SectionFormsOfEveryVersion) {
    struct Case {
        std::uint16_t stored, expected;
    };
    for (const Case c : {Case{601, 6001}, Case{600, 6000}, Case{602, 6002}, Case{6105, 6105}, Case{5000, 5000},
                         Case{500, 500}, Case{499, 499}, Case{450, 450}, Case{449, 449}, Case{421, 421}}) {
        SCOPED_TRACE(c.stored);
        const auto debug = OneUnitDebugData(c.expected, "");
        const auto block = SectionBlock(c.stored, debug);
        tracing::TTelvanModuleInfo info;
        tracing::LoadSectionBlock(block.data(), block.size(), info);
        EXPECT_EQ(info.DataVersion, c.expected);
        EXPECT_EQ(tracing::DataVersionInForce(), c.expected);
        EXPECT_EQ(info.DataBuildTime, 45123.5);
        ASSERT_TRUE(info.DebugData.has_value());
        EXPECT_EQ(*info.DebugData, debug);
        EXPECT_EQ(info.DebugUnlocked, 1);
        ASSERT_TRUE(info.Options);
        if (c.expected >= 6000) EXPECT_EQ(info.Options->LogLocation(), "/marker/log");
        else EXPECT_EQ(info.Options->LogLocation(), "/logs");
    }
}

TEST_F(DataBlockTest, NewerVersionAndEmptyDebugData) {
    const auto newer = SectionBlock(6106, OneUnitDebugData(6105, ""));
    tracing::TTelvanModuleInfo info;
    EXPECT_THROW(tracing::LoadSectionBlock(newer.data(), newer.size(), info), tracing::EOptionsStreamError);
    EXPECT_FALSE(info.DebugData.has_value());

    const auto empty = SectionBlock(6105, {});
    tracing::LoadSectionBlock(empty.data(), empty.size(), info);
    ASSERT_TRUE(info.DebugData.has_value());
    EXPECT_TRUE(info.DebugData->empty());

    // While the watchdog starts, no debug data and no password tries.
    tracing::SetReducedModuleInfo(true);
    tracing::TTelvanModuleInfo reduced;
    const auto full = SectionBlock(6105, OneUnitDebugData(6105, ""));
    tracing::LoadSectionBlock(full.data(), full.size(), reduced);
    tracing::SetReducedModuleInfo(false);
    EXPECT_FALSE(reduced.DebugData.has_value());
    EXPECT_EQ(reduced.Options->LogLocation(), "/marker/log");
}

// A copy of a real ELF file with the block added as a section by objcopy, and
// with a block appended instead.
TEST_F(DataBlockTest, SectionAndAppendedFormsInFiles) {
    KV_REQUIRE_PROGRAM("objcopy");
    kvtest::TempDir dir;
    const std::string elf = dir.File("module");
    const std::string blockFile = dir.File("block.bin");
    const auto debug = OneUnitDebugData(6001, "");
    const auto block = SectionBlock(601, debug);
    WriteBytes(blockFile, block);
    auto r = kvtest::RunProcess({"objcopy", "--add-section", std::string(".VnDATA=") + blockFile,
                                 "/bin/true", elf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(tracing::HasLibraryDataResource(elf));
    EXPECT_FALSE(tracing::HasAppendedLibraryData(elf));
    EXPECT_TRUE(tracing::HasLibraryData(elf));
    EXPECT_EQ(tracing::GetLibraryDataVersion(elf), 601);  // raw, not remapped
    EXPECT_FALSE(tracing::HasUsableLibraryData(elf));
    auto& info = probetest::AddModuleRecord(reinterpret_cast<const void*>(0x10000), elf, true);
    EXPECT_EQ(info.DataVersion, 6001);
    ASSERT_TRUE(info.DebugData.has_value());
    EXPECT_EQ(*info.DebugData, debug);
    EXPECT_FALSE(info.AltDebugSource);

    const std::string appended = dir.File("appended");
    std::vector<std::uint8_t> file = plat::ReadFileBytes("/bin/true");
    tracing::TTelvanModuleOptions options;
    options.SetLogLocation("/appended/log");
    const auto tail = tracing::BuildAppendedBlock(options, 44000.0, 6105, OneUnitDebugData(6105, ""));
    file.insert(file.end(), tail.begin(), tail.end());
    WriteBytes(appended, file);
    EXPECT_FALSE(tracing::HasLibraryDataResource(appended));
    EXPECT_TRUE(tracing::HasAppendedLibraryData(appended));
    EXPECT_EQ(tracing::GetLibraryDataVersion(appended), 6105);
    EXPECT_TRUE(tracing::HasUsableLibraryData(appended));
    auto& second = probetest::AddModuleRecord(reinterpret_cast<const void*>(0x20000), appended, true);
    EXPECT_EQ(second.DataVersion, 6105);
    EXPECT_EQ(second.DataBuildTime, 44000.0);
    EXPECT_EQ(second.Options->LogLocation(), "/appended/log");
    ASSERT_TRUE(second.DebugData.has_value());
    EXPECT_EQ(second.DebugUnlocked, 1);

    // An appended version is taken as stored: 601 stays 601.
    std::vector<std::uint8_t> old = plat::ReadFileBytes("/bin/true");
    const auto oldTail = tracing::BuildAppendedBlock(options, 1.0, 601, {});
    old.insert(old.end(), oldTail.begin(), oldTail.end());
    WriteBytes(appended, old);
    EXPECT_EQ(tracing::GetLibraryDataVersion(appended), 601);

    // The start of the section alone: the bytes of the whole section's start,
    // all of them when more are asked for than it holds; none without a section.
    const auto whole = tracing::LoadModuleResource(elf);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, block);
    for (std::size_t most : {std::size_t{0}, std::size_t{6}, block.size() - 1, block.size(), block.size() + 100}) {
        const auto start = tracing::LoadModuleResourceStart(elf, most);
        ASSERT_TRUE(start.has_value()) << most;
        EXPECT_EQ(*start, std::vector<std::uint8_t>(block.begin(), block.begin() + std::min(most, block.size())));
    }
    EXPECT_FALSE(tracing::LoadModuleResourceStart(appended, 4).has_value());
    {
        // A section header that claims bytes past the file's end: no section,
        // however few of its bytes are asked for.
        std::vector<std::uint8_t> bytes = plat::ReadFileBytes(elf);
        Elf64_Ehdr header;
        std::memcpy(&header, bytes.data(), sizeof header);
        bool patched = false;
        for (unsigned i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            const std::size_t at = header.e_shoff + i * sizeof section;
            std::memcpy(&section, bytes.data() + at, sizeof section);
            if (section.sh_size != block.size() || section.sh_type != SHT_PROGBITS) continue;
            section.sh_size = bytes.size() - section.sh_offset + 1;
            std::memcpy(bytes.data() + at, &section, sizeof section);
            patched = true;
        }
        ASSERT_TRUE(patched);
        const std::string past = dir.File("past");
        WriteBytes(past, bytes);
        EXPECT_FALSE(tracing::LoadModuleResource(past).has_value());
        EXPECT_FALSE(tracing::LoadModuleResourceStart(past, 4).has_value());
        EXPECT_FALSE(tracing::HasLibraryDataResource(past));
        EXPECT_EQ(tracing::GetLibraryDataVersion(past), 0);
    }

    // Neither form; a file that does not exist.
    EXPECT_FALSE(tracing::HasLibraryData(std::string("/bin/true")));
    EXPECT_EQ(tracing::GetLibraryDataVersion(std::string("/bin/true")), 0);
    EXPECT_FALSE(tracing::HasLibraryData(dir.File("missing")));
    auto& none = probetest::AddModuleRecord(reinterpret_cast<const void*>(0x30000), dir.File("missing"), true);
    EXPECT_EQ(none.DataVersion, tracing::kLibraryVersion);
    EXPECT_EQ(none.DataBuildTime, 0);
    EXPECT_FALSE(none.DebugData.has_value());
}

TEST_F(DataBlockTest, NewerSectionFallsBackToNoData) {
    KV_REQUIRE_PROGRAM("objcopy");
    kvtest::TempDir dir;
    WriteBytes(dir.File("block.bin"), SectionBlock(6106, OneUnitDebugData(6105, "")));
    auto r = kvtest::RunProcess({"objcopy", "--add-section", ".VnDATA=" + dir.File("block.bin"), "/bin/true",
                                 dir.File("module")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tracing::GetLibraryDataVersion(dir.File("module")), 6106);
    EXPECT_TRUE(tracing::HasUsableLibraryData(dir.File("module")));
    auto& info = probetest::AddModuleRecord(reinterpret_cast<const void*>(0x40000), dir.File("module"), true);
    EXPECT_EQ(info.DataVersion, tracing::kLibraryVersion);
    EXPECT_EQ(info.DataBuildTime, 0);
    EXPECT_FALSE(info.DebugData.has_value());
}

// Locked names: "?" + Base64 of the enciphered bytes, "?p" for units. The
// Base64 texts, decoded and deciphered by the Python implementation of the
// cipher under the right password, give the names back.
TEST_F(DataBlockTest, PasswordTriesAndLockedNames) {
    const auto block = SectionBlock(6105, OneUnitDebugData(6105, "pw"), "pw");
    tracing::TTelvanModuleInfo locked;
    tracing::LoadSectionBlock(block.data(), block.size(), locked);
    EXPECT_EQ(locked.DebugUnlocked, 0);
    EXPECT_EQ(locked.DebugPassword, "");
    tracing::ByteReader in(*locked.DebugData);
    in.U32("units");
    const std::string unit = tracing::ReadDebugName(in, 6105, locked, true);
    for (int i = 0; i < 4; ++i) in.U32("header");
    in.U32("record");
    const std::string procedure = tracing::ReadDebugName(in, 6105, locked, false);
    ASSERT_EQ(unit.rfind("?p", 0), 0u) << unit;
    ASSERT_EQ(procedure.rfind("?", 0), 0u) << procedure;
    EXPECT_NE(procedure.rfind("?p", 0), 0u) << "a procedure name gets no p";

    kvtest::TempDir dir;
    {
        std::ofstream file(dir.File("in.txt"));
        for (const std::string& b64 : {unit.substr(2), procedure.substr(1)}) {
            const std::string bytes = tracing::Base64DecodeText(b64);
            for (unsigned char c : bytes) file << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            file << "\n";
        }
    }
    const auto result = kvtest::RunOracle("tracing_codecs.py", {dir.File("in.txt")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::vector<std::string> plain;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string crc, md5, b64, hex;
        fields >> crc >> md5 >> b64 >> hex;
        std::string text;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        plain.push_back(text);
    }
    EXPECT_EQ(plain, (std::vector<std::string>{"Shapes", "TCircle.Area"}));

    // The second try asks the process's handlers; their password unlocks.
    int asked = 0;
    tracing::SetPasswordRequestHandler([&](const tracing::TTelvanModuleInfo& module) {
        ++asked;
        EXPECT_EQ(tracing::PasswordRequestModule(), &module);
        return std::string("pw");
    });
    tracing::TTelvanModuleInfo unlocked;
    tracing::LoadSectionBlock(block.data(), block.size(), unlocked);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(unlocked.DebugUnlocked, 1);
    EXPECT_EQ(unlocked.DebugPassword, "pw");
    tracing::ByteReader again(*unlocked.DebugData);
    again.U32("units");
    EXPECT_EQ(tracing::ReadDebugName(again, 6105, unlocked, true), "Shapes.cpp");

    // A wrong answer leaves the data locked; the library's own module is not
    // asked through the handlers.
    tracing::SetPasswordRequestHandler([](const tracing::TTelvanModuleInfo&) { return std::string("wrong"); });
    tracing::TTelvanModuleInfo wrong;
    tracing::LoadSectionBlock(block.data(), block.size(), wrong);
    EXPECT_EQ(wrong.DebugUnlocked, 0);
    asked = 0;
    tracing::SetPasswordRequestHandler([&](const tracing::TTelvanModuleInfo&) {
        ++asked;
        return std::string("pw");
    });
    tracing::TTelvanModuleInfo own;
    own.Handle = tracing::LibraryModuleHandle();
    tracing::LoadSectionBlock(block.data(), block.size(), own);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(own.DebugUnlocked, 0);
}

TEST_F(DataBlockTest, OldNamesAreXorScrambledAndJoined) {
    tracing::TTelvanModuleInfo info;
    // Version 501: the length byte has no continuation bit (a 0x85 length is 133 bytes).
    ByteWriter w;
    std::string longName(133, 'a');
    tracing::SetCipherKeyFromText("");
    const auto enciphered = tracing::EncryptBuffer(longName.data(), longName.size());
    w.U8(0x85);
    w.Write(enciphered.data(), enciphered.size());
    // Version 6105: two joined parts, the second locked form equal to the first.
    tracing::EncodeDebugName(w, "TForm.Button1Click", false);
    tracing::ByteReader in(w.Bytes());
    EXPECT_EQ(tracing::ReadDebugName(in, 501, info, false), longName);
    EXPECT_EQ(tracing::ReadDebugName(in, 6105, info, false), "TForm.Button1Click");

    // Long joins are cut at 255 characters; a chain of 200,000 parts does not recurse.
    ByteWriter chain;
    for (int i = 0; i < 200000; ++i) chain.U8(0x80);
    chain.U8(0);
    tracing::ByteReader chainIn(chain.Bytes());
    const std::string joined = tracing::ReadDebugName(chainIn, 6105, info, false);
    EXPECT_EQ(joined, std::string(255, '.'));
}

TEST_F(DataBlockTest, SymbolTable) {
    ByteWriter table;
    for (auto [id, offset] : {std::pair<int, std::uint32_t>{0, 0x10}, {11, 0x2345}, {18, 0x40}, {11, 0x999}}) {
        table.U8(static_cast<std::uint8_t>(id));
        table.U32(offset);
        table.U32(16);
    }
    const auto block = SectionBlock(6105, {}, "", table.Bytes());
    const auto* base = reinterpret_cast<const char*>(0x7f0000000000);
    EXPECT_EQ(tracing::LookupDataSymbolIn(block, base, 0), base + 0x1010);
    EXPECT_EQ(tracing::LookupDataSymbolIn(block, base, 11), base + 0x1000 + 0x2345);  // the first with the id
    EXPECT_EQ(tracing::LookupDataSymbolIn(block, base, 18), base + 0x1040);
    EXPECT_EQ(tracing::LookupDataSymbolIn(block, base, 12), nullptr);
    auto bad = block;
    bad[0] = 0;
    EXPECT_EQ(tracing::LookupDataSymbolIn(bad, base, 0), nullptr);
    // A table length beyond the block stops at the block's end.
    auto cut = std::vector<std::uint8_t>(block.begin(), block.begin() + 20 + 9 + 4);
    cut[16] = 0xFF;
    cut[17] = 0xFF;
    EXPECT_EQ(tracing::LookupDataSymbolIn(cut, base, 0), base + 0x1010);
    EXPECT_EQ(tracing::LookupDataSymbolIn(cut, base, 11), nullptr);
}

// The debug part of a block from version 500 on is one zlib stream holding D
// and D bytes: DebugData gets exactly the D bytes, bytes after them are
// dropped, and the stream is still checked to its end.
TEST_F(DataBlockTest, DebugPartStreamAsAWhole) {
    // A block whose debug part is the given compressed bytes.
    const auto withDebugPart = [](const std::vector<std::uint8_t>& part) {
        auto block = SectionBlock(6105, {});
        block.resize(block.size() - Compress({0, 0, 0, 0}).size());
        block.insert(block.end(), part.begin(), part.end());
        return block;
    };
    const auto sized = [](std::uint32_t d, const std::vector<std::uint8_t>& bytes) {
        ByteWriter w;
        w.U32(d);
        w.Write(bytes.data(), bytes.size());
        return w.Take();
    };
    // Several megabytes that do not repeat, so the inflater runs many rounds.
    std::vector<std::uint8_t> big(3u << 20);
    std::uint32_t x = 12345;
    for (auto& b : big) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const auto bigPart = Compress(sized(static_cast<std::uint32_t>(big.size()), big));
    auto cutTrailer = bigPart;
    cutTrailer.resize(cutTrailer.size() - 2);  // the D bytes are whole, the check value is not
    auto badTrailer = Compress(sized(3, {1, 2, 3, 4, 5}));
    badTrailer.back() ^= 0x55;  // a wrong Adler-32 after the bytes that are kept

    struct Case {
        const char* what;
        std::vector<std::uint8_t> part;
        bool loads;
        std::vector<std::uint8_t> kept;
    };
    const std::vector<Case> cases = {
        {"exactly D bytes", Compress(sized(3, {7, 8, 9})), true, {7, 8, 9}},
        {"bytes after D are dropped", Compress(sized(2, {7, 8, 9, 10})), true, {7, 8}},
        {"D = 0", Compress(sized(0, {})), true, {}},
        {"several megabytes", bigPart, true, big},
        {"D beyond the stream", Compress(sized(5, {1, 2, 3})), false, {}},
        {"an empty stream", Compress({}), false, {}},
        {"fewer than 4 bytes", Compress({1, 0}), false, {}},
        {"the stream cut inside its check value", cutTrailer, false, {}},
        {"a wrong check value after D", badTrailer, false, {}},
        {"no zlib stream", {1, 2, 3, 4, 5, 6}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto block = withDebugPart(c.part);
        tracing::TTelvanModuleInfo info;
        if (!c.loads) {
            EXPECT_THROW(tracing::LoadSectionBlock(block.data(), block.size(), info), tracing::EOptionsStreamError);
            EXPECT_FALSE(info.DebugData.has_value());
            continue;
        }
        tracing::LoadSectionBlock(block.data(), block.size(), info);
        ASSERT_TRUE(info.DebugData.has_value());
        EXPECT_TRUE(*info.DebugData == c.kept);
    }
    // A few bytes claiming D = 400 MiB (under the limit of a part) are refused
    // before a buffer of D bytes is taken: the process's peak memory stays put.
    const auto peakMiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss / 1024;  // kilobytes on Linux
    };
    const auto lying = withDebugPart(Compress(sized(400u << 20, {1, 2, 3})));
    const long before = peakMiB();
    tracing::TTelvanModuleInfo info;
    EXPECT_THROW(tracing::LoadSectionBlock(lying.data(), lying.size(), info), tracing::EOptionsStreamError);
    EXPECT_LT(peakMiB() - before, 100);
}

// Damaged blocks of every version end in the reader's error, never a crash.
TEST_F(DataBlockTest, DamagedBlocksAreClearErrors) {
    for (std::uint16_t stored : {449, 499, 500, 601, 6105}) {
        SCOPED_TRACE(stored);
        const auto block = SectionBlock(stored, OneUnitDebugData(Normalized(stored), ""));
        for (std::size_t keep = 0; keep < block.size(); keep += (keep < 64 ? 1 : 61)) {
            tracing::TTelvanModuleInfo info;
            EXPECT_THROW(tracing::LoadSectionBlock(block.data(), keep, info), tracing::EOptionsStreamError) << keep;
            EXPECT_FALSE(info.DebugData.has_value());
        }
    }
    // Sizes that claim more than the block holds.
    const auto block = SectionBlock(6105, OneUnitDebugData(6105, ""));
    for (std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        auto bad = block;
        bad[at + 3] = 0x7F;
        tracing::TTelvanModuleInfo info;
        EXPECT_THROW(tracing::LoadSectionBlock(bad.data(), bad.size(), info), tracing::EOptionsStreamError) << at;
    }
    // A debug size D beyond the inflated data.
    ByteWriter lying;
    lying.U32(1000);
    lying.Write("abc", 3);
    tracing::TTelvanModuleInfo info;
    const auto appended = [&] {
        ByteWriter w;
        w.U16(6105);
        w.F64(1);
        const auto options = OptionsStream(6105);
        w.Write(options.data(), options.size());
        w.Write(lying.Bytes().data(), lying.Bytes().size());
        return w.Take();
    }();
    EXPECT_THROW(tracing::LoadAppendedBlock(appended.data(), appended.size(), info), tracing::EOptionsStreamError);
    // A zlib bomb is refused at the cap; a stream of exactly the cap is not.
    constexpr std::size_t cap = 1 << 20;
    const auto bomb = Compress(std::vector<std::uint8_t>(cap + 1, 0));
    EXPECT_THROW(tracing::InflateMemoryBlock(bomb.data(), bomb.size(), cap), tracing::EDataBlockError);
    const auto full = Compress(std::vector<std::uint8_t>(cap, 7));
    EXPECT_EQ(tracing::InflateMemoryBlock(full.data(), full.size(), cap).size(), cap);
    // A stream cut short is damaged.
    EXPECT_THROW(tracing::InflateMemoryBlock(full.data(), full.size() / 2), tracing::EDataBlockError);
    EXPECT_EQ(tracing::InflateMemoryBlock(Compress({1, 2, 3}).data(), Compress({1, 2, 3}).size()),
              (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace

// The appended options-only data block: layout, reading back, the tool that
// appends it to a program, and damaged trailers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/options/appended_block.h"

namespace {

// Pins the byte layout that reader and writer share: a 2-byte version, an 8-byte build time, the
// options stream and a 4-byte debug data length. An 8-byte trailer follows, made of the length of
// all that and a fixed mark.
TEST(AppendedBlock, LayoutAndReadBack) {
    tracing::TTelvanModuleOptions options;
    options.SetDialogKind(tracing::dkNone);
    options.SetLogLocation("/tmp/probe.vnf");
    const auto block = tracing::BuildAppendedBlock(options, 45000.25);
    tracing::ByteWriter stream;
    options.SaveToStream(stream);
    const std::size_t inner = 2 + 8 + stream.Bytes().size() + 4;
    ASSERT_EQ(block.size(), inner + 8);
    EXPECT_EQ(block[0] | (block[1] << 8), tracing::kLibraryVersion);
    // Numbers are stored low byte first. The two upper length bytes are expected to be 0, so this
    // check holds only while the inner part stays below 65536 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(block.end() - 8, block.end()),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(inner), static_cast<std::uint8_t>(inner >> 8), 0, 0,
                                         0x10, 0xAB, 0x0F, 0x10}));
    EXPECT_EQ(std::vector<std::uint8_t>(block.end() - 12, block.end() - 8), (std::vector<std::uint8_t>{0, 0, 0, 0}));  // D = 0

    // Six arbitrary bytes play the program. The block has to be found from the end of the file,
    // and the content size must come out as 6 again.
    const std::uint8_t prefix[] = {'E', 'L', 'F', 1, 2, 3};
    std::vector<std::uint8_t> file(std::begin(prefix), std::end(prefix));
    file.resize(file.size() + block.size());
    std::copy(block.begin(), block.end(), file.begin() + 6);
    tracing::TTelvanModuleOptions read;
    const auto result = tracing::ReadAppendedBlock(file, read);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->version, tracing::kLibraryVersion);
    EXPECT_EQ(result->buildTime, 45000.25);
    EXPECT_TRUE(result->debugData.empty());
    EXPECT_EQ(read.DialogKind(), tracing::dkNone);
    EXPECT_EQ(read.LogLocation(), "/tmp/probe.vnf");
    EXPECT_EQ(tracing::ContentSizeBeforeAppendedBlock(file), 6u);

    tracing::TTelvanModuleOptions none;
    // A file too short for a trailer simply has no block; that is an empty result and not an
    // error.
    EXPECT_FALSE(tracing::ReadAppendedBlock({1, 2, 3}, none).has_value());
}

TEST(AppendedBlock, DamagedTrailersAreClearErrors) {
    tracing::TTelvanModuleOptions options;
    const auto block = tracing::BuildAppendedBlock(options, 1.0);
    // A length larger than the file.
    std::vector<std::uint8_t> bad = {0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0xAB, 0x0F, 0x10};
    // The mark is intact but the length claims 0x7FFFFFFF bytes in a file of 8, so it must be
    // checked before it is used to step back.
    EXPECT_THROW(tracing::ContentSizeBeforeAppendedBlock(bad), tracing::EOptionsStreamError);
    // A block cut inside its options stream, its trailer mended to fit.
    for (std::size_t keep : {std::size_t{3}, std::size_t{12}, std::size_t{300}, block.size() - 13}) {
        // The cuts fall at different depths: 3 ends inside the build time, 12 just after the
        // options begin. The last one, size - 13, removes the trailer (8), the debug length (4)
        // and one final byte of the options.
        std::vector<std::uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(keep));
        const auto size = static_cast<std::uint32_t>(cut.size());
        // Writes a length that fits the shortened block, low byte first: 300 becomes 0x2C, 1, 0,
        // 0. The trailer is then consistent, and the error has to come from reading the contents.
        for (int i = 0; i < 4; ++i) cut.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        cut.insert(cut.end(), {0x10, 0xAB, 0x0F, 0x10});
        tracing::TTelvanModuleOptions read;
        EXPECT_THROW(tracing::ReadAppendedBlock(cut, read), tracing::EOptionsStreamError) << keep;
    }
    // Debug data longer than what is left.
    std::vector<std::uint8_t> file = block;
    // The debug length sits 12 bytes before the end. Its low byte now promises 9 bytes where none
    // follow.
    file[file.size() - 12] = 9;
    tracing::TTelvanModuleOptions read;
    EXPECT_THROW(tracing::ReadAppendedBlock(file, read), tracing::EOptionsStreamError);
}

TEST(AppendedBlock, ToolConfiguresAProgramAndReplacesAnEarlierBlock) {
    kvtest::TempDir dir;
    const std::string program = dir.File("probe");
    const std::string original = "#!/bin/sh\necho probe\n";
    plat::WriteFileText(program, original);
    chmod(program.c_str(), 0755);
    tracing::TTelvanModuleOptions wanted;
    wanted.SetDialogKind(tracing::dkNone);
    wanted.SetKeepLogFile(true);
    wanted.SetLogLocation(dir.File("logs"));
    // The tool takes its options from a file, in the form SaveToFile writes.
    wanted.SaveToFile(dir.File("options.bin"));

    auto run = kvtest::RunProcess({TRACING_APPEND_OPTIONS_TOOL, program, dir.File("options.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = kvtest::RunProcess({TRACING_APPEND_OPTIONS_TOOL, program, dir.File("options.bin")});  // again: replaced
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto bytes = plat::ReadFileBytes(program);
    // After two runs the content still ends where the script ends, so the second run did not stack
    // its block on the first.
    EXPECT_EQ(tracing::ContentSizeBeforeAppendedBlock(bytes), original.size());
    tracing::TTelvanModuleOptions read;
    ASSERT_TRUE(tracing::ReadAppendedBlock(bytes, read).has_value());
    EXPECT_EQ(read.DialogKind(), tracing::dkNone);
    EXPECT_EQ(read.LogLocation(), dir.File("logs"));
    struct stat st{};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    // Rewriting the program must keep its permission bits, or it could no longer be executed.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The program still runs: the loader (here the shell) ignores the trailing bytes it never reaches.
    EXPECT_EQ(kvtest::RunProcess({program}).out.substr(0, 6), "probe\n");

    // With a program that does not exist and no options file, the tool must exit with 1 and say
    // something on its error output.
    const auto missing = kvtest::RunProcess({TRACING_APPEND_OPTIONS_TOOL, dir.File("none")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.empty());
}

}  // namespace

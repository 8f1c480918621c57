// Zip archives checked by programs nobody here wrote (unzip, zipinfo, 7z,
// Python's zipfile) and inflating checked against Python's zlib.
#include "reporting/zip/zip_writer.h"

#include "tools/testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

#include <fstream>
#include <random>

namespace reporting {
namespace {

// Binary mode keeps CR LF pairs and NUL bytes as they are. The temporary stream closes at the end
// of the statement, so the file is complete before the next step reads it.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// The fixed seed gives the same text in every run. The letters a to w compress somewhat but have
// no long repeats.
std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random() % 23 + 'a');
    return data;
}

// The entries stay in the order they were added, which the listing is compared against.
struct Archive {
    std::string path;
    std::vector<std::pair<std::string, std::string>> entries;  // name, content
};

// Builds the archive both writer tests examine. The file name depends on the password, so a plain
// and an encrypted archive can share one directory. The checks are EXPECTs, so it returns even
// after a failure.
Archive MakeArchive(const kvtest::TempDir& dir, const std::string& password) {
    Archive a;
    a.path = dir.File(password.empty() ? "plain.zip" : "secret.zip");
    // The cases are text with CR LF, an empty file and a large one with a folder in its name.
    a.entries = {{"BugReport.txt", "TelvanLog 7.0\r\n\r\nreport text\r\n"},
                 {"empty.txt", ""},
                 {"logs/span.vnf", Noise(300000, 7)}};
    // An old file of that path is replaced, not appended to.
    WriteFile(a.path, "not an archive");
    TZipWriter zip(a.path, password);
    EXPECT_TRUE(zip.IsOpen());
    int i = 0;
    for (const auto& [name, content] : a.entries) {
        // The source is called src0, src1 and so on, which shows that the archive takes the given
        // name and not the path on disk.
        const std::string file = dir.File("src" + std::to_string(i++));
        WriteFile(file, content);
        // A known modification time: 2024-01-31 12:34:56 local time.
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
        tm.tm_year = 124;
        tm.tm_mon = 0;
        tm.tm_mday = 31;
        tm.tm_hour = 12;
        tm.tm_min = 34;
        tm.tm_sec = 56;
        // -1 lets mktime find out itself whether daylight saving applies.
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        utimbuf times{t, t};
        // This has to follow the write, which would set the time to now. Zip's classic time field
        // counts in steps of two seconds, and the even 56 survives that.
        utime(file.c_str(), &times);
        EXPECT_TRUE(zip.AddFile(file, name));
    }
    // A missing file is refused, yet the archive must still close properly with the entries it
    // has.
    EXPECT_FALSE(zip.AddFile(dir.File("missing"), "missing.txt"));
    EXPECT_TRUE(zip.Close());
    return a;
}

TEST(ZipWriter, PythonZipfileReadsNamesOrderMethodCrcAndBytes) {
    KV_REQUIRE_PYTHON_MODULE("zipfile");
    kvtest::TempDir dir;
    for (const std::string password : {"", "s3cret"}) {
        const Archive a = MakeArchive(dir, password);
        std::vector<std::string> args = {a.path};
        if (!password.empty()) args.push_back(password);
        const kvtest::ProcessResult r = kvtest::RunOracle("zip_check.py", args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string expected;
        for (const auto& [name, content] : a.entries) {
            char line[256];
            const unsigned crc = static_cast<unsigned>(
                ::crc32(0, reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned>(content.size())));
            // One line per entry: name, method 8 (deflate), 1 if encrypted, checksum, size, time
            // and the checksum again. The checksum is worked out here from the original content,
            // so it does not depend on the writer.
            std::snprintf(line, sizeof line, "%s 8 %d %08X %zu 2024-01-31 12:34:56 %08X\n", name.c_str(),
                          password.empty() ? 0 : 1, crc, content.size(), crc);
            expected += line;
        }
        EXPECT_EQ(r.out, expected) << password;
    }
}

TEST(ZipWriter, UnzipAnd7zAcceptTheArchiveAndItsPasswordOnly) {
    KV_REQUIRE_PROGRAM("unzip");
    KV_REQUIRE_PROGRAM("7z");
    KV_REQUIRE_PROGRAM("zipinfo");
    kvtest::TempDir dir;
    const Archive plain = MakeArchive(dir, "");
    const Archive secret = MakeArchive(dir, "s3cret");
    EXPECT_EQ(kvtest::RunProcess({"unzip", "-t", plain.path}).exitCode, 0);
    EXPECT_EQ(kvtest::RunProcess({"7z", "t", plain.path}).exitCode, 0);
    EXPECT_EQ(kvtest::RunProcess({"unzip", "-t", "-P", "s3cret", secret.path}).exitCode, 0);
    EXPECT_EQ(kvtest::RunProcess({"7z", "t", "-ps3cret", secret.path}).exitCode, 0);
    // A wrong password must end in a failure, otherwise the successes above would prove nothing
    // about the encryption.
    EXPECT_NE(kvtest::RunProcess({"unzip", "-t", "-P", "wrong", secret.path}).exitCode, 0);
    EXPECT_NE(kvtest::RunProcess({"7z", "t", "-pwrong", secret.path}).exitCode, 0);

    const std::string plainInfo = kvtest::RunProcess({"zipinfo", "-v", plain.path}).out;
    const std::string secretInfo = kvtest::RunProcess({"zipinfo", "-v", secret.path}).out;
    // These texts must match zipinfo's verbose layout including the run of blanks, so a changed
    // column width fails the test too.
    EXPECT_NE(plainInfo.find("compression method:                             deflated"), std::string::npos);
    for (const std::string* info : {&plainInfo, &secretInfo}) {
        EXPECT_NE(info->find("compression method:                             deflated"), std::string::npos);
        EXPECT_NE(info->find("compression sub-type (deflation):               maximum"), std::string::npos);
    }
    EXPECT_NE(plainInfo.find("file security status:                           not encrypted"), std::string::npos);
    // Only blanks stand between the colon and "encrypted", so "not encrypted" cannot match.
    EXPECT_NE(secretInfo.find("file security status:                           encrypted"), std::string::npos);
    EXPECT_NE(plainInfo.find("2024 Jan 31 12:34:56"), std::string::npos);
}

TEST(ZipWriter, InflatesPythonsZlibOutputAndRejectsDamage) {
    KV_REQUIRE_PYTHON_MODULE("zlib");
    kvtest::TempDir dir;
    // 205,000 bytes in all. The inflater is given only the compressed block, so it has to cope
    // with a result far larger than its input.
    const std::string data = Noise(5000, 3) + std::string(200000, 'x');  // includes a long run: 1000:1 and more
    WriteFile(dir.File("in"), data);
    const kvtest::ProcessResult r = kvtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys, zlib; open(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read(), 9))",
         dir.File("in"), dir.File("z")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(dir.File("z"), std::ios::binary);
    std::string compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> out = InflateMemoryBlock(compressed.data(), compressed.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), data);

    std::string damaged = compressed;
    // Flipping all bits of byte 20 hits the compressed data, well behind zlib's two header bytes.
    damaged[20] = static_cast<char>(damaged[20] ^ 0xFF);
    try {
        InflateMemoryBlock(damaged.data(), damaged.size());
        // Reached only if the damaged block inflated without an exception.
        ADD_FAILURE() << "no error";
    } catch (const EZLibError& e) {
        EXPECT_STREQ(e.what(), "data error");
    }
    // A cut stream is an error too, never a short result.
    EXPECT_THROW(InflateMemoryBlock(compressed.data(), compressed.size() / 2), EZLibError);
    // 1 is zlib's Z_STREAM_END, which is not an error and is passed back unchanged.
    EXPECT_EQ(CheckZlibResult(1), 1);
}

}  // namespace
}  // namespace reporting

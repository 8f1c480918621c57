// The compound-file container: our writer against independent readers
// (python3-olefile strict, libgsf's gsf), their writers (gsf createole,
// python3-xlwt) against our reader, the sector layout rules, and damaged or
// hostile images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/container/cfile.h"
#include "workbook/container/cfile_format.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

// Streams by path ("Sub/Inner"), storages as paths with an empty marker entry.
struct Content {
    std::map<std::string, Bytes> streams;
    std::vector<std::string> storages;
    bool operator==(const Content&) const = default;
};

void Collect(const TCFileStorage& s, const std::string& prefix, Content& out) {
    for (const auto& item : s.Items()) {
        std::string path = prefix + item->Name();
        if (auto* st = dynamic_cast<const TCFileStorage*>(item.get())) {
            out.storages.push_back(path);
            Collect(*st, path + "/", out);
        } else {
            auto* stream = dynamic_cast<TCFileStream*>(item.get());
            out.streams[path] = stream->Content();
        }
    }
}

Content ContentOf(const TCFile& f) {
    Content c;
    Collect(f.Root(), "", c);
    std::sort(c.storages.begin(), c.storages.end());
    return c;
}

void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::uint32_t Get32(const Bytes& b, std::size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
void Put32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offset of directory entry i in a version-3 image whose directory sectors are consecutive (as our writer lays them).
std::size_t DirEntryOffset(const Bytes& image, std::size_t i) {
    return (Get32(image, 48) + i / 4 + 1) * 512 + (i % 4) * 128;
}

std::string HexDecode(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// What python3-olefile (strictest mode) reads from a file; fails the test on any defect it reports.
Content OlefileContent(const std::string& path, const kvtest::TempDir& dir) {
    auto r = kvtest::RunOracle("cfile_olefile.py", {"dump", path, dir.Path()});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("tree ok"), std::string::npos) << r.out;
    Content c;
    std::istringstream lines(r.out);
    std::string kind;
    while (lines >> kind) {
        if (kind == "S") {
            std::string hex;
            lines >> hex;
            c.storages.push_back(HexDecode(hex));
        } else if (kind == "T") {
            std::size_t size;
            std::string file, hex;
            lines >> size >> file >> hex;
            c.streams[HexDecode(hex)] = plat::ReadFileBytes(dir.File(file));
        } else {
            std::string rest;
            std::getline(lines, rest);
        }
    }
    std::sort(c.storages.begin(), c.storages.end());
    return c;
}

// The document used for the oracle round trips: every placement rule and names the format must keep.
struct Sample {
    std::map<std::string, Bytes> data;
    cfb::WriteEntry root;
    Content expected;
};

Sample MakeSample() {
    Sample s;
    const std::pair<std::string, std::size_t> top[] = {
        {"Workbook", 4097}, {"Mini4095", 4095}, {"Exact4096", 4096}, {"Empty", 0},      {"One", 1},
        {"\x01" "CompObj", 73}, {"\x05SummaryInformation", 172},   {"Большой", 70000}, {"Mini64", 64},
    };
    std::uint32_t seed = 1;
    s.root.isStorage = true;
    for (auto& [name, size] : top) {
        s.data[name] = Pattern(size, seed++);
        s.expected.streams[name] = s.data[name];
    }
    for (auto& [name, size] : top) {
        cfb::WriteEntry e;
        e.name = plat::Utf8ToUtf16(name);
        e.data = s.data[name];
        s.root.children.push_back(e);
    }
    cfb::WriteEntry sub;
    sub.name = u"Sub";
    sub.isStorage = true;
    s.data["Sub/Inner"] = Pattern(300, 77);
    s.data["Sub/Deep/Big"] = Pattern(9000, 78);
    cfb::WriteEntry inner{u"Inner", false, s.data["Sub/Inner"], {}};
    cfb::WriteEntry deep{u"Deep", true, {}, {cfb::WriteEntry{u"Big", false, s.data["Sub/Deep/Big"], {}}}};
    sub.children = {inner, deep};
    s.root.children.push_back(sub);
    s.expected.streams["Sub/Inner"] = s.data["Sub/Inner"];
    s.expected.streams["Sub/Deep/Big"] = s.data["Sub/Deep/Big"];
    s.expected.storages = {"Sub", "Sub/Deep"};
    return s;
}

// ---- layout rules, by hand calculation ----

// A document with one stream of the given size: the mini-stream size recorded in the root entry tells
// where the stream went (streams below 4096 bytes go to the mini stream, in 64-byte sectors).
TEST(CFileLayout, StreamsBelowTheCutoffGoToTheMiniStream) {
    struct Case {
        std::size_t size;
        std::uint32_t miniStreamSize;
        std::size_t fileSize;
    };
    // fileSize: header + data sectors + mini stream + mini FAT + directory + FAT, 512 bytes each.
    const Case cases[] = {
        {1, 64, 512 * 5},
        {4095, 4096, 512 * 12},   // 8 sectors of mini stream, 1 mini FAT, 1 directory, 1 FAT
        {4096, 0, 512 * 11},      // 8 data sectors, 1 directory, 1 FAT
        {4097, 0, 512 * 12},      // 9 data sectors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TCFile doc("", cfmCreateInMemory);
        Bytes data = Pattern(c.size, 3);
        doc.Root().AddStream("Workbook").Write(data.data(), static_cast<std::int32_t>(data.size()));
        doc.Commit();
        const Bytes& image = doc.LockBytes();
        EXPECT_EQ(image.size(), c.fileSize);
        EXPECT_EQ(Get32(image, DirEntryOffset(image, 0) + 120), c.miniStreamSize);
        EXPECT_EQ(Get32(image, DirEntryOffset(image, 1) + 120), c.size);
        TCFile back{std::span<const std::uint8_t>(image)};
        auto* s = dynamic_cast<TCFileStream*>(back.Root().FindItem("Workbook"));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Content(), data);
    }
}

// 8 MiB in 512-byte sectors: 16384 data sectors + 1 directory sector need 130 FAT sectors
// (130 * 128 = 16640 >= 16384 + 1 + 130 + 1), 21 of them beyond the header's 109, so one DIFAT sector.
TEST(CFileLayout, LargeFileGetsADifatSector) {
    Bytes big = Pattern(8 << 20, 9);
    cfb::WriteEntry root{u"", true, {}, {cfb::WriteEntry{u"Workbook", false, big, {}}}};
    Bytes image = cfb::Serialize(root, 3);
    EXPECT_EQ(Get32(image, 44), 130u);  // FAT sectors
    EXPECT_EQ(Get32(image, 72), 1u);    // DIFAT sectors
    EXPECT_EQ(image.size(), 512u * (1 + 16384 + 1 + 130 + 1));
    cfb::MemoryImage source(image);
    cfb::Entry back = cfb::Parse(source);
    ASSERT_EQ(back.children.size(), 1u);
    EXPECT_TRUE(back.children[0].Content(source) == big);
}

// ---- our writer, independent readers ----

class CFileOracle : public ::testing::Test {
protected:
    kvtest::TempDir dir;
};

TEST_F(CFileOracle, OlefileAndGsfReadWhatWeWrite) {
    KV_REQUIRE_PYTHON_MODULE("olefile");
    KV_REQUIRE_PROGRAM("gsf");
    Sample s = MakeSample();
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        std::string path = dir.File("ours" + std::to_string(version) + ".ole");
        WriteFile(path, cfb::Serialize(s.root, version));
        kvtest::TempDir out;
        EXPECT_EQ(OlefileContent(path, out), s.expected);

        // gsf: the listing names every stream with its size, and cat gives the bytes; any warning is a defect.
        auto list = kvtest::RunProcess({"gsf", "list", path});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_EQ(list.err, "");
        for (const std::string& name : {std::string("Workbook"), std::string("Sub/Deep/Big"), std::string("Mini4095")}) {
            EXPECT_NE(list.out.find(std::to_string(s.data[name].size()) + " " + name), std::string::npos)
                << name << "\n" << list.out;
            auto cat = kvtest::RunProcess({"gsf", "cat", path, name});
            EXPECT_EQ(cat.exitCode, 0);
            EXPECT_EQ(cat.err, "");
            EXPECT_TRUE(Bytes(cat.out.begin(), cat.out.end()) == s.data[name]) << name;
        }
    }
}

TEST_F(CFileOracle, DocumentSavedThroughTheFileObjectIsReadByOlefile) {
    KV_REQUIRE_PYTHON_MODULE("olefile");
    std::string path = dir.File("book.xls");
    Bytes wb = Pattern(20000, 5), small = Pattern(200, 6);
    {
        TCFile doc(path, cfmCreate);
        TCFileStream& s = doc.Root().AddStream("Workbook");
        ASSERT_TRUE(s.WriteBlock(wb.data(), static_cast<std::int32_t>(wb.size())));
        doc.Root().AddStream("\x05SummaryInformation").Write(small.data(), 200);
        doc.Commit();
    }
    kvtest::TempDir out;
    Content c = OlefileContent(path, out);
    EXPECT_EQ(c.streams.size(), 2u);
    EXPECT_TRUE(c.streams["Workbook"] == wb);
    EXPECT_TRUE(c.streams["\x05SummaryInformation"] == small);
}

// ---- their writers, our reader ----

TEST_F(CFileOracle, WeReadWhatGsfWrites) {
    KV_REQUIRE_PROGRAM("gsf");
    plat::ForceDirectories(dir.File("src/sub"));
    std::map<std::string, Bytes> files = {
        {"a4095", Pattern(4095, 1)}, {"b4096", Pattern(4096, 2)}, {"c4097", Pattern(4097, 3)},
        {"empty", {}},               {"sub/x", Pattern(100, 4)},  {"sub/y", Pattern(300000, 5)},
    };
    for (auto& [name, data] : files) WriteFile(dir.File("src/" + name), data);
    auto r = kvtest::RunProcess({"sh", "-c", "cd \"$0\" && gsf createole ../made.ole a4095 b4096 c4097 empty sub",
                                 dir.File("src")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TCFile doc(dir.File("made.ole"), cfmOpenRead);
    Content c = ContentOf(doc);
    EXPECT_EQ(c.storages, std::vector<std::string>{"sub"});
    EXPECT_EQ(c.streams, files);
}

TEST_F(CFileOracle, WeReadWhatXlwtWritesStreamForStream) {
    KV_REQUIRE_PYTHON_MODULE("xlwt");
    KV_REQUIRE_PYTHON_MODULE("olefile");
    std::string path = dir.File("xlwt.xls");
    auto r = kvtest::RunOracle("cfile_xlwt_make.py", {path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    kvtest::TempDir out;
    Content expected = OlefileContent(path, out);
    TCFile doc(path, cfmOpenRead);
    EXPECT_EQ(ContentOf(doc), expected);
    EXPECT_GE(expected.streams["Workbook"].size(), 4096u);
    EXPECT_NE(doc.Root().FindItem("workbook"), nullptr);
}

TEST_F(CFileOracle, OlefileReadsOurDifatFile) {
    KV_REQUIRE_PYTHON_MODULE("olefile");
    Bytes big = Pattern(8 << 20, 10), small = Pattern(10, 11);
    cfb::WriteEntry root{u"", true, {},
                         {cfb::WriteEntry{u"Workbook", false, big, {}}, cfb::WriteEntry{u"S", false, small, {}}}};
    std::string path = dir.File("difat.ole");
    WriteFile(path, cfb::Serialize(root, 3));
    kvtest::TempDir out;
    Content c = OlefileContent(path, out);
    EXPECT_TRUE(c.streams["Workbook"] == big);
    EXPECT_TRUE(c.streams["S"] == small);
}

// ---- the file object ----

TEST(CFile, OpeningAMissingOrForeignFileRaisesCode3) {
    kvtest::TempDir dir;
    WriteFile(dir.File("plain.txt"), Bytes(2000, 'x'));
    for (const std::string& path : {dir.File("missing.xls"), dir.File("plain.txt"), dir.Path()}) {
        SCOPED_TRACE(path);
        try {
            TCFile doc(path, cfmOpenRead);
            FAIL() << "opened";
        } catch (const ECFileError& e) {
            EXPECT_EQ(e.Code(), 3);
            EXPECT_STREQ(e.what(), "Can not open a file (probably it is already opened or does not exist)");
        }
    }
}

// A named pipe has no writer here: opening it must not wait for one.
TEST(CFile, OpeningANamedPipeRaisesCode3AtOnce) {
    kvtest::TempDir dir;
    std::string path = dir.File("pipe.xls");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    try {
        TCFile doc(path, cfmOpenRead);
        FAIL() << "opened";
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Code(), 3);
    }
}

TEST(CFile, CreatingInAMissingFolderRaisesCode0) {
    kvtest::TempDir dir;
    try {
        TCFile doc(dir.File("no/such/folder/book.xls"), cfmCreate);
        FAIL() << "created";
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Code(), 0);
        EXPECT_STREQ(e.what(), "Can not create a file");
    }
}

TEST(CFile, SavingReplacesTheTargetOnlyOnCommit) {
    kvtest::TempDir dir;
    std::string path = dir.File("book.xls");
    WriteFile(path, Bytes{'o', 'l', 'd'});
    {
        TCFile doc(path, cfmCreate);
        doc.Root().AddStream("Workbook").WriteDWord(1);
        // destroyed without Commit, as after a failed save
    }
    EXPECT_EQ(plat::ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(plat::ReadFileBytes(path).size(), 3u);
    {
        TCFile doc(path, cfmCreate);
        doc.Root().AddStream("Workbook").WriteDWord(0x04030201);
        doc.Commit();
    }
    TCFile back(path, cfmOpenRead);
    auto* s = dynamic_cast<TCFileStream*>(back.Root().FindItem("WORKBOOK"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Content(), (Bytes{1, 2, 3, 4}));
    // Only the target is left in the folder: no temporary file.
    auto r = kvtest::RunProcess({"ls", "-A", dir.Path()});
    EXPECT_EQ(r.out, "book.xls\n");
}

TEST(CFile, AddStreamRefusesNamesTheFormatCannotHold) {
    TCFile doc("", cfmCreateInMemory);
    doc.Root().AddStream("Workbook");
    for (const std::string& name : {std::string(""), std::string(32, 'a'), std::string("a/b"), std::string("a!"),
                                    std::string("WORKBOOK")}) {
        SCOPED_TRACE(name);
        try {
            doc.Root().AddStream(name);
            FAIL() << "added";
        } catch (const ECFileError& e) {
            EXPECT_EQ(e.Code(), 1);
            EXPECT_STREQ(e.what(), "Can not create a stream");
        }
    }
    EXPECT_NO_THROW(doc.Root().AddStream(std::string(31, 'a')));
    // A document opened for reading takes no new streams.
    doc.Commit();
    TCFile back{std::span<const std::uint8_t>(doc.LockBytes())};
    EXPECT_EQ(back.Root().Items().size(), 2u);
    EXPECT_THROW(back.Root().AddStream("New"), ECFileError);
}

TEST(CFile, AStreamAddedWithItsContentHoldsItFromTheStart) {
    TCFile doc("", cfmCreateInMemory);
    Bytes big(70000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + 3);
    TCFileStream& s = doc.Root().AddStream("Big", big);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.GetSize(), 70000);
    std::uint16_t first = 0;
    ASSERT_TRUE(s.ReadWord(&first));
    EXPECT_EQ(first, 3 | (10 << 8));
    doc.Root().AddStream("Small", Bytes{9, 8, 7});
    // The name rules hold as for an empty stream.
    EXPECT_THROW(doc.Root().AddStream("BIG", Bytes{1}), ECFileError);
    EXPECT_THROW(doc.Root().AddStream("a/b", Bytes{1}), ECFileError);
    doc.Commit();
    TCFile back{std::span<const std::uint8_t>(doc.LockBytes())};
    ASSERT_EQ(back.Root().Items().size(), 2u);
    auto* b = dynamic_cast<TCFileStream*>(back.Root().FindItem("Big"));
    auto* m = dynamic_cast<TCFileStream*>(back.Root().FindItem("Small"));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(b->Content(), big);
    EXPECT_EQ(m->Content(), (Bytes{9, 8, 7}));
}

TEST(CFile, FindItemIgnoresLetterCase) {
    TCFile doc("", cfmCreateInMemory);
    doc.Root().AddStream("Workbook");
    doc.Root().AddStream("Книга");
    for (const char* name : {"Workbook", "WORKBOOK", "workbook", "книга", "КНИГА"})
        EXPECT_NE(doc.Root().FindItem(name), nullptr) << name;
    EXPECT_EQ(doc.Root().FindItem("Workbook2"), nullptr);
}

TEST(CFile, StreamPositionsAndBlockReads) {
    TCFile doc("", cfmCreateInMemory);
    TCFileStream& s = doc.Root().AddStream("S");
    EXPECT_TRUE(s.WriteByte(0x11));
    EXPECT_TRUE(s.WriteWord(0x3322));
    EXPECT_TRUE(s.WriteDWord(0x77665544));
    EXPECT_EQ(s.GetSize(), 7);
    EXPECT_EQ(s.GetPosition(), 7);
    EXPECT_EQ(s.SetPosition(0), 0);
    std::uint16_t w = 0;
    EXPECT_TRUE(s.ReadWord(&w));
    EXPECT_EQ(w, 0x2211);
    EXPECT_FALSE(s.ReadWord(nullptr));
    EXPECT_EQ(s.Seek(-1, 2), 6);
    std::uint8_t buf[4] = {};
    EXPECT_TRUE(s.ReadBlock(buf, 4));  // one byte before the end: a short read counts
    EXPECT_EQ(buf[0], 0x77);
    EXPECT_FALSE(s.ReadBlock(buf, 4));  // at the end
    EXPECT_FALSE(s.ReadBlock(nullptr, 4));
    EXPECT_FALSE(s.WriteBlock(nullptr, 4));
    try {
        s.SetPosition(-1);
        FAIL();
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Code(), 6);
        EXPECT_STREQ(e.what(), "Can not set stream position");
    }
    EXPECT_EQ(s.GetPosition(), 7);
    // Writing past the end leaves a zero gap.
    s.SetPosition(10);
    EXPECT_TRUE(s.WriteByte(0xAA));
    EXPECT_EQ(s.GetSize(), 11);
    EXPECT_EQ(s.Content()[8], 0);
}

TEST(CFile, OpensFromAStreamAndSkipsOtherElementTypes) {
    Sample s = MakeSample();
    Bytes image = cfb::Serialize(s.root, 3);
    {
        std::istringstream in(std::string(image.begin(), image.end()));
        in.seekg(100);  // the copy starts at the beginning whatever the position
        TCFile doc(in);
        EXPECT_EQ(ContentOf(doc), s.expected);
        EXPECT_EQ(doc.LockBytes(), image);
    }
    // Turn the stream "One" into a property-storage element (type 4): it is left out, the rest stays.
    for (std::size_t i = 1; i < 16; ++i) {
        std::size_t off = DirEntryOffset(image, i);
        if (image[off] == 'O' && image[off + 2] == 'n' && image[off + 64] == 8) image[off + 66] = 4;
    }
    TCFile doc{std::span<const std::uint8_t>(image)};
    Content expected = s.expected;
    expected.streams.erase("One");
    EXPECT_EQ(ContentOf(doc), expected);
}

// A stream of an opened file is read from the file as asked: in small pieces (the record layer's
// 1 KiB blocks), in large ones, after seeks; a file cut short while open gives short reads, no crash.
TEST(CFile, StreamOfAnOpenedFileReadsInPieces) {
    kvtest::TempDir dir;
    std::string path = dir.File("big.ole");
    Bytes data = Pattern(300000, 21);
    cfb::WriteEntry root{u"", true, {}, {cfb::WriteEntry{u"Workbook", false, data, {}}}};
    Bytes image = cfb::Serialize(root, 3);
    WriteFile(path, image);
    TCFile doc(path, cfmOpenRead);
    auto* s = dynamic_cast<TCFileStream*>(doc.Root().FindItem("Workbook"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSize(), 300000);
    EXPECT_EQ(s->Write(data.data(), 10), 0);  // read-only
    Bytes got(data.size());
    for (std::int32_t pos = 0, piece = 1; pos < 300000; pos += piece, piece = piece * 3 % 70001 + 1) {
        std::int32_t n = std::min<std::int32_t>(piece, 300000 - pos);
        ASSERT_EQ(s->Read(got.data() + pos, n), n) << pos;
    }
    EXPECT_TRUE(got == data);
    s->SetPosition(123456);
    std::uint8_t b[3];
    EXPECT_EQ(s->Read(b, 3), 3);
    EXPECT_EQ(b[0], data[123456]);
    EXPECT_EQ(b[2], data[123458]);
    // The file loses its second half while the document is open.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(image.size() / 2)), 0);
    s->SetPosition(200000);
    Bytes rest(100000);
    EXPECT_LT(s->Read(rest.data(), 100000), 100000);
    // Copied whole, it holds what the file still has (the stream's sectors follow the header's in one run)
    // and zeros where the file no longer reaches.
    Bytes whole(data.size(), 0xAA);
    s->CopyContent(whole.data());
    const std::size_t kept = image.size() / 2 - 512;
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept), data.begin()));
    EXPECT_EQ(std::count(whole.begin() + static_cast<std::ptrdiff_t>(kept), whole.end(), 0),
              static_cast<std::ptrdiff_t>(data.size() - kept));
}

// ---- damaged and hostile images ----

// Layout of the small document (hand-derived from the writer's order): Big in sectors 0-9, mini stream in 10
// (Small in mini sectors 0-1, Inner in 2-5), mini FAT in 11, directory in 12-13, FAT in 14.
// Directory: 0 root, 1 Big, 2 Small, 3 Sub, 4 Inner; the root's tree is Sub with Big left and Small right.
Bytes SmallDocument() {
    static const Bytes big = Pattern(5000, 1), small = Pattern(100, 2), inner = Pattern(200, 3);
    cfb::WriteEntry root{u"", true, {},
                         {cfb::WriteEntry{u"Big", false, big, {}}, cfb::WriteEntry{u"Small", false, small, {}},
                          cfb::WriteEntry{u"Sub", true, {}, {cfb::WriteEntry{u"Inner", false, inner, {}}}}}};
    return cfb::Serialize(root, 3);
}

TEST(CFileHostile, SmallDocumentHasTheExpectedLayout) {
    Bytes image = SmallDocument();
    EXPECT_EQ(image.size(), 16u * 512);
    EXPECT_EQ(Get32(image, 48), 12u);  // directory
    EXPECT_EQ(Get32(image, 60), 11u);  // mini FAT
    EXPECT_EQ(Get32(image, 76), 14u);  // FAT
    EXPECT_EQ(Get32(image, DirEntryOffset(image, 0) + 76), 3u);  // root's tree: Sub
    EXPECT_EQ(Get32(image, DirEntryOffset(image, 3) + 68), 1u);
    EXPECT_EQ(Get32(image, DirEntryOffset(image, 3) + 72), 2u);
    EXPECT_EQ(Get32(image, DirEntryOffset(image, 4) + 116), 2u);  // Inner's first mini sector
}

TEST(CFileHostile, DamagedImagesRaiseCFileErrors) {
    const Bytes good = SmallDocument();
    const std::size_t fat = 15 * 512, miniFat = 12 * 512;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"bad signature", [](Bytes& b) { b[0] = 'X'; }, 0},
        {"sector shift 13", [](Bytes& b) { b[30] = 13; }, 0},
        {"header only", [](Bytes& b) { b.resize(512); }, 0},
        {"shorter than a header", [](Bytes& b) { b.resize(100); }, 0},
        {"directory sector 9999", [](Bytes& b) { Put32(b, 48, 9999); }, 0},
        {"directory chain loops", [&](Bytes& b) { Put32(b, fat + 13 * 4, 12); }, 0},
        {"FAT sector count absurd", [](Bytes& b) { Put32(b, 44, 0x00FFFFFF); }, 0},
        {"FAT sector out of range", [](Bytes& b) { Put32(b, 76, 0xFFFFFFF0); }, 0},
        {"FAT sector is a data sector twice", [](Bytes& b) { Put32(b, 44, 2); Put32(b, 80, 14); }, 0},
        {"mini stream size absurd", [](Bytes& b) { Put32(b, DirEntryOffset(b, 0) + 120, 0x7FFFFFF0); }, 0},
        {"name length odd", [](Bytes& b) { b[DirEntryOffset(b, 1) + 64] = 7; }, 0},
        {"Big loops on itself", [&](Bytes& b) { Put32(b, fat + 0 * 4, 0); }, 4},
        {"Big ends early", [&](Bytes& b) { Put32(b, fat + 3 * 4, 0xFFFFFFFE); }, 4},
        {"Big runs into the FAT", [&](Bytes& b) { Put32(b, fat + 3 * 4, 14); }, 4},
        {"Big's size absurd", [](Bytes& b) { Put32(b, DirEntryOffset(b, 1) + 120, 0x7FFFFFFF); }, 4},
        {"Big's size over 2 GiB", [](Bytes& b) { Put32(b, DirEntryOffset(b, 1) + 120, 0xFFFFFFF0); }, 4},
        {"Big starts out of range", [](Bytes& b) { Put32(b, DirEntryOffset(b, 1) + 116, 9999); }, 4},
        {"Small shares Inner's mini sectors", [](Bytes& b) { Put32(b, DirEntryOffset(b, 2) + 116, 2); }, 4},
        {"Inner's mini chain loops", [&](Bytes& b) { Put32(b, miniFat + 3 * 4, 2); }, 4},
        {"Inner larger than the mini stream", [](Bytes& b) { Put32(b, DirEntryOffset(b, 4) + 120, 4000); }, 4},
        {"tree loops", [](Bytes& b) { Put32(b, DirEntryOffset(b, 3) + 68, 3); }, 5},
        {"tree link out of range", [](Bytes& b) { Put32(b, DirEntryOffset(b, 3) + 72, 500); }, 5},
        {"storage is its own child", [](Bytes& b) { Put32(b, DirEntryOffset(b, 3) + 76, 3); }, 5},
        {"child reaches the root", [](Bytes& b) { Put32(b, DirEntryOffset(b, 3) + 76, 0); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = good;
        c.damage(image);
        try {
            TCFile doc{std::span<const std::uint8_t>(image)};
            ADD_FAILURE() << "opened";
        } catch (const ECFileError& e) {
            EXPECT_EQ(e.Code(), c.code) << e.Reason();
            EXPECT_FALSE(e.Reason().empty());
        }
    }
}

TEST(CFileHostile, LoopingDifatChainIsCaught) {
    Bytes big = Pattern(8 << 20, 9);
    cfb::WriteEntry root{u"", true, {}, {cfb::WriteEntry{u"Workbook", false, big, {}}}};
    Bytes image = cfb::Serialize(root, 3);
    std::uint32_t difat = Get32(image, 68);
    image.resize(image.size() + (8 << 20));               // room for the FAT sectors counted below
    Put32(image, 44, 130 + 127);                          // more FAT sectors than one DIFAT sector lists
    Put32(image, (difat + 1) * 512 + 127 * 4, difat);     // and the DIFAT chain points back at itself
    try {
        TCFile doc{std::span<const std::uint8_t>(image)};
        FAIL() << "opened";
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Code(), 0);
        EXPECT_NE(e.Reason().find("DIFAT"), std::string::npos) << e.Reason();
    }
}

// ---- sparse files: a large nominal size costs nothing on disk ----

// Address-space limits and AddressSanitizer's shadow memory do not mix.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A version-4 file (4096-byte sectors): the header sector, `data` from sector 0 on, and zeros
// (a hole on disk) up to `sectors` sectors.
void WriteSparseV4(const std::string& path, const Bytes& header, const Bytes& data, std::uint64_t sectors) {
    {
        std::ofstream f(path, std::ios::binary);
        Bytes first = header;
        first.resize(4096);
        f.write(reinterpret_cast<const char*>(first.data()), 4096);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    std::filesystem::resize_file(path, (sectors + 1) * 4096);
}

Bytes HeaderV4(std::uint32_t fatCount, std::uint32_t dirStart, std::uint32_t difatStart, std::uint32_t difatCount) {
    Bytes h(512, 0);
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h.data(), sig, 8);
    const std::uint8_t words[] = {0x3E, 0, 4, 0, 0xFE, 0xFF, 12, 0, 6, 0};  // minor, major, BOM, shifts
    std::memcpy(h.data() + 24, words, sizeof words);
    Put32(h, 44, fatCount);
    Put32(h, 48, dirStart);
    Put32(h, 56, 4096);
    Put32(h, 60, 0xFFFFFFFE);  // no mini FAT
    Put32(h, 68, difatStart);
    Put32(h, 72, difatCount);
    for (std::size_t i = 0; i < 109; ++i) Put32(h, 76 + 4 * i, 0xFFFFFFFF);
    return h;
}

// In a child process whose address space is limited to what it uses now plus `headroom`,
// opens `path`; exits 0 when TCFile raised ECFileError with `code` and a reason holding
// `reason`, 1 on another ECFileError. Anything escaping TCFile ends the child otherwise.
[[noreturn]] void OpenUnderMemoryLimit(const std::string& path, std::uint64_t headroom, std::uint8_t code,
                                       const std::string& reason) {
    std::uint64_t vmKiB = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) vmKiB = std::stoull(line.substr(7));
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = vmKiB * 1024 + headroom;
    setrlimit(RLIMIT_AS, &limit);
    try {
        TCFile doc(path, cfmOpenRead);
    } catch (const ECFileError& e) {
        std::fprintf(stderr, "ECFileError %d: %s\n", e.Code(), e.Reason().c_str());
        std::_Exit(e.Code() == code && e.Reason().find(reason) != std::string::npos ? 0 : 1);
    }
    std::_Exit(2);  // opened
}

// A FAT-sector count as large as the file's sector count (a sparse 1.2 GiB file, 1.2 MiB on
// disk, whose DIFAT lists 300,000 FAT sectors): refused before any table is sized by it. The
// file needs 294 FAT sectors to map it.
TEST(CFileHostileDeathTest, FatSectorCountBeyondWhatTheFileNeedsIsRefused) {
    if (kAddressSanitizer) GTEST_SKIP() << "address-space limit under AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kvtest::TempDir dir;
    const std::string path = dir.File("sparse.cfb");
    const std::uint32_t fatCount = 300000, perDifat = 1023;
    const std::uint32_t difatCount = (fatCount - 109 + perDifat - 1) / perDifat;  // 294
    Bytes header = HeaderV4(fatCount, difatCount + fatCount, 0, difatCount);
    for (std::uint32_t i = 0; i < 109; ++i) Put32(header, 76 + 4 * i, difatCount + i);
    Bytes difat(static_cast<std::size_t>(difatCount) * 4096, 0xFF);
    for (std::uint32_t k = 109, d = 0; d < difatCount; ++d) {
        for (std::uint32_t i = 0; i < perDifat; ++i, ++k)
            Put32(difat, d * 4096 + 4 * i, k < fatCount ? difatCount + k : 0xFFFFFFFF);
        Put32(difat, d * 4096 + 4092, d + 1 < difatCount ? d + 1 : 0xFFFFFFFE);
    }
    WriteSparseV4(path, header, difat, difatCount + fatCount + 2);
    EXPECT_EXIT(OpenUnderMemoryLimit(path, 512u << 20, cfeOpenFile, "FAT sectors"), ::testing::ExitedWithCode(0),
                "");
}

// A sound file whose mini stream (400 MiB, in a sparse file) does not fit in the memory left:
// the allocation failure is the documented error, not std::bad_alloc.
TEST(CFileHostileDeathTest, DocumentTooLargeForMemoryRaisesCFileError) {
    if (kAddressSanitizer) GTEST_SKIP() << "address-space limit under AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kvtest::TempDir dir;
    const std::string path = dir.File("large.cfb");
    const std::uint32_t miniSectors = 102400, fatCount = 101, dirSector = fatCount;  // 101 * 1024 maps them all
    Bytes header = HeaderV4(fatCount, dirSector, 0xFFFFFFFE, 0);
    for (std::uint32_t i = 0; i < fatCount; ++i) Put32(header, 76 + 4 * i, i);
    Bytes data(static_cast<std::size_t>(fatCount + 1) * 4096, 0xFF);
    for (std::uint32_t i = 0; i < fatCount; ++i) Put32(data, 4 * i, 0xFFFFFFFD);
    Put32(data, 4 * dirSector, 0xFFFFFFFE);
    for (std::uint32_t s = dirSector + 1; s <= dirSector + miniSectors; ++s)
        Put32(data, 4 * s, s < dirSector + miniSectors ? s + 1 : 0xFFFFFFFE);
    // The directory: the root entry alone.
    const std::size_t root = static_cast<std::size_t>(dirSector) * 4096;
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(root), data.end(), 0);
    const std::u16string name = u"Root Entry";
    for (std::size_t i = 0; i < name.size(); ++i) data[root + 2 * i] = static_cast<std::uint8_t>(name[i]);
    data[root + 64] = static_cast<std::uint8_t>(2 * (name.size() + 1));
    data[root + 66] = 5;
    for (std::size_t off : {68u, 72u, 76u}) Put32(data, root + off, 0xFFFFFFFF);
    Put32(data, root + 116, dirSector + 1);
    Put32(data, root + 120, miniSectors * 4096);
    WriteSparseV4(path, header, data, dirSector + 1 + miniSectors);
    EXPECT_EXIT(OpenUnderMemoryLimit(path, 256u << 20, cfeOpenFile, "memory"), ::testing::ExitedWithCode(0), "");
}

// Every prefix of a real file either fails with ECFileError or gives exactly the original content.
void SweepPrefixes(const Bytes& image, const Content& expected, std::size_t step) {
    std::size_t opened = 0;
    for (std::size_t n = 0; n < image.size(); n += step) {
        std::span<const std::uint8_t> prefix(image.data(), n);
        try {
            TCFile doc(prefix);
            ASSERT_EQ(ContentOf(doc), expected) << "prefix " << n;
            ++opened;
        } catch (const ECFileError& e) {
            ASSERT_LE(e.Code(), 5) << "prefix " << n;
        }
    }
    EXPECT_LT(opened, image.size() / step);  // the whole file is needed for most prefixes
}

TEST(CFileHostile, EveryPrefixOfOurFileFailsCleanly) {
    Bytes image = SmallDocument();
    TCFile whole{std::span<const std::uint8_t>(image)};
    SweepPrefixes(image, ContentOf(whole), 1);
    // The larger sample in both versions, at a stride that still hits every sector several times.
    Sample s = MakeSample();
    for (int version : {3, 4}) SweepPrefixes(cfb::Serialize(s.root, version), s.expected, 97);
}

TEST(CFileHostile, EveryPrefixOfAnXlwtFileFailsCleanly) {
    KV_REQUIRE_PYTHON_MODULE("xlwt");
    kvtest::TempDir dir;
    std::string path = dir.File("x.xls");
    auto r = kvtest::RunOracle("cfile_xlwt_make.py", {path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bytes image = plat::ReadFileBytes(path);
    TCFile whole{std::span<const std::uint8_t>(image)};
    SweepPrefixes(image, ContentOf(whole), 1);
}

}  // namespace
}  // namespace xls

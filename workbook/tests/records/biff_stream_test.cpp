// The record stream: typed memory streams, 1024-byte blocks, records across
// block boundaries, encryption with the clear-text parts the format keeps,
// and an encrypted workbook stream decrypted by python3-msoffcrypto-tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/container/cfile.h"
#include "workbook/records/biff_stream.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rec {
    std::uint16_t type;
    Bytes body;
};

Bytes Filled(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

// The records laid out as they are in a clear stream.
Bytes Serialize(const std::vector<Rec>& recs) {
    Bytes out;
    for (const Rec& r : recs) {
        std::size_t n = r.body.size();
        out.insert(out.end(), {static_cast<std::uint8_t>(r.type), static_cast<std::uint8_t>(r.type >> 8),
                               static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
        out.insert(out.end(), r.body.begin(), r.body.end());
    }
    return out;
}

void Write(TBIFFStream& s, const Rec& r) {
    s.Record.RecordType = r.type;
    s.Record.Body.Clear();
    s.Record.Body.WriteBlock(r.body.data(), static_cast<std::int64_t>(r.body.size()));
    s.WriteRecord();
}

std::vector<Rec> ReadAll(TBIFFStream& s) {
    std::vector<Rec> out;
    while (s.ReadRecord()) {
        EXPECT_EQ(s.Record.Body.Position(), 0);
        EXPECT_EQ(s.Record.Size, s.Record.Body.Size());
        out.push_back({static_cast<std::uint16_t>(s.Record.RecordType),
                       Bytes(s.Record.Body.Memory(), s.Record.Body.Memory() + s.Record.Body.Size())});
    }
    return out;
}

bool operator==(const Rec& a, const Rec& b) { return a.type == b.type && a.body == b.body; }

Bytes StreamBytes(TCFileStream& s) { return s.Content(); }

// ---- TEasyStream ----

TEST(EasyStream, TypedReadsAndWrites) {
    TEasyStream s;
    EXPECT_EQ(s.WriteByte(0x01), 1);
    EXPECT_EQ(s.WriteWord(0x0302), 2);
    EXPECT_EQ(s.WriteDWord(0xF7F6F5F4), 4);
    EXPECT_EQ(s.WriteBlock("abc", 3), 3);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(Bytes(s.Memory(), s.Memory() + 10), (Bytes{1, 2, 3, 0xF4, 0xF5, 0xF6, 0xF7, 'a', 'b', 'c'}));
    s.SetPosition(0);
    std::uint8_t b;
    std::uint16_t w;
    std::int32_t i;
    EXPECT_TRUE(s.ReadByte(b));
    EXPECT_TRUE(s.ReadWord(w));
    EXPECT_TRUE(s.ReadLongInt(i));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(w, 0x0302);
    EXPECT_EQ(i, static_cast<std::int32_t>(0xF7F6F5F4));
    EXPECT_EQ(s.Remaining(), 3);
    std::string str = "keep";
    EXPECT_FALSE(s.ReadString(str, 4));  // only 3 left: nothing read
    EXPECT_EQ(str, "keep");
    EXPECT_EQ(s.Position(), 7);
    EXPECT_TRUE(s.ReadString(str, 3));
    EXPECT_EQ(str, "abc");
    std::uint32_t d;
    EXPECT_FALSE(s.ReadDWord(d));
    EXPECT_EQ(s.Skip(-5), 5);
    char buf[8];
    EXPECT_FALSE(s.ReadBlock(buf, 8));  // short
    s.SetPosition(5);
    EXPECT_TRUE(s.ReadBlock(buf, 5));
    EXPECT_EQ(s.Skip(-100), 10);  // before the start: refused
    // Copy a part of one stream into another, and the whole of it with count 0.
    TEasyStream t;
    s.SetPosition(7);
    EXPECT_EQ(t.CopyFrom(s, 3), 3);
    EXPECT_EQ(t.CopyFrom(s, 0), 10);
    EXPECT_EQ(t.Size(), 13);
    EXPECT_EQ(t.Memory()[3], 1);
}

// ---- the block layer ----

class BlockLayer : public ::testing::Test {
protected:
    TCFile doc{"", cfmCreateInMemory};
    TCFileStream& ws = doc.Root().AddStream("Workbook");
};

TEST_F(BlockLayer, TenByteRecordFlushesOneWholeBlock) {
    TBIFFStream s(ws);
    Write(s, {0x0203, Filled(6, 1)});
    EXPECT_EQ(ws.GetSize(), 0);  // still in the block
    s.Flush();
    EXPECT_EQ(ws.GetSize(), 1024);
    s.Flush();  // nothing pending: nothing written
    EXPECT_EQ(ws.GetSize(), 1024);
    Bytes expected = Serialize({{0x0203, Filled(6, 1)}});
    expected.resize(1024);
    EXPECT_EQ(StreamBytes(ws), expected);
}

// Records chosen so that one header straddles the first block boundary (bytes 1022-1025) and one body
// spans three blocks.
std::vector<Rec> StraddlingRecords() {
    return {
        {0x0809, Filled(16, 1)},    // 0..19
        {0x0085, Filled(14, 2)},    // 20..37, a BOUNDSHEET
        {0x00FC, Filled(980, 3)},   // 38..1021
        {0x0203, Filled(14, 4)},    // header at 1022..1025
        {0x003C, Filled(2100, 5)},  // 1040..3143: blocks 1, 2 and 3
        {0x000A, {}},
    };
}

TEST_F(BlockLayer, RecordsAcrossBlockBoundariesReadWhole) {
    auto recs = StraddlingRecords();
    TBIFFStream w(ws);
    for (const Rec& r : recs) Write(w, r);
    w.Flush();
    Bytes expected = Serialize(recs);
    expected.resize(4096);
    EXPECT_EQ(StreamBytes(ws), expected);
    ws.SetPosition(0);
    TBIFFStream r(ws);
    r.Rewind();
    EXPECT_EQ(ReadAll(r), recs);
}

TEST_F(BlockLayer, StreamNotAMultipleOfTheBlockIsReadToItsLastRecord) {
    auto recs = StraddlingRecords();
    Bytes clear = Serialize(recs);
    ws.Write(clear.data(), static_cast<std::int32_t>(clear.size()));
    ws.SetPosition(0);
    TBIFFStream r(ws);
    EXPECT_EQ(ReadAll(r), recs);
    // Cut inside the long body: the reading ends without that record.
    TCFile other("", cfmCreateInMemory);
    TCFileStream& short_ = other.Root().AddStream("W");
    short_.Write(clear.data(), 2000);
    short_.SetPosition(0);
    TBIFFStream r2(short_);
    auto got = ReadAll(r2);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.back(), recs[3]);
}

// A stream cut inside its last (short) block: the bytes after the cut are not the stream's, so a header or
// body that needs them is not a record, not one padded with zeros.
TEST_F(BlockLayer, RecordCutInsideTheLastShortBlockIsNotRead) {
    const std::vector<Rec> recs = {{0x0809, Filled(16, 1)}, {0x0203, Filled(14, 2)}};  // 20 + 18 bytes
    const Bytes clear = Serialize(recs);
    struct Case {
        const char* what;
        Bytes stream;
        std::size_t records;
    };
    auto cut = [&](std::size_t n) { return Bytes(clear.begin(), clear.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto plus = [&](Bytes tail) {
        Bytes b = clear;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const Case cases[] = {
        {"whole", clear, 2},
        {"body cut by 1 byte", cut(37), 1},
        {"body cut after 2 of 14 bytes", cut(26), 1},
        {"header cut after its number", cut(22), 1},
        {"one byte of a header (an EOF number) left", plus({0x0A}), 2},
        {"three bytes of a header left", plus({0x0A, 0x00, 0x00}), 2},
        {"a header whose body is missing", plus({0x0A, 0x00, 0x02, 0x00}), 2},
        {"zero bytes after the last record", plus({0, 0, 0}), 2},
        {"an empty record at the very end", plus({0x0A, 0x00, 0x00, 0x00}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCFile other("", cfmCreateInMemory);
        TCFileStream& s = other.Root().AddStream("W");
        s.Write(c.stream.data(), static_cast<std::int32_t>(c.stream.size()));
        s.SetPosition(0);
        TBIFFStream r(s);
        auto got = ReadAll(r);
        ASSERT_EQ(got.size(), c.records);
        for (std::size_t i = 0; i < got.size() && i < recs.size(); ++i) EXPECT_EQ(got[i], recs[i]);
    }
    // The same at a block boundary: the last block holds 2 bytes of a 14-byte body.
    std::vector<Rec> long_ = {{0x00FC, Filled(1016, 3)}, {0x0203, Filled(14, 4)}};  // 1020 + 18 bytes
    Bytes b = Serialize(long_);
    b.resize(1026);
    TCFile other("", cfmCreateInMemory);
    TCFileStream& s = other.Root().AddStream("W");
    s.Write(b.data(), static_cast<std::int32_t>(b.size()));
    s.SetPosition(0);
    TBIFFStream r(s);
    auto got = ReadAll(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], long_[0]);
}

TEST_F(BlockLayer, EncryptedRecordsKeepHeadersAndClearPartsReadable) {
    auto recs = StraddlingRecords();
    recs.insert(recs.begin() + 1, {kFilePassRecord, Bytes(54, 0x55)});
    recs.insert(recs.begin() + 2, {kRecInterfaceHdr, Bytes{0xB0, 0x04}});
    recs.insert(recs.begin() + 6, {0x0203, Filled(14, 7)});  // two records of one kind in a row
    TKeyMaterial key = DeriveKeyMaterial(u"pw", TSalt{9});
    TBIFFStream w(ws);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        Write(w, recs[i]);
        if (recs[i].type == kFilePassRecord) w.StartEncryption(key);
    }
    w.Flush();
    Bytes raw = StreamBytes(ws);
    Bytes clear = Serialize(recs);
    ASSERT_EQ(raw.size(), 4096u);

    // Keystream of each block from its own first byte.
    Bytes keystream(4096, 0);
    for (std::uint32_t b = 0; b < 4; ++b) CryptBiffBlock(keystream.data() + b * 1024, keystream.data() + b * 1024, b, key);

    std::size_t pos = 0;
    for (const Rec& r : recs) {
        SCOPED_TRACE(r.type);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(raw[pos + k], clear[pos + k]) << "header";
        std::size_t clearPart = IsClearTextRecord(r.type) ? r.body.size() : r.type == kRecBoundSheet ? 4 : 0;
        for (std::size_t k = 0; k < r.body.size(); ++k) {
            std::size_t at = pos + 4 + k;
            std::uint8_t want = k < clearPart ? clear[at] : static_cast<std::uint8_t>(clear[at] ^ keystream[at]);
            ASSERT_EQ(raw[at], want) << "body byte " << k;
        }
        pos += 4 + r.body.size();
    }
    // The rest of the last block is zero in clear text.
    for (std::size_t at = pos; at < raw.size(); ++at) ASSERT_EQ(raw[at], 0) << at;

    // Read back: the FILEPASS block has been read when decryption starts.
    ws.SetPosition(0);
    TBIFFStream r(ws);
    std::vector<Rec> got;
    while (r.ReadRecord()) {
        got.push_back({static_cast<std::uint16_t>(r.Record.RecordType),
                       Bytes(r.Record.Body.Memory(), r.Record.Body.Memory() + r.Record.Body.Size())});
        if (r.Record.RecordType == kFilePassRecord) r.StartDecryption(key);
    }
    EXPECT_EQ(got, recs);

    // Read again by position, as the reader of a whole workbook reads: each body is first looked at at
    // every length up to twice its own (as when its length is damaged and every end is tried), then taken.
    TBIFFStream random(ws);
    std::int64_t at = 0;
    for (const Rec& rec : recs) {
        SCOPED_TRACE(rec.type);
        const std::size_t size = rec.body.size();
        for (std::size_t n = 0; n <= 2 * size; ++n) (void)random.BodyFitsAt(at, rec.type, n);
        random.ReadRecordAt(at, rec.type, size);
        EXPECT_EQ(Bytes(random.Record.Body.Memory(), random.Record.Body.Memory() + random.Record.Body.Size()), rec.body);
        if (rec.type == kFilePassRecord) random.StartDecryption(key);
        at += 4 + static_cast<std::int64_t>(size);
    }
}

// Encryption may start anywhere: a long record before FILEPASS puts the first encrypted byte in a later
// block, at any offset of it. Every such stream reads back whole, and the bodies after FILEPASS are not
// left in clear text (a writer that forgot to encrypt would still read back through a lenient reader).
TEST_F(BlockLayer, EncryptionStartingAtEveryOffsetOfALaterBlockReadsBack) {
    const TKeyMaterial key = DeriveKeyMaterial(u"pw", TSalt{7});
    for (std::size_t start = 0; start < 1024; ++start) {
        SCOPED_TRACE(start);
        // BOF (20 bytes) + filler + FILEPASS (58 bytes) ends at 1024 + start.
        const std::vector<Rec> recs = {
            {kRecBOF, Filled(16, 1)},       {0x00FC, Filled(942 + start, 2)}, {kFilePassRecord, Filled(54, 3)},
            {0x0203, Filled(14, 4)},        {0x003C, Filled(2100, 5)},        {kRecBoundSheet, Filled(14, 6)},
            {0x000A, {}},
        };
        TCFile file("", cfmCreateInMemory);
        TCFileStream& s = file.Root().AddStream("Workbook");
        TBIFFStream w(s);
        for (const Rec& r : recs) {
            Write(w, r);
            if (r.type == kFilePassRecord) w.StartEncryption(key);
        }
        w.Flush();
        // The body of the long record after FILEPASS is not in the stream as clear text (searched
        // after the point encryption starts: the fill pattern repeats in the filler before it).
        const Bytes raw = StreamBytes(s);
        const Bytes& clearBody = recs[4].body;
        const auto from = raw.begin() + static_cast<std::ptrdiff_t>(1024 + start);
        ASSERT_EQ(std::search(from, raw.end(), clearBody.begin(), clearBody.begin() + 64), raw.end());

        s.SetPosition(0);
        TBIFFStream r(s);
        std::vector<Rec> got;
        while (r.ReadRecord()) {
            got.push_back({static_cast<std::uint16_t>(r.Record.RecordType),
                           Bytes(r.Record.Body.Memory(), r.Record.Body.Memory() + r.Record.Body.Size())});
            if (r.Record.RecordType == kFilePassRecord) r.StartDecryption(key);
        }
        ASSERT_EQ(got, recs);
    }
}

// ---- an encrypted workbook stream against python3-msoffcrypto-tool ----

std::vector<std::uint8_t> Le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void AppendLe(Bytes& b, std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A minimal BIFF8 workbook: globals (BOF, FILEPASS, INTERFACEHDR, CODEPAGE, a long record, BOUNDSHEET, EOF)
// and one sheet with the number 42.5 in A1.
std::vector<Rec> MinimalWorkbook(const Bytes& filePass) {
    auto bof = [](std::uint16_t kind) {
        Bytes b;
        AppendLe(b, 0x0600, 2);
        AppendLe(b, kind, 2);
        AppendLe(b, 0x0DBB, 2);
        AppendLe(b, 0x07CC, 2);
        AppendLe(b, 0, 4);
        AppendLe(b, 6, 4);
        return b;
    };
    Bytes boundSheet;
    AppendLe(boundSheet, 0, 4);  // offset of the sheet's BOF, filled in below
    Append(boundSheet, {0, 0, 6, 0, 'S', 'h', 'e', 'e', 't', '1'});
    Bytes number;
    AppendLe(number, 0, 2);
    AppendLe(number, 0, 2);
    AppendLe(number, 0, 2);
    double v = 42.5;
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    AppendLe(number, bits, 8);
    Bytes dims;
    AppendLe(dims, 0, 4);
    AppendLe(dims, 1, 4);
    AppendLe(dims, 0, 2);
    AppendLe(dims, 1, 2);
    AppendLe(dims, 0, 2);
    std::vector<Rec> recs = {
        {0x0809, bof(0x0005)},    {kFilePassRecord, filePass}, {0x00E1, Le16(0x04B0)}, {0x0042, Le16(0x04B0)},
        {0x0890, Filled(2500, 7)}, {0x0085, boundSheet},        {0x000A, {}},
        {0x0809, bof(0x0010)},    {0x0200, dims},              {0x0203, number},       {0x000A, {}},
    };
    std::size_t globals = 0;
    for (std::size_t i = 0; i < 7; ++i) globals += 4 + recs[i].body.size();
    for (int k = 0; k < 4; ++k) recs[5].body[k] = static_cast<std::uint8_t>(globals >> (8 * k));
    // msoffcrypto parses the stream to its very end record by record, so the zero tail after the last
    // record must be a whole number of 4-byte headers: keep the records' total a multiple of 4.
    std::size_t total = Serialize(recs).size();
    recs[4].body.resize(recs[4].body.size() + (4 - total % 4) % 4, 0x11);
    return recs;
}

// A stream read from a file is looked at through windows of the file, not copied whole. Looked at as the
// walk looks (a record, the records a little and far ahead, back again), across many windows, records of
// every size up to the longest a length can say among them: every header and body is what was written,
// in clear text and deciphered, and the zeros after the last record are found where they begin.
TEST(RecordStreamOfAFile, EveryRecordReadsBackWhereverItIsLookedAt) {
    kvtest::TempDir dir;
    const TKeyMaterial key = DeriveKeyMaterial(u"pw", TSalt{5});
    const std::size_t sizes[] = {0, 1, 14, 1019, 8224, 65535, 3, 60001, 130, 2};
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "clear");
        std::vector<Rec> recs = {{kRecBOF, Filled(16, 1)}};
        if (encrypted) recs.push_back({kFilePassRecord, Filled(54, 2)});
        for (std::size_t k = 0; k < 60; ++k)
            recs.push_back({static_cast<std::uint16_t>(0x0200 + k % 7), Filled(sizes[k % std::size(sizes)], static_cast<std::uint8_t>(k))});
        recs.push_back({0x000A, {}});
        const std::string path = dir.File(encrypted ? "encrypted.xls" : "clear.xls");
        std::int64_t end = 0;  // after the last record
        {
            TCFile doc(path, cfmCreate);
            TCFileStream& stream = doc.Root().AddStream("Workbook");
            TBIFFStream w(stream);
            for (const Rec& r : recs) {
                Write(w, r);
                end += 4 + static_cast<std::int64_t>(r.body.size());
                if (encrypted && r.type == kFilePassRecord) w.StartEncryption(key);
            }
            w.Flush();
            if (!encrypted) {
                const Bytes zeros(9000, 0);  // more than one piece of the search for the last byte
                stream.Write(zeros.data(), static_cast<std::int32_t>(zeros.size()));
            }
            doc.Commit();
        }
        TCFile doc(path, cfmOpenRead);
        auto* stream = dynamic_cast<TCFileStream*>(doc.Root().FindItem("Workbook"));
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->ContentView().empty()) << "the stream must be read from the file";
        TBIFFStream s(*stream);
        ASSERT_GT(s.StreamSize(), 4 * 128 * 1024);
        std::vector<std::int64_t> offsets;
        for (std::int64_t at = 0; const Rec& r : recs) {
            offsets.push_back(at);
            at += 4 + static_cast<std::int64_t>(r.body.size());
        }
        const auto check = [&](std::size_t k) {
            SCOPED_TRACE(k);
            std::uint16_t type = 0, size = 0;
            ASSERT_TRUE(s.HeaderAt(offsets[k], type, size));
            ASSERT_EQ(type, recs[k].type);
            ASSERT_EQ(size, recs[k].body.size());
            const std::string_view body = s.BodyAt(offsets[k], type, size);
            ASSERT_EQ(Bytes(body.begin(), body.end()), recs[k].body);
        };
        bool decrypting = false;
        for (std::size_t k = 0; k < recs.size(); ++k) {
            // Until FILEPASS is read, what follows it is not deciphered.
            const std::size_t last = encrypted && !decrypting ? 1 : recs.size() - 1;
            check(k);
            for (std::size_t ahead : {1, 3, 7})  // a little ahead and farther than a window reaches
                if (k + ahead <= last) check(k + ahead);
            if (k >= 2) check(k - 2);
            s.ReadRecordAt(offsets[k], recs[k].type, recs[k].body.size());
            EXPECT_EQ(Bytes(s.Record.Body.Memory(), s.Record.Body.Memory() + s.Record.Body.Size()), recs[k].body) << k;
            if (encrypted && recs[k].type == kFilePassRecord && !decrypting) {
                s.StartDecryption(key);
                decrypting = true;
                k = 0;  // from the start again, now deciphering what follows FILEPASS
            }
        }
        // The last record is 0A 00 00 00: its number's low byte is the last that is not zero.
        EXPECT_TRUE(s.ZerosFrom(end - 3));
        EXPECT_FALSE(s.ZerosFrom(end - 4));
        std::uint16_t type = 0, size = 0;
        EXPECT_FALSE(s.HeaderAt(s.StreamSize() - 3, type, size));
    }
}

TEST(EncryptedWorkbook, MsoffcryptoDecryptsOurStream) {
    KV_REQUIRE_PYTHON_MODULE("msoffcrypto");
    kvtest::TempDir dir;
    for (std::u16string password : {std::u16string(u"Secret1"), std::u16string(kDefaultPassword)}) {
        std::string pw = plat::Utf16ToUtf8(password);
        SCOPED_TRACE(pw);
        TFilePass pass = MakeFilePassVerifier(password);
        std::vector<Rec> recs = MinimalWorkbook(FilePassBody(pass));
        std::string path = dir.File("enc.xls");
        {
            TCFile doc(path, cfmCreate);
            TBIFFStream s(doc.Root().AddStream("Workbook"));
            for (const Rec& r : recs) {
                Write(s, r);
                if (r.type == kFilePassRecord) s.StartEncryption(pass.key);
            }
            s.Flush();
            doc.Commit();
        }
        // msoffcrypto checks the password, decrypts, and blanks the number and body of FILEPASS in its output.
        auto r = kvtest::RunOracle("crypto_msoffcrypto.py", {path, pw, dir.File("dec.bin")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        Bytes expected = Serialize(recs);
        std::size_t fp = 4 + recs[0].body.size();
        std::fill(expected.begin() + fp, expected.begin() + fp + 2, 0);
        std::fill(expected.begin() + fp + 4, expected.begin() + fp + 4 + 54, 0);
        expected.resize((expected.size() + 1023) / 1024 * 1024, 0);
        EXPECT_EQ(plat::ReadFileBytes(dir.File("dec.bin")), expected);
        EXPECT_NE(r.out.find("sheets ['Sheet1']"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("A1 42.5"), std::string::npos) << r.out;

        auto wrong = kvtest::RunOracle("crypto_msoffcrypto.py", {path, "wrong", dir.File("dec2.bin")});
        EXPECT_EQ(wrong.exitCode, 2) << wrong.out << wrong.err;

        // Our own reading: the password of the FILEPASS record, then every record in clear.
        TCFile doc(path, cfmOpenRead);
        auto* ws = dynamic_cast<TCFileStream*>(doc.Root().FindItem("Workbook"));
        ASSERT_NE(ws, nullptr);
        EXPECT_EQ(ws->GetSize() % 1024, 0);
        TBIFFStream in(*ws);
        std::vector<Rec> got;
        while (in.ReadRecord()) {
            got.push_back({static_cast<std::uint16_t>(in.Record.RecordType),
                           Bytes(in.Record.Body.Memory(), in.Record.Body.Memory() + in.Record.Body.Size())});
            if (in.Record.RecordType != kFilePassRecord) continue;
            TSalt salt, verifier, hash;
            ASSERT_TRUE(in.Record.Body.Skip(6) == 6);
            ASSERT_TRUE(in.Record.Body.ReadBlock(salt.data(), 16));
            ASSERT_TRUE(in.Record.Body.ReadBlock(verifier.data(), 16));
            ASSERT_TRUE(in.Record.Body.ReadBlock(hash.data(), 16));
            TKeyMaterial key;
            EXPECT_TRUE(CheckFilePassword(password, salt, verifier, hash, key));
            in.StartDecryption(key);
        }
        EXPECT_EQ(got, recs);
    }
}

}  // namespace
}  // namespace xls

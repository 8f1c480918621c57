// Writes the seed corpus of the compound-file fuzz target: documents made by
// our own writer, in both versions, with mini and regular streams, a
// sub-storage, and a workbook stream in clear text and encrypted.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "workbook/container/cfile.h"
#include "workbook/container/cfile_format.h"
#include "workbook/records/biff_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A few records across block boundaries, encrypted after FILEPASS when asked.
Bytes WorkbookStream(bool encrypted) {
    xls::TCFile doc("", xls::cfmCreateInMemory);
    xls::TCFileStream& ws = doc.Root().AddStream("Workbook");
    xls::TBIFFStream out(ws);
    xls::TFilePass pass = xls::MakeFilePassVerifier(xls::kDefaultPassword);
    // All records go through the one Record of the stream, so Clear drops the previous body before
    // the new one is written.
    auto put = [&](std::uint16_t type, Bytes body) {
        out.Record.RecordType = type;
        out.Record.Body.Clear();
        out.Record.Body.WriteBlock(body.data(), static_cast<std::int64_t>(body.size()));
        out.WriteRecord();
    };
    put(xls::kRecBOF, Bytes(16, 6));
    if (encrypted) {
        put(xls::kFilePassRecord, xls::FilePassBody(pass));
        // Starts only after FILEPASS is written: that record stays in clear text, since a reader
        // takes from it the salt and verifier that give the key.
        out.StartEncryption(pass.key);
    }
    put(xls::kRecBoundSheet, Bytes(14, 1));
    // Long enough to cross a block: in the clear stream the records before it take 20 + 18 bytes,
    // so its body covers offsets 42 to 1541, past 1024.
    put(0x00FC, Bytes(1500, 0x41));
    put(0x0203, Bytes(14, 2));
    put(0x000A, {});
    // The content is taken while the record stream is still alive, so what it holds back must be
    // written out first.
    out.Flush();
    return ws.Content();
}

void Save(const std::string& dir, const std::string& name, const Bytes& b) {
    // Binary mode keeps bytes equal to a newline untranslated; the directory must exist, as
    // opening a file creates none.
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    Bytes clear = WorkbookStream(false), encrypted = WorkbookStream(true), small(100, 7), big(5000, 9);
    for (int version : {3, 4}) {
        // The format keeps streams below 4096 bytes in the mini stream: the 100-byte one falls
        // there, while the 5000-byte one in the sub-storage takes regular sectors.
        xls::cfb::WriteEntry root{u"", true, {},
                                  {xls::cfb::WriteEntry{u"Workbook", false, clear, {}},
                                   xls::cfb::WriteEntry{u"\x05SummaryInformation", false, small, {}},
                                   xls::cfb::WriteEntry{u"Sub", true, {}, {xls::cfb::WriteEntry{u"Big", false, big, {}}}}}};
        Save(dir, "clear_v" + std::to_string(version), xls::cfb::Serialize(root, version));
        xls::cfb::WriteEntry enc{u"", true, {}, {xls::cfb::WriteEntry{u"Workbook", false, encrypted, {}}}};
        Save(dir, "encrypted_v" + std::to_string(version), xls::cfb::Serialize(enc, version));
    }
    // A root without children: the walk over its items has nothing to visit.
    xls::cfb::WriteEntry empty{u"", true, {}, {}};
    Save(dir, "empty", xls::cfb::Serialize(empty, 3));
    return 0;
}

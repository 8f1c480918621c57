// Fuzz target: a write–read round trip of the record stream with encryption.
// The input is a list of records (type, size, body); a FILEPASS record goes in
// at a position the input chooses, and every record after it is encrypted, so
// encryption starts at any offset of any 1024-byte block. Reading the stream
// back must give exactly the records written; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "workbook/container/cfile.h"
#include "workbook/records/biff_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rec {
    std::uint16_t type;
    Bytes body;
    bool operator==(const Rec&) const = default;
};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return pos_ >= size_; }
    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const xls::TKeyMaterial key = xls::DeriveKeyMaterial(u"fuzz", xls::TSalt{1, 2, 3});
    Input in(data, size);
    const std::uint8_t passAt = in.U8();
    std::vector<Rec> recs;
    while (!in.AtEnd() && recs.size() < 64) {
        Rec r;
        r.type = in.U16();
        // Number 0 ends the records, and a second FILEPASS would start decryption early.
        if (r.type == 0 || r.type == xls::kFilePassRecord) r.type = 0x00FC;
        // Short sizes as they come, long ones (to cross blocks) with a filled body.
        std::uint16_t n = in.U16() % 4200;
        for (std::uint16_t k = 0; k < n; ++k) r.body.push_back(in.AtEnd() ? static_cast<std::uint8_t>(k * 7) : in.U8());
        recs.push_back(std::move(r));
    }
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(passAt % (recs.size() + 1)),
                Rec{xls::kFilePassRecord, Bytes(54, 0x55)});

    xls::TCFile doc("", xls::cfmCreateInMemory);
    xls::TCFileStream& ws = doc.Root().AddStream("Workbook");
    {
        xls::TBIFFStream out(ws);
        for (const Rec& r : recs) {
            out.Record.RecordType = r.type;
            out.Record.Body.Clear();
            out.Record.Body.WriteBlock(r.body.data(), static_cast<std::int64_t>(r.body.size()));
            out.WriteRecord();
            if (r.type == xls::kFilePassRecord) out.StartEncryption(key);
        }
        out.Flush();
    }
    ws.SetPosition(0);
    xls::TBIFFStream back(ws);
    std::vector<Rec> got;
    while (back.ReadRecord()) {
        const auto& body = back.Record.Body;
        got.push_back({static_cast<std::uint16_t>(back.Record.RecordType),
                       Bytes(body.Memory(), body.Memory() + body.Size())});
        if (back.Record.RecordType == xls::kFilePassRecord) back.StartDecryption(key);
    }
    if (got != recs) std::abort();
    return 0;
}

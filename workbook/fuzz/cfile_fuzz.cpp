// Fuzz target: opening a compound file from arbitrary bytes and reading every
// stream through the record layer, decrypting where a FILEPASS record says so.
// Any outcome but a clean open or an ECFileError is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "workbook/container/cfile.h"
#include "workbook/records/biff_stream.h"

namespace {

void ReadRecords(xls::TCFileStream& stream) {
    stream.SetPosition(0);
    xls::TBIFFStream records(stream);
    records.Rewind();
    while (records.ReadRecord()) {
        auto& body = records.Record.Body;
        if (records.Record.RecordType != xls::kFilePassRecord || records.Encrypted()) continue;
        xls::TSalt salt{}, verifier{}, hash{};
        if (!body.Skip(6) || !body.ReadBlock(salt.data(), 16) || !body.ReadBlock(verifier.data(), 16) ||
            !body.ReadBlock(hash.data(), 16))
            continue;
        xls::TKeyMaterial key{};
        xls::CheckFilePassword(xls::kDefaultPassword, salt, verifier, hash, key);
        records.StartDecryption(key);
    }
}

void Walk(const xls::TCFileStorage& storage) {
    for (const auto& item : storage.Items()) {
        if (auto* s = dynamic_cast<xls::TCFileStream*>(item.get())) ReadRecords(*s);
        if (auto* st = dynamic_cast<const xls::TCFileStorage*>(item.get())) Walk(*st);
        (void)storage.FindItem(item->Name());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        xls::TCFile doc{std::span<const std::uint8_t>(data, size)};
        Walk(doc.Root());
    } catch (const xls::ECFileError&) {
    }
    return 0;
}

// Fuzzes the reader of DNS answers of the MX lookup: any bytes as a reply (the
// identifier it expects taken from the reply itself, so the header check
// passes), and every name position of the reply read on its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reporting/delivery/mx_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>((data[0] << 8) | data[1]) : 0;
    const std::string exchanger = reporting::ParseMxResponse(reply, id);
    if (exchanger.size() > 253) __builtin_trap();  // a name is never longer than DNS allows
    for (std::size_t at = 12; at < size && at < 512; ++at) {
        std::size_t next = at;
        if (auto name = reporting::ReadDnsName(reply, at, next); name && (next <= at || next > size)) __builtin_trap();
    }
    reporting::BuildMxQuery(reply, id);
    return 0;
}

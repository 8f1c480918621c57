// Options streams of data versions before 6000, built field by field for the
// tests of the options reader and of the data block reader (the reader is what
// decides their length).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// Whether a stream of the version stores customised text number i.
bool StoredOldText(int i, unsigned v);

struct OldOptionsStream {
    explicit OldOptionsStream(unsigned version) : v(version) {}
    unsigned v;
    std::uint8_t dialogByte = 1, initialTab = 0, terminateSwitch = 1, mailMode = 0;
    std::int32_t freezeSeconds = 60;
    std::string frozen = "Frozen!", host;
    std::vector<std::uint8_t> reportFields = std::vector<std::uint8_t>(6, 0);
    std::vector<std::pair<std::string, std::string>> filters;

    // The stream, with the texts the version stores ("T" + index).
    std::vector<std::uint8_t> Build() const;
};

}  // namespace kvtest

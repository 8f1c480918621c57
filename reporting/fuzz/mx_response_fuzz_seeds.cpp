// Writes the seed corpus of mx_response_fuzz: answers with several MX records,
// compression pointers, a CNAME, an error reply and a pointer loop.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reporting/delivery/mx_lookup.h"

namespace {

// Takes numbers rather than a literal, so zero bytes stay in the text and values above 127, such
// as 0xC0, keep their bit pattern.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Lays out one DNS resource record: owner name, type, class 1, a lifetime of 0x0E10 (3600)
// seconds, data length and data. Type and length have a fixed zero high byte, so both must stay
// below 256.
std::string Answer(std::string owner, int type, std::string data) {
    return owner + Bytes({0, type, 0, 1, 0, 0, 0x0E, 0x10, 0, static_cast<int>(data.size())}) + data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string query = reporting::BuildMxQuery("example.test", 0x2A2A);
    // Turns a copy of the query into a reply by patching its header: flags in bytes 2 and 3, the
    // low byte of the answer count in byte 7.
    auto response = [&](int answers, int flags = 0x8180) {
        std::string r = query;
        r[2] = static_cast<char>(flags >> 8);
        r[3] = static_cast<char>(flags & 0xFF);
        r[7] = static_cast<char>(answers);
        return r;
    };
    // A compression pointer to offset 12, the first byte after the DNS header, where the
    // question's name starts.
    const std::string ptr = Bytes({0xC0, 12});
    std::vector<std::string> seeds = {
        query,
        response(2) + Answer(ptr, 15, Bytes({0, 10, 4, 'm', 'a', 'i', 'l', 0xC0, 12})) +
            Answer(ptr, 15, Bytes({0, 5, 2, 'm', 'x', 0xC0, 12})),
        response(1) + Answer(Bytes({7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 4, 't', 'e', 's', 't', 0}), 15,
                             Bytes({0, 1, 3, 'm', 'x', '1', 0})),
        response(1) + Answer(ptr, 5, Bytes({5, 'a', 'l', 'i', 'a', 's', 0xC0, 12})),
        response(0, 0x8183),
        response(1) + Answer(ptr, 15, Bytes({0, 10, 0xC0, 42})),
    };
    for (std::size_t i = 0; i < seeds.size(); ++i)
        std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(i), std::ios::binary) << seeds[i];
    return 0;
}

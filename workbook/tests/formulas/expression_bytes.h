// Helpers of the formula tests: hex texts to bytes and back.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace kvtest {

// Digits pair up across blanks and other non-hex characters, which are skipped, so "4 4" is one
// byte; an odd last digit is dropped without an error.
inline std::string Hex(std::string_view hex) {
    std::string out;
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline std::string ToHex(std::string_view bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that 0xC0 >> 4 gives 12; a negative char would index before the table.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// A number token: 0x1F and the double.
inline std::string Num(double v) {
    std::string out(1, '\x1F');
    char b[8];
    // Takes the host's byte order: the low byte comes first only on a little-endian machine.
    std::memcpy(b, &v, 8);
    out.append(b, 8);
    return out;
}

}  // namespace kvtest

// MX lookup over UDP. The reader of DNS messages is written for hostile input:
// it is also the target of a fuzzing harness (reporting/fuzz).
#include "reporting/delivery/mx_lookup.h"

#include <fstream>
#include <random>
#include <sstream>

#include "tracing/util/text_helpers.h"

namespace reporting {

namespace {

// Finds the mail server of a domain by asking DNS servers for its MX records over UDP.
// LookupMailExchanger drives the rest: for each server in turn it builds a query with a new id,
// sends it, waits for the reply and has it parsed, until one gives a name. The parser moves
// through the message by offsets and checks the bounds before it reads. Word checks nothing
// itself, so its callers must make sure that both bytes lie inside the message.
std::uint16_t Word(std::string_view m, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(m[at]) << 8) | static_cast<unsigned char>(m[at + 1]));
}

void AddDnsServer(std::vector<std::string>& list, const std::string& address) {
    std::string trimmed = address;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.pop_back();
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.erase(0, 1);
    if (trimmed.empty() || trimmed == "0.0.0.0") return;
    list.push_back(trimmed);
}

std::uint16_t RandomQueryId() {
    // Seeded once per thread; as each thread has its own generator, no lock is needed.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint16_t>(generator() & 0xFFFF);
}

}  // namespace

std::vector<std::string> GetDnsServers(const TDnsSettings& settings) {
    std::vector<std::string> servers;
    std::ifstream in(settings.ResolvConfFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword, address;
        if (!(words >> keyword >> address) || keyword != "nameserver") continue;
        if (address.find(':') != std::string::npos) continue;  // the client speaks IPv4 only
        AddDnsServer(servers, address);
    }
    // Added last, so it is asked after the configured servers, and is the only candidate when the
    // file cannot be read.
    AddDnsServer(servers, settings.FallbackServer);
    return servers;
}

std::string BuildMxQuery(std::string_view domain, std::uint16_t id) {
    if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);  // a fully qualified name
    // The wire form is two bytes longer than the text, so 253 characters fill the 255 bytes that
    // ReadDnsName allows. An empty result means that no query can be built.
    if (domain.empty() || domain.size() > 253) return {};
    std::string q;
    q += static_cast<char>(id >> 8);
    q += static_cast<char>(id & 0xFF);
    // The explicit length is needed because the literal contains zeros. With the id these bytes
    // form the 12-byte header, which announces one question.
    q += std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? domain.npos : dot - start);
        if (label.empty() || label.size() > 63) return {};
        // Each label follows its length: "a.bc" becomes 1, a, 2, b, c, and the first zero of the
        // tail ends the name.
        q += static_cast<char>(label.size());
        q += label;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    q += std::string("\x00\x00\x0F\x00\x01", 5);
    return q;
}

// Follows compression pointers, so the name may lie in several places. next is set only on the way
// to success or at the first pointer; at is a copy, so callers may pass one variable for both.
std::optional<std::string> ReadDnsName(std::string_view m, std::size_t at, std::size_t& next) {
    std::string name;
    std::size_t pos = at;
    std::size_t wireLength = 1;  // the terminating zero
    int pointers = 0;
    bool jumped = false;
    for (;;) {
        if (pos >= m.size()) return std::nullopt;
        const unsigned length = static_cast<unsigned char>(m[pos]);
        if (length >= 0xC0) {
            // The cap on jumps must stay: labels read after a jump back can run forward to the
            // same pointer again.
            if (pos + 1 >= m.size() || ++pointers > kMaxDnsPointers) return std::nullopt;
            // The low 14 bits are the offset from the start of the message: the bytes C0 0C lead
            // to 12.
            const std::size_t target = ((length & 0x3F) << 8) | static_cast<unsigned char>(m[pos + 1]);
            // A pointer must lead back to something before it: that alone ends every loop.
            if (target >= pos) return std::nullopt;
            // The record goes on behind the first pointer, wherever later jumps lead.
            if (!jumped) next = pos + 2;
            jumped = true;
            pos = target;
            continue;
        }
        if (length >= 0x40) return std::nullopt;  // reserved label types
        if (length == 0) {
            if (!jumped) next = pos + 1;
            return name;
        }
        if (pos + 1 + length > m.size()) return std::nullopt;
        wireLength += length + 1;
        if (wireLength > 255) return std::nullopt;
        const std::string_view label = m.substr(pos + 1, length);
        for (char c : label) {
            const auto b = static_cast<unsigned char>(c);
            // A dot inside a label could not be told from the separator in the joined name.
            if (b <= ' ' || b == '.' || b >= 0x7F) return std::nullopt;
        }
        if (!name.empty()) name += '.';
        name += label;
        pos += 1 + length;
    }
}

std::string ParseMxResponse(std::string_view m, std::uint16_t id) {
    if (m.size() < 12) return {};
    const std::uint16_t flags = Word(m, 2);
    // Accepts only a response with the id of the query, a standard opcode and no error code.
    if (Word(m, 0) != id || (flags & 0x8000) == 0 || (flags & 0x7800) != 0 || (flags & 0x000F) != 0) return {};
    const unsigned questions = Word(m, 4), answers = Word(m, 6);
    std::size_t pos = 12;
    for (unsigned i = 0; i < questions; ++i) {
        if (!ReadDnsName(m, pos, pos) || pos + 4 > m.size()) return {};
        pos += 4;
    }
    std::string best;
    // One above the largest 16-bit value, so that even a record with preference 65535 can be
    // chosen.
    unsigned bestPreference = 0x10000;
    for (unsigned i = 0; i < answers; ++i) {
        // A damaged answer ends the loop but keeps the best name found before it.
        if (!ReadDnsName(m, pos, pos) || pos + 10 > m.size()) break;
        const std::uint16_t type = Word(m, pos), klass = Word(m, pos + 2), length = Word(m, pos + 8);
        const std::size_t data = pos + 10;
        if (data + length > m.size()) break;
        if (type == 15 && klass == 1 && length >= 3) {
            const unsigned preference = Word(m, data);
            // The view is cut at the end of the record but still starts at the message's first
            // byte, so pointer offsets stay right.
            std::size_t after = 0;
            // The exchange name must lie inside the record's data.
            auto exchange = ReadDnsName(m.substr(0, data + length), data + 2, after);
            // The lowest preference wins and the first of equals stays: of 20, 10 and 10, the
            // second record is taken.
            if (exchange && !exchange->empty() && preference < bestPreference) {
                best = *exchange;
                bestPreference = preference;
            }
        }
        // Moves by the stated length, so records of other types are skipped too.
        pos = data + length;
    }
    return best;
}

std::string LookupMailExchanger(std::string_view address, std::uint32_t timeoutMs, const TDnsSettings& settings) {
    const std::size_t at = address.find('@');
    const std::string domain(at == std::string_view::npos ? address : address.substr(at + 1));
    // The time-out grows with each try: 3000 ms gives a base of 1050, then tries of 1050, 1150 and
    // 1250 ms per server.
    const std::uint32_t base = (timeoutMs + 150) / 3;
    std::string exchanger;
    for (const std::string& server : GetDnsServers(settings)) {
        for (std::uint32_t attempt = 0; attempt < 3 && exchanger.empty(); ++attempt) {
            // A new id for each try makes a late reply to an earlier one fail the id check.
            const std::uint16_t id = RandomQueryId();
            const std::string query = BuildMxQuery(domain, id);
            // A domain that cannot be encoded sends nothing to any server and ends in the
            // exception below.
            if (query.empty()) break;
            try {
                TTelvanClientSocket socket(server, settings.Port, false, base + 100 * attempt, settings.Timings);
                socket.Connect();
                if (socket.SendText(query) == static_cast<int>(query.size())) {
                    const std::string reply = socket.WaitReply();
                    if (!reply.empty()) exchanger = ParseMxResponse(reply, id);
                }
            } catch (const ETelvanSocketError&) {
                // A server that refuses or cannot be reached: the next try or server is asked.
            }
        }
        if (!exchanger.empty()) break;
    }
    if (exchanger.empty()) throw ETelvanSocketError("Cannot resolve the \"" + domain + "\" MX record.");
    return exchanger;
}

}  // namespace reporting

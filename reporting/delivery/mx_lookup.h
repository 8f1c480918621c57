// The mail exchanger of a domain, asked by an MX query over UDP from the DNS
// servers of the system (and one fallback server). Answers are read with every
// bound checked: a reply from another query, an error reply, a name that runs
// past the reply or a chain of compression pointers that loops gives no
// exchanger, never a wrong one or an endless walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/delivery/client_socket.h"

namespace reporting {

// Where the lookup asks and how long it waits. The defaults are the system's
// resolver configuration and a public fallback server; tests point both at
// servers they started on the loopback interface.
struct TDnsSettings {
    std::string ResolvConfFile = "/etc/resolv.conf";
    std::string FallbackServer = "9.9.9.9";  // "" for none
    std::uint16_t Port = 53;
    TSocketTimings Timings;
};

// Compression pointers one name may follow; a reply needing more is hostile.
inline constexpr int kMaxDnsPointers = 16;

// The IPv4 servers of the resolver configuration ("nameserver" lines; "0.0.0.0"
// and IPv6 addresses left out), then the fallback server.
std::vector<std::string> GetDnsServers(const TDnsSettings& settings);

// The query for the MX records of a domain with the given identifier and
// recursion desired; empty when the domain cannot be written as DNS labels
// (an empty label inside it, a label longer than 63 bytes, more than 253 bytes).
std::string BuildMxQuery(std::string_view domain, std::uint16_t id);

// A name at position `at` of a message, with the position behind it (behind the
// first compression pointer when there is one). nullopt for a name that runs
// past the message, uses a reserved label type, a label with a dot or a control
// byte, more than 255 bytes or more than kMaxDnsPointers pointers.
std::optional<std::string> ReadDnsName(std::string_view message, std::size_t at, std::size_t& next);

// The exchanger with the lowest preference among the MX answers of a reply to
// the query with that identifier; empty when the reply is not such an answer
// (another identifier, not a response, an error code, damaged) or holds none.
std::string ParseMxResponse(std::string_view reply, std::uint16_t id);

// The exchanger of the address's domain (the text after the first "@"): up to
// three tries per server, each waiting (timeout + 150) / 3 + 100 * try ms.
// ETelvanSocketError "Cannot resolve the "<domain>" MX record." when none answers.
std::string LookupMailExchanger(std::string_view address, std::uint32_t timeoutMs, const TDnsSettings& settings);

}  // namespace reporting

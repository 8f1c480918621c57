// The MX lookup: query bytes (by hand and as dnslib reads them), replies with
// compression, preferences and hostile shapes, the server list, and lookups
// against a dnslib server on the loopback interface.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "reporting/delivery/mx_lookup.h"
#include "reporting/tests/delivery/peer_process.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace reporting;
using kvtest::PeerProcess;

std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(MxQuery, BytesOfTheQuery) {
    // id, flags RD, one question, "example.test" as labels, type MX, class IN.
    EXPECT_EQ(BuildMxQuery("example.test", 0x4141),
              Bytes({0x41, 0x41, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 4, 't', 'e',
                     's', 't', 0, 0, 15, 0, 1}));
    EXPECT_EQ(BuildMxQuery("example.test.", 0x4141), BuildMxQuery("example.test", 0x4141));
    for (const std::string& bad : std::vector<std::string>{"", "a..b", ".a", std::string(64, 'x') + ".test", std::string(254, 'a')})
        EXPECT_EQ(BuildMxQuery(bad, 1), "") << bad;
    EXPECT_NE(BuildMxQuery(std::string(63, 'x') + ".test", 1), "");
}

// A response header for id 0x1234 with the question "a.test" MX IN.
std::string Response(int answers, int flags = 0x8180) {
    return Bytes({0x12, 0x34, flags >> 8, flags & 0xFF, 0, 1, 0, answers, 0, 0, 0, 0, 1, 'a', 4, 't', 'e', 's', 't', 0,
                  0, 15, 0, 1});
}
std::string Mx(std::string owner, int preference, std::string exchange, int type = 15) {
    std::string data = Bytes({preference >> 8, preference & 0xFF}) + exchange;
    return owner + Bytes({0, type, 0, 1, 0, 0, 0, 60, 0, static_cast<int>(data.size())}) + data;
}
const std::string kToQuestion = Bytes({0xC0, 12});

TEST(MxResponse, ReadsNamesWithCompressionAndTakesTheLowestPreference) {
    // Owner as a full name (not a pointer), exchange "mx2" + pointer to "a.test".
    std::string r = Response(3) + Mx(Bytes({1, 'a', 4, 't', 'e', 's', 't', 0}), 20, Bytes({3, 'm', 'x', '2', 0xC0, 12})) +
                    Mx(kToQuestion, 5, Bytes({3, 'm', 'x', '1', 0xC0, 12})) +
                    Mx(kToQuestion, 10, Bytes({3, 'm', 'x', '3', 0})) ;
    EXPECT_EQ(ParseMxResponse(r, 0x1234), "mx1.a.test");
    std::size_t next = 0;
    EXPECT_EQ(ReadDnsName(r, 12, next).value(), "a.test");
    EXPECT_EQ(next, 20u);
}

TEST(MxResponse, RefusesWhatIsNotAnAnswerToThisQuery) {
    const std::string good = Response(1) + Mx(kToQuestion, 10, Bytes({2, 'm', 'x', 0xC0, 12}));
    ASSERT_EQ(ParseMxResponse(good, 0x1234), "mx.a.test");
    const std::pair<const char*, std::string> cases[] = {
        {"other identifier", good},
        {"a query, not a response", Response(1, 0x0100) + good.substr(24)},
        {"error code", Response(1, 0x8183) + good.substr(24)},
        {"CNAME only", Response(1) + Mx(kToQuestion, 0, Bytes({5, 'a', 'l', 'i', 'a', 's', 0}), 5)},
        {"truncated data", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 11)},
        {"no answers", Response(0)},
    };
    for (const auto& [what, reply] : cases)
        EXPECT_EQ(ParseMxResponse(reply, std::string(what) == "other identifier" ? 0x9999 : 0x1234), "") << what;
}

TEST(MxResponse, HostileNamesEndWithoutAName) {
    std::size_t next = 0;
    const std::pair<const char*, std::string> names[] = {
        {"pointer to itself", Bytes({0xC0, 0})},
        {"two pointers in a ring", Bytes({1, 'a', 0xC0, 4, 0xC0, 0})},
        {"forward pointer", Bytes({0xC0, 2, 1, 'a', 0})},
        {"label past the end", Bytes({5, 'a', 'b'})},
        {"no terminating zero", Bytes({1, 'a'})},
        {"reserved label type", Bytes({0x40, 'a', 0})},
        {"dot inside a label", Bytes({3, 'a', '.', 'b', 0})},
        {"control byte", Bytes({2, 'a', 0x0A, 0})},
    };
    for (const auto& [what, name] : names) EXPECT_FALSE(ReadDnsName(name, 0, next).has_value()) << what;
    // A name of more than 255 bytes.
    std::string longName;
    for (int i = 0; i < 5; ++i) longName += static_cast<char>(60) + std::string(60, 'x');
    EXPECT_FALSE(ReadDnsName(longName + '\0', 0, next).has_value());
    // More than 16 pointers, each leading back to the one before.
    std::string chain = Bytes({1, 'a', 0});
    std::size_t target = 0;
    for (int i = 0; i < 20; ++i) {
        const std::size_t here = chain.size();
        chain += Bytes({0xC0, static_cast<int>(target)});
        target = here;
    }
    EXPECT_FALSE(ReadDnsName(chain, target, next).has_value());
    // The exchange name may not run outside its record's data.
    const std::string escaping = Response(1) + kToQuestion + Bytes({0, 15, 0, 1, 0, 0, 0, 60, 0, 4, 0, 10, 2, 'm'}) +
                                 Bytes({'x', 0});
    EXPECT_EQ(ParseMxResponse(escaping, 0x1234), "");
}

TEST(DnsServers, ResolverConfigurationThenFallback) {
    kvtest::TempDir dir;
    std::ofstream(dir.File("resolv.conf")) << "# comment\nsearch example.test\nnameserver 127.0.0.53\n"
                                              "nameserver 0.0.0.0\nnameserver ::1\nnameserver\t10.1.2.3 \n";
    TDnsSettings s;
    s.ResolvConfFile = dir.File("resolv.conf");
    s.FallbackServer = "127.9.9.9";
    EXPECT_EQ(GetDnsServers(s), (std::vector<std::string>{"127.0.0.53", "10.1.2.3", "127.9.9.9"}));
    s.FallbackServer = "";
    s.ResolvConfFile = dir.File("missing");
    EXPECT_TRUE(GetDnsServers(s).empty());
}

// Settings that ask only the peer: a resolver file naming it, no fallback.
struct LoopbackDns {
    kvtest::TempDir dir;
    TDnsSettings settings;
    explicit LoopbackDns(const std::vector<std::string>& servers, std::uint16_t port) {
        std::ofstream out(dir.File("resolv.conf"));
        for (const auto& s : servers) out << "nameserver " << s << "\n";
        settings.ResolvConfFile = dir.File("resolv.conf");
        settings.FallbackServer = "";
        settings.Port = port;
        settings.Timings.SilenceMs = 30;
    }
};

#define REQUIRE_DNSLIB() KV_REQUIRE_PYTHON_MODULE("dnslib")

TEST(MxLookup, AsksTheServerAndTakesTheLowestPreference) {
    REQUIRE_DNSLIB();
    PeerProcess dns("dns_peer.py", {"--mx", "two.test=20:backup.two.test,5:127.77.0.3"});
    ASSERT_NE(dns.Port(), 0) << dns.StartError();
    LoopbackDns loop({"127.0.0.1"}, dns.Port());
    EXPECT_EQ(LookupMailExchanger("someone@two.test", 3000, loop.settings), "127.77.0.3");
    EXPECT_EQ(LookupMailExchanger("someone@two.test", 3000, loop.settings), "127.77.0.3");
    const auto lines = dns.Stop();
    ASSERT_EQ(lines.size(), 2u);
    // dnslib reads the query: one question for the domain, MX, IN, recursion desired.
    for (const auto& line : lines) {
        EXPECT_EQ(line.substr(0, 6), "QUERY ");
        EXPECT_NE(line.find(" two.test MX 1 1 1"), std::string::npos) << line;
    }
    EXPECT_NE(lines[0].substr(6, lines[0].find(' ', 6) - 6), "") << "identifier";
}

// Each failure (an endless chain of names, a reply to another query, an alias, silence, no such domain)
// ends in the lookup error after exactly three tries of the one server.
TEST(MxLookup, FailuresEndInTheLookupErrorAfterThreeTries) {
    REQUIRE_DNSLIB();
    for (const char* mode : {"loop", "wrong-id", "cname", "silent", "normal"}) {
        PeerProcess dns("dns_peer.py", {"--mode", mode, "--mx", "one.test=10:mx.one.test"});
        ASSERT_NE(dns.Port(), 0) << dns.StartError();
        LoopbackDns loop({"127.0.0.1"}, dns.Port());
        try {
            // "normal" is asked for a domain it does not know: NXDOMAIN.
            LookupMailExchanger(std::string(mode) == "normal" ? "x@none.test" : "x@one.test", 300, loop.settings);
            ADD_FAILURE() << mode << ": no error";
        } catch (const ETelvanSocketError& e) {
            EXPECT_STREQ(e.what(), std::string(mode) == "normal" ? "Cannot resolve the \"none.test\" MX record."
                                                                  : "Cannot resolve the \"one.test\" MX record.")
                << mode;
        }
        EXPECT_EQ(dns.Stop().size(), 3u) << mode << ": three tries";
    }
}

// A server that refuses is passed for the next at once: its refusal, not a time-out, ends each try. The
// lookup is given an hour, so only the refusal can let it finish; the test waits a minute for it.
TEST(MxLookup, ServerThatRefusesIsPassedForTheNext) {
    REQUIRE_DNSLIB();
    PeerProcess dns("dns_peer.py", {"--host", "127.0.0.2", "--mx", "one.test=10:mx.one.test"});
    ASSERT_NE(dns.Port(), 0) << dns.StartError();
    // 127.0.0.1 has nothing on that port: its tries are refused.
    LoopbackDns loop({"127.0.0.1", "127.0.0.2"}, dns.Port());
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> found = answer->get_future();
    // Detached with copies of what it uses: a lookup that waits out its hour outlives the test harmlessly.
    std::thread([answer, settings = loop.settings] {
        try {
            answer->set_value(LookupMailExchanger("one.test", 3'600'000, settings));
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    }).detach();
    ASSERT_EQ(found.wait_for(std::chrono::minutes(1)), std::future_status::ready)
        << "the refusing server was waited for, not passed";
    EXPECT_EQ(found.get(), "mx.one.test");
    EXPECT_EQ(dns.Stop().size(), 1u) << "one query reached the server that answers";
}

}  // namespace

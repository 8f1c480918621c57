// The leak tracker in a program that opted in, through the probe run as a
// child process. Each copy of the probe gets a data block whose first leak
// byte is the options under test (the block is written by the build tool and
// the byte set here). Outside oracles: valgrind --leak-check=full on the
// plain build of the same probe for leak sites, counts and sizes, addr2line
// for the tracker's addresses, and glibc's own abort on a double free of the
// plain build (so the scenario is known to be one).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"

namespace {

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Copies of the probe with a data block carrying the given leak options
// (-1: no block), made once per test program.
class LeakProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new kvtest::TempDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        copies_.clear();
    }

    static std::string Copy(int options) {
        auto it = copies_.find(options);
        if (it != copies_.end()) return it->second;
        const std::string copy = dir_->File("leak_probe_" + std::to_string(options));
        EXPECT_EQ(kvtest::RunProcess({"cp", TRACING_LEAK_PROBE, copy}).exitCode, 0);
        if (options < 0) {
            EXPECT_EQ(kvtest::RunProcess({"objcopy", "--remove-section", ".VnDATA", copy}).exitCode, 0);
        } else {
            // The block's file offset, from readelf; the first leak byte is its 15th byte.
            const auto sections = kvtest::RunProcess({"readelf", "-S", "-W", copy});
            std::smatch m;
            const std::regex row(R"(\.VnDATA\s+\S+\s+[0-9a-f]+\s+([0-9a-f]+))");
            EXPECT_TRUE(std::regex_search(sections.out, m, row)) << sections.out;
            const auto offset = std::stoull(m[1], nullptr, 16);
            std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(offset + 14));
            file.put(static_cast<char>(options));
        }
        copies_[options] = copy;
        return copy;
    }
    static kvtest::ProcessResult Run(int options, const std::string& scenario, const std::string& mode) {
        // The probes leak on purpose: the sanitizers' own leak check stays out of their exit status.
        const kvtest::ScopedEnv env{{"ASAN_OPTIONS", "detect_leaks=0"}};
        return kvtest::RunProcess({Copy(options), scenario, mode});
    }

    static kvtest::TempDir* dir_;
    static std::map<int, std::string> copies_;
};
kvtest::TempDir* LeakProbe::dir_ = nullptr;
std::map<int, std::string> LeakProbe::copies_;

struct Leak {
    std::string type;
    std::size_t size = 0;
    unsigned count = 0;
    std::vector<std::uint64_t> stack;
};

std::vector<Leak> ParseLeaks(const std::string& out, std::uint64_t* base) {
    std::vector<Leak> leaks;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "base") {
            std::string value;
            words >> value;
            *base = std::stoull(value, nullptr, 16);
        } else if (head == "leak") {
            Leak leak;
            words >> leak.type >> leak.size >> leak.count;
            std::string a;
            while (words >> a) leak.stack.push_back(std::stoull(a, nullptr, 16));
            leaks.push_back(leak);
        }
    }
    return leaks;
}

// "function|file:line" of probe addresses, by one run of addr2line.
std::vector<std::string> SitesOf(const std::string& program, const std::vector<std::uint64_t>& offsets) {
    std::vector<std::string> argv{"addr2line", "-f", "-C", "-e", program};
    for (std::uint64_t offset : offsets) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%#llx", static_cast<unsigned long long>(offset));
        argv.push_back(hex);
    }
    const auto r = kvtest::RunProcess(argv);
    std::istringstream in(r.out);
    std::vector<std::string> sites;
    std::string function, place;
    while (std::getline(in, function) && std::getline(in, place)) {
        const auto slash = place.rfind('/');
        if (slash != std::string::npos) place = place.substr(slash + 1);
        const auto blank = place.find(' ');
        if (blank != std::string::npos) place = place.substr(0, blank);
        sites.push_back(function + "|" + place);
    }
    return sites;
}

struct SiteTotal {
    std::size_t size = 0;
    unsigned count = 0;
    bool operator==(const SiteTotal& o) const { return size == o.size && count == o.count; }
};

// Valgrind's definitely lost records of the probe's own code: the first frame
// below the allocator, with the bytes and blocks.
std::map<std::string, SiteTotal> ValgrindLeaks(const std::string& scenario) {
    const auto r = kvtest::RunProcess({"valgrind", "--leak-check=full", "--show-leak-kinds=definite,indirect",
                                       TRACING_LEAK_PROBE_PLAIN, scenario});
    std::map<std::string, SiteTotal> sites;
    // "24 bytes in 1 blocks are ..." or, for a block that owns others,
    // "120 (24 direct, 96 indirect) bytes in 1 blocks are ...": its own bytes are the direct ones.
    const std::regex record(
        R"(==\d+== ([\d,]+)(?: \(([\d,]+) direct, [\d,]+ indirect\))? bytes in ([\d,]+) blocks are (definitely|indirectly) lost)");
    const std::regex frame(R"(==\d+==    (?:at|by) 0x[0-9A-F]+: (.*) \((.*?)\)$)");
    std::istringstream in(r.err);
    std::string line;
    bool inRecord = false;
    SiteTotal current;
    auto number = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return std::stoul(s);
    };
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, record)) {
            inRecord = true;
            current = SiteTotal{number(m[2].matched ? m[2] : m[1]), static_cast<unsigned>(number(m[3]))};
            continue;
        }
        if (inRecord && std::regex_search(line, m, frame)) {
            const std::string function = m[1], place = m[2];
            if (place.find("vg_replace_malloc") != std::string::npos || place.find("vgpreload") != std::string::npos)
                continue;
            inRecord = false;
            if (place.find("leak_probe.cc") == std::string::npos) continue;
            SiteTotal& s = sites[function + "|" + place];
            s.size += current.size;
            s.count += current.count;
        }
    }
    return sites;
}

std::map<std::string, SiteTotal> TrackerLeaks(const std::string& program, const std::string& out) {
    std::uint64_t base = 0;
    std::map<std::string, SiteTotal> sites;
    std::vector<Leak> leaks;
    std::vector<std::uint64_t> offsets;
    for (const Leak& leak : ParseLeaks(out, &base)) {
        if (leak.stack.empty() || leak.stack[0] < base) continue;
        leaks.push_back(leak);
        offsets.push_back(leak.stack[0] - base);
    }
    if (leaks.empty()) return sites;
    const auto names = SitesOf(program, offsets);
    EXPECT_EQ(names.size(), leaks.size());
    for (std::size_t i = 0; i < leaks.size() && i < names.size(); ++i) {
        if (names[i].find("leak_probe.cc") == std::string::npos) continue;
        SiteTotal& s = sites[names[i]];
        s.size += leaks[i].size;
        s.count += leaks[i].count;
    }
    return sites;
}

TEST_F(LeakProbe, TrackingStartsFromTheLeakByteOfTheDataBlock) {
    EXPECT_NE(Run(-1, "sites", "tracker").out.find("tracking off options 0"), std::string::npos);
    EXPECT_NE(Run(0x10, "sites", "tracker").out.find("tracking off"), std::string::npos);
    const auto on = Run(0x11, "sites", "tracker");
    EXPECT_NE(on.out.find("tracking on options 17"), std::string::npos) << on.out;
    EXPECT_NE(on.out.find("begin"), std::string::npos);
    // Without tracking nothing is reported.
    EXPECT_EQ(Run(-1, "sites", "tracker").out.find("begin"), std::string::npos);
}

TEST_F(LeakProbe, FindsWhatValgrindFinds) {
    if (Sanitized()) GTEST_SKIP() << "valgrind cannot run a sanitized program";
    KV_REQUIRE_PROGRAM("valgrind");
    // Two blocks of one site and an object; an object whose constructor
    // allocated two blocks (valgrind: indirectly lost, under the constructor).
    for (const char* scenario : {"sites", "fold"}) {
        SCOPED_TRACE(scenario);
        const auto expected = ValgrindLeaks(scenario);
        ASSERT_FALSE(expected.empty());
        const auto run = Run(0x01, scenario, "tracker");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto found = TrackerLeaks(Copy(0x01), run.out);
        EXPECT_EQ(found.size(), expected.size());
        for (const auto& [site, total] : expected) {
            SCOPED_TRACE(site);
            ASSERT_EQ(found.count(site), 1u);
            EXPECT_EQ(found.at(site).size, total.size);
            EXPECT_EQ(found.at(site).count, total.count);
        }
    }
}

TEST_F(LeakProbe, TwoThousandLeaksGiveTheFirst1025) {
    const auto run = Run(0x01, "many", "tracker");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One site in 2,000 sizes: no two group, and the cap keeps the oldest 1,025.
    const auto found = TrackerLeaks(Copy(0x01), run.out);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found.begin()->first.find("SiteOfSize"), std::string::npos) << found.begin()->first;
    EXPECT_EQ(found.begin()->second.count, 1025u);
    EXPECT_EQ(found.begin()->second.size, 1025u * 1026u / 2u);
    EXPECT_EQ(CountOf(run.out, "leak "), 1025);
}

TEST_F(LeakProbe, ObjectsAreNamedAndTheirOwnBlocksFoldedWithBit1) {
    const auto plain = Run(0x01, "fold", "tracker");
    EXPECT_EQ(CountOf(plain.out, "leak "), 3) << plain.out;
    EXPECT_NE(plain.out.find("leak Owner 24 1"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("leak Data 40 1"), std::string::npos);
    EXPECT_NE(plain.out.find("leak Data 56 1"), std::string::npos);
    const auto folded = Run(0x03, "fold", "tracker");
    EXPECT_EQ(CountOf(folded.out, "leak "), 1) << folded.out;
    EXPECT_NE(folded.out.find("leak Owner 120 1"), std::string::npos) << folded.out;
}

TEST_F(LeakProbe, ThreadsAllocatingAndReleasingAtOnceKeepTheListWhole) {
    const auto r = Run(0x11, "threads", "tracker");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("overrun"), std::string::npos);
    EXPECT_EQ(r.out.find("double"), std::string::npos);
    const auto found = TrackerLeaks(Copy(0x11), r.out);
    ASSERT_EQ(found.size(), 1u) << r.out;
    EXPECT_NE(found.begin()->first.find("SiteOfSize"), std::string::npos);
    EXPECT_EQ(found.begin()->second.count, 40u);
    EXPECT_EQ(found.begin()->second.size, 40u * 32u);
}

TEST_F(LeakProbe, NoLeaksNoHandlerCall) {
    const auto r = Run(0x1F, "nothing", "tracker");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("done"), std::string::npos);
    EXPECT_EQ(r.out.find("begin"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("leak "), std::string::npos);
}

TEST_F(LeakProbe, TheLibraryReportsTheLeaksAsOneMemoryLeakAtExit) {
    // The probe is a console program: the library's reports go to standard output.
    const auto r = Run(0x01, "sites", "library");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 2 x 24 bytes from one site and one 24-byte object; nothing of the library's own.
    EXPECT_EQ(CountOf(r.out, "TelvanLog report"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "Exception: EMemoryLeak"), 1) << r.out;
    EXPECT_NE(r.out.find("Memory Leak: Total size=72 - Count=3"), std::string::npos) << r.out;
    // After the program's end.
    EXPECT_LT(r.out.find("done"), r.out.find("TelvanLog report"));
    const auto none = Run(0x01, "nothing", "library");
    EXPECT_EQ(none.out.find("EMemoryLeak"), std::string::npos) << none.out;
}

TEST_F(LeakProbe, OverrunAndDoubleReleaseEndWithTheLibrarysReportNotGlibcsAbort) {
    // AddressSanitizer stops the probe at the overrun write itself, before the tracker's check can see it.
    if (Sanitized()) GTEST_SKIP() << "the sanitizer catches the overrun first";
    struct Case {
        const char* scenario;
        int options;
        const char* report;  // nullptr: nothing reported
    };
    const Case cases[] = {
        {"overrun", 0x11, "EMemoryOverrun"},
        {"overrun", 0x01, nullptr},
        {"double", 0x11, "EMultiFree"},
        {"double", 0x01, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + std::to_string(c.options));
        const auto r = Run(c.options, c.scenario, "library");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("done"), std::string::npos);
        EXPECT_EQ(r.err.find("free()"), std::string::npos) << r.err;
        if (c.report != nullptr) {
            // One report (the call stack may name the finding's class too,
            // in the frame of the template that raises it).
            EXPECT_EQ(CountOf(r.out, "TelvanLog report"), 1) << r.out;
            EXPECT_EQ(CountOf(r.out, std::string("Exception: ") + c.report), 1) << r.out;
            EXPECT_NE(r.out.find(std::string(c.report) == "EMultiFree" ? "Multi Free memory leak"
                                                                       : "Memory Overrun leak"),
                      std::string::npos);
        } else {
            EXPECT_EQ(r.out.find("TelvanLog report"), std::string::npos) << r.out;
        }
    }
    // The same double release without the tracker is glibc's abort.
    if (!Sanitized()) {
        const auto plain = kvtest::RunProcess({TRACING_LEAK_PROBE_PLAIN, "double"});
        EXPECT_EQ(plain.exitCode, 128 + SIGABRT) << plain.err;
        EXPECT_NE(plain.err.find("free()"), std::string::npos) << plain.err;
    }
}

}  // namespace

// Helpers of the web delivery tests.
#include "reporting/tests/web/web_peers.h"

#include <fstream>
#include <sstream>

#include "tools/testsupport/testsupport.h"

// libcurl 7.88 keeps the node of its list of cookie file names when a handle
// is reset before that list was read; the bytes are libcurl's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcurl.so"; }

namespace webtest {

namespace {

// An empty field between separators is kept, but one at the end is lost: "a\t\tb" gives three
// parts, "a\t" gives one and an empty line none. Callers must check the size before indexing.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Field names and values come with CR, LF, TAB and backslash escaped.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        // A character other than r, n or t stands for itself, which turns a doubled backslash into
        // one.
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

}  // namespace

// The name is compared with case, the first match wins, and a missing header looks the same as an
// empty one.
std::string ParsedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : Headers)
        if (k == name) return v;
    return {};
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

ParsedRequest ParseRequest(const std::string& rawFile, const std::string& outDir) {
    ParsedRequest r;
    const auto result = kvtest::RunOracle("http_request_parse.py", {rawFile, outDir});
    // A failed run is recorded but parsing goes on; without a DEFECTS line, Defects stays -1.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        const auto f = Split(line, '\t');
        if (f.empty()) continue;
        // Records with too few fields are skipped, except QUERY and FIELD, where Split has dropped
        // an empty last value: "QUERY\ta\t" yields the pair "a" and "".
        if (f[0] == "LINE" && f.size() > 1) r.Line = f[1];
        else if (f[0] == "HEADER" && f.size() > 2) r.Headers.emplace_back(f[1], f[2]);
        else if (f[0] == "AUTH" && f.size() > 1) r.Auth = f[1];
        else if (f[0] == "BODY" && f.size() > 1) r.BodyLength = std::stoul(f[1]);
        else if (f[0] == "PART" && f.size() > 5) r.Parts.push_back({f[2], f[3], f[4], ReadAll(f[5])});
        else if (f[0] == "QUERY")
            r.Query.emplace_back(Unescape(f.size() > 1 ? f[1] : ""), Unescape(f.size() > 2 ? f[2] : ""));
        else if (f[0] == "FIELD")
            r.Fields.emplace_back(Unescape(f.size() > 1 ? f[1] : ""), Unescape(f.size() > 2 ? f[2] : ""));
        else if (f[0] == "DEFECTS" && f.size() > 1) r.Defects = std::stoi(f[1]);
    }
    return r;
}

std::vector<std::string> RequestFiles(const std::vector<std::string>& peerLines) {
    std::vector<std::string> files;
    for (const auto& line : peerLines)
        if (line.rfind("REQUEST ", 0) == 0) files.push_back(line.substr(8));
    return files;
}

// The space is part of the match, so key "PORT" does not find "PORTS 1".
std::string LineValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const auto& line : lines)
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

}  // namespace webtest

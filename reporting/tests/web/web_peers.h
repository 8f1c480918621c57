// Helpers of the web delivery tests: the loopback peers of tools/peers and the
// request oracle (Python's email and urllib parsers) that reads what a peer
// recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "reporting/tests/delivery/peer_process.h"

namespace webtest {

// What tools/oracles/http_request_parse.py found in one recorded request.
struct ParsedRequest {
    std::string Line;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Auth;
    std::size_t BodyLength = 0;
    struct Part {
        std::string Name, FileName, ContentType, Bytes;
    };
    std::vector<Part> Parts;
    std::vector<std::pair<std::string, std::string>> Fields;
    std::vector<std::pair<std::string, std::string>> Query;  // of the request target
    int Defects = -1;
    std::string Header(const std::string& name) const;
};

ParsedRequest ParseRequest(const std::string& rawFile, const std::string& outDir);
// The files of the "REQUEST <file>" lines of a stopped web peer.
std::vector<std::string> RequestFiles(const std::vector<std::string>& peerLines);
// The value after "<key> " of the first line that starts with it.
std::string LineValue(const std::vector<std::string>& lines, const std::string& key);
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& content);

}  // namespace webtest

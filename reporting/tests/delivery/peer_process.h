// A peer server of the delivery tests: a script of tools/peers run by the
// distribution's python3, listening on the loopback interface. It says
// "READY <port>" when it listens and reports what it received when its standard
// input closes. Every wait is bounded; a peer that does not end is killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

class PeerProcess {
public:
    // Starts tools/peers/<script> with the arguments; Port() is 0 when it did not start.
    PeerProcess(const std::string& script, const std::vector<std::string>& args);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    std::uint16_t Port() const { return port_; }
    const std::string& StartError() const { return error_; }
    // Closes the peer's input and returns the lines it printed after READY.
    std::vector<std::string> Stop();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
    std::string pending_;
};

// True when the distribution's python3 has the peer's module (skips locally, fails on CI).
bool PeerModuleAvailable(const std::string& module);

}  // namespace kvtest

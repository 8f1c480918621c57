// A small blocking IPv4 socket client and the SMTP client on it. Replies are
// read until the peer has been silent for a while (one second by default); a
// session log keeps the connection line, every command sent and every byte
// received, so that an error text can show the whole conversation. Credentials
// of a login never reach the log: their lines are logged masked.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/delivery/winsock.h"

namespace reporting {

// How long the client waits. The defaults are the mail client's; tests shorten them.
struct TSocketTimings {
    std::uint32_t SilenceMs = 1000;          // a reply ends after this much silence
    std::size_t MaxReplyBytes = 64 * 1024;   // a longer reply is an error
};

// What a masked line of the session log reads.
inline constexpr std::string_view kMaskedLogLine = "********\r\n";

class TTelvanClientSocket {
public:
    // Called after each piece that SendText sends: the position just behind the
    // piece (bytes sent so far + 1) and the length of the whole text.
    using SentHandler = std::function<void(TTelvanClientSocket& sender, std::uint32_t position, std::uint32_t total)>;

    TTelvanClientSocket(std::string host, std::uint16_t port, bool stream, std::uint32_t timeoutMs,
                        TSocketTimings timings = {});
    virtual ~TTelvanClientSocket();
    TTelvanClientSocket(const TTelvanClientSocket&) = delete;
    TTelvanClientSocket& operator=(const TTelvanClientSocket&) = delete;

    virtual void Connect();
    virtual void Close();

    // Bytes sent; 0 when not connected, -1 for a send that would block.
    int SendBuffer(const void* data, int length);
    // Sends in pieces of at most 1024 bytes; the sum of what SendBuffer returned.
    int SendText(std::string_view text);
    // size -1 asks for the number of bytes waiting.
    int Receive(void* buffer, int size);
    // What is waiting now and what follows before a silence; empty when nothing waits.
    std::string ReadAvailable();
    // ReadAvailable until something arrived or the time-out passed; empty then.
    std::string WaitReply();
    // WaitReply; "Socket timeout." when nothing arrived.
    std::string ReadReply();

    // The first IPv4 address of the host (network order); 0 when there is none.
    static std::uint32_t ResolveHost(const std::string& host);
    // Raises ETelvanSocketError with the message decorated by the logs and the
    // destination, cut at 1024 characters. A message equal to the session log
    // (a refused reply) is taken as it stands.
    [[noreturn]] void RaiseSocketError(const std::string& message) const;

    bool Connected() const { return connected_; }
    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }
    const std::string& SessionLog() const { return sessionLog_; }
    const std::string& ReplyText() const { return replyText_; }
    const sockaddr_in& Address() const { return address_; }
    void SetOnSent(SentHandler handler) { onSent_ = std::move(handler); }

protected:
    void AppendSessionLog(std::string_view text) { sessionLog_ += text; }
    void ClearReplyText() { replyText_.clear(); }

private:
    // Waits for the socket to become readable; true when it did within ms.
    bool WaitReadable(int ms, bool& closed);

    sockaddr_in address_{};
    std::string host_;
    std::uint16_t port_;
    int socketType_;
    std::uint32_t timeoutMs_;
    TSocketTimings timings_;
    bool connected_ = false;
    TSocket socket_ = kInvalidSocket;
    std::string sessionLog_;
    std::string replyText_;
    SentHandler onSent_;
};

class TTelvanClientSMTP : public TTelvanClientSocket {
public:
    using TTelvanClientSocket::TTelvanClientSocket;

    // The socket's connect, then the greeting must be 220.
    void Connect() override;
    // Reads the reply; true when its leading number is one of the accepted codes.
    bool CheckReply(std::initializer_list<std::uint16_t> accepted);
    // Sends one command line and checks its reply; a refused reply raises with
    // the session log. An empty command is false (nothing sent). With
    // maskInLog the line is logged as kMaskedLogLine (login credentials).
    bool SendCommand(std::string command, std::initializer_list<std::uint16_t> accepted, bool maskInLog = false);
};

// Milliseconds of the monotonic clock, as a 32-bit tick count.
std::uint32_t TickCount();

}  // namespace reporting

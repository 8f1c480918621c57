// The blocking socket client and the SMTP client. Reading follows the peer's
// silences (see client_socket.h); every wait is bounded by the socket's
// time-out and every reply by a size limit, so a peer that never stops talking
// ends in an error instead of holding the delivery for ever.
#include "reporting/delivery/client_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace reporting {

namespace {

constexpr int kPieceSize = 1024;
constexpr std::size_t kErrorTextLimit = 1024;  // characters

// The first `limit` code points of a UTF-8 text.
std::string CutCharacters(const std::string& text, std::size_t limit, bool& cut) {
    // Continuation bytes (10xxxxxx) are skipped, so only the first byte of a code point counts and
    // the cut never falls inside one. With limit 2, "aéb" reaches count 2 at the "b", byte 3, and
    // yields "aé". A text of exactly `limit` code points comes back whole, with cut false.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == limit) {
            cut = true;
            return text.substr(0, i);
        }
        ++count;
    }
    cut = false;
    return text;
}

std::string QuotedSystemMessage(int code) { return "\"" + SystemErrorMessage(code) + "\""; }

}  // namespace

// Milliseconds of the monotonic clock, so setting the system time does not disturb a wait. The
// value wraps after about 49.7 days; callers must subtract two readings as unsigned numbers, which
// stays right across the wrap: 0x10 - 0xFFFFFFF0 is 32 ms.
std::uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

TTelvanClientSocket::TTelvanClientSocket(std::string host, std::uint16_t port, bool stream, std::uint32_t timeoutMs,
                                         TSocketTimings timings)
    : host_(std::move(host)), port_(port), socketType_(stream ? 1 : 2), timeoutMs_(timeoutMs), timings_(timings) {
    address_.sin_family = AF_INET;
}

TTelvanClientSocket::~TTelvanClientSocket() {
    try {
        if (connected_ || socket_ != kInvalidSocket) Close();
    } catch (...) {
        // A failed close while freeing the object has nobody to tell.
    }
}

std::uint32_t TTelvanClientSocket::ResolveHost(const std::string& host) { return WsGetHostByName(host); }

void TTelvanClientSocket::Connect() {
    if (connected_) return;
    StartWinSock();
    TSocket s = WsSocket(AF_INET, socketType_ == 1 ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (s == kInvalidSocket) RaiseSocketError("Invalid socket: " + QuotedSystemMessage(WSAGetLastError()) + ".");
    socket_ = s;
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = ResolveHost(host_);
    address_.sin_port = WsHtons(port_);
    // Address 0 stands for a name that did not resolve. The socket already exists here, so it is
    // closed and its field reset before raising; otherwise the destructor would close it a second
    // time.
    if (address_.sin_addr.s_addr == 0) {
        WsCloseSocket(socket_);
        socket_ = kInvalidSocket;
        throw ETelvanSocketError("Unable to resolve host \"" + host_ + "\".");
    }
    WSAAsyncSelect(socket_, nullptr, 0, 0);
    std::uint32_t blocking = 0;
    WsIoctlSocket(socket_, kFionBio, &blocking);
    // A blocking connect or send to a peer that never answers would wait for
    // minutes: both are bounded by the socket's time-out.
    timeval tv{static_cast<time_t>(timeoutMs_ / 1000), static_cast<suseconds_t>((timeoutMs_ % 1000) * 1000)};
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // The error code is fetched before the socket is closed, since closing may replace it. A
    // connect that runs into the send time-out ends with EINPROGRESS on Linux, which would read as
    // if it were still going on; it is reported as ETIMEDOUT.
    if (WsConnect(socket_, &address_, sizeof address_) != 0) {
        int code = WSAGetLastError();
        if (code == EINPROGRESS || IsWouldBlockError(code)) code = ETIMEDOUT;
        WsCloseSocket(socket_);
        socket_ = kInvalidSocket;
        RaiseSocketError("Connection error: " + QuotedSystemMessage(code));
    }
    connected_ = socket_ != kInvalidSocket;
    // The address is held in network byte order, so its bytes in memory are already in dotted
    // order: 7F 00 00 01 gives 127.0.0.1.
    const auto* a = reinterpret_cast<const unsigned char*>(&address_.sin_addr.s_addr);
    sessionLog_ = "Connected to " + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) +
                  "." + std::to_string(a[3]) + " port " + std::to_string(port_) + "\r\n";
    replyText_.clear();
}

// On failure the socket is marked invalid before raising, so neither a second Close nor the
// destructor tries the same descriptor again. Success also empties both logs: whoever needs the
// session log must take it before closing.
void TTelvanClientSocket::Close() {
    if (socket_ != kInvalidSocket && WsCloseSocket(socket_) != 0) {
        int code = WSAGetLastError();
        socket_ = kInvalidSocket;
        connected_ = false;
        RaiseSocketError("Cannot close the socket: " + QuotedSystemMessage(code));
    }
    socket_ = kInvalidSocket;
    address_ = sockaddr_in{};
    address_.sin_family = AF_INET;
    connected_ = false;
    sessionLog_.clear();
    replyText_.clear();
}

// Returns 0 when not connected, otherwise what the send gave, which may be less than length. A
// would-block result, as the send time-out produces, leaves the connection open and returns
// kSocketError; other errors close it first.
int TTelvanClientSocket::SendBuffer(const void* data, int length) {
    if (!connected_) return 0;
    int sent = WsSend(socket_, data, length, 0);
    if (sent == kSocketError) {
        int code = WSAGetLastError();
        if (!IsWouldBlockError(code)) {
            Close();
            if (code != 0) RaiseSocketError("Error into \"send\": " + QuotedSystemMessage(code));
        }
    }
    // From here the reply text collects only what arrives after this send, so an error quotes the
    // answer to the latest data.
    replyText_.clear();
    return sent;
}

// Sends in pieces of 1024 bytes and reports progress after each complete one. 2500 bytes go as
// 1024, 1024 and 452, and the callback gets 1025, 2049 and 2501, the 1-based position after the
// piece. Success is a result equal to the text's length.
int TTelvanClientSocket::SendText(std::string_view text) {
    int total = 0;
    const auto length = static_cast<std::uint32_t>(text.size());
    for (std::size_t at = 0; at < text.size(); at += kPieceSize) {
        const int piece = static_cast<int>(std::min<std::size_t>(kPieceSize, text.size() - at));
        const int sent = SendBuffer(text.data() + at, piece);
        total += sent;
        if (sent != piece) break;  // what follows a lost piece would be garbage to the peer
        if (onSent_) onSent_(*this, static_cast<std::uint32_t>(at + piece + 1), length);
    }
    return total;
}

// With size -1 nothing is read and the buffer is not touched: the result is the number of bytes
// waiting. Otherwise 0 can mean that the peer closed the stream, and kSocketError that nothing was
// there yet.
int TTelvanClientSocket::Receive(void* buffer, int size) {
    if (!connected_) return 0;
    if (size == -1) {
        std::uint32_t waiting = 0;
        if (WsIoctlSocket(socket_, kFionRead, &waiting) != 0) {
            int code = WSAGetLastError();
            Close();
            RaiseSocketError("Error into \"recv\": " + QuotedSystemMessage(code));
        }
        return static_cast<int>(std::min<std::uint32_t>(waiting, 0x7FFFFFFF));
    }
    int got = WsRecv(socket_, buffer, size, 0);
    if (got == kSocketError) {
        int code = WSAGetLastError();
        if (!IsWouldBlockError(code)) {
            Close();
            if (code != 0) RaiseSocketError("Error into \"recv\": " + QuotedSystemMessage(code));
        }
    }
    return got;
}

bool TTelvanClientSocket::WaitReadable(int ms, bool& closed) {
    closed = false;
    pollfd p{socket_, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, std::max(ms, 0));
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return false;
    // A stream that is readable with no byte waiting has been closed by the peer. A datagram
    // socket is left out, because an empty datagram looks the same.
    if (socketType_ == 1 && (p.revents & (POLLIN | POLLHUP)) != 0 && Receive(nullptr, -1) == 0) closed = true;
    return true;
}

// Collects a reply until the peer is silent for SilenceMs or closes; returns empty at once when
// nothing is waiting. The bytes also go to the session log and the reply text, so an error raised
// midway can still quote them.
std::string TTelvanClientSocket::ReadAvailable() {
    std::string result;
    int waiting = Receive(nullptr, -1);
    if (waiting <= 0) return result;
    const std::uint32_t start = TickCount();
    std::vector<char> buffer;
    for (;;) {
        while (waiting > 0) {
            // One byte more than the limit is allowed in, so that an overlong reply can be told
            // from one that just fits. With a limit of 1000 and 990 bytes held, room is 11;
            // reaching 1001 raises, while exactly 1000 passes.
            const std::size_t room = timings_.MaxReplyBytes + 1 - result.size();
            const int chunk = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(waiting), room));
            buffer.resize(static_cast<std::size_t>(chunk));
            const int got = Receive(buffer.data(), chunk);
            if (got <= 0) break;
            result.append(buffer.data(), static_cast<std::size_t>(got));
            sessionLog_.append(buffer.data(), static_cast<std::size_t>(got));
            replyText_.append(buffer.data(), static_cast<std::size_t>(got));
            if (result.size() > timings_.MaxReplyBytes) RaiseSocketError("The server's reply is too long.");
            waiting -= got;
        }
        // A peer that keeps sending small pieces never leaves a silence, so the total time is
        // bounded too.
        if (TickCount() - start > timeoutMs_) RaiseSocketError("The server's reply does not end.");
        bool closed = false;
        if (!WaitReadable(static_cast<int>(timings_.SilenceMs), closed) || closed) break;
        waiting = Receive(nullptr, -1);
        if (waiting <= 0) break;
    }
    return result;
}

// Reads before looking at the clock, so data that has already arrived is returned even when the
// time is up. Waits come in slices of at most 50 ms; an empty result means no reply came.
std::string TTelvanClientSocket::WaitReply() {
    const std::uint32_t start = TickCount();
    for (;;) {
        std::string reply = ReadAvailable();
        if (!reply.empty()) return reply;
        const std::uint32_t elapsed = TickCount() - start;
        if (elapsed >= timeoutMs_ || !connected_) return {};
        bool closed = false;
        if (WaitReadable(static_cast<int>(std::min<std::uint32_t>(timeoutMs_ - elapsed, 50)), closed)) {
            if (closed) RaiseSocketError("Connection closed by the server.");
            if (Receive(nullptr, -1) == 0) {
                // A datagram socket with an error pending (a refused port) or an
                // empty datagram: reading it reports the one and drops the other.
                char byte;
                Receive(&byte, 1);
            }
        }
    }
}

std::string TTelvanClientSocket::ReadReply() {
    std::string reply = WaitReply();
    if (reply.empty()) RaiseSocketError("Socket timeout.");
    return reply;
}

void TTelvanClientSocket::RaiseSocketError(const std::string& message) const {
    std::string text;
    // An SMTP refusal passes the session log itself as the message, which is then found at 0;
    // adding the log again would print it twice.
    const std::size_t at = sessionLog_.find(message);
    if (at == std::string::npos) {
        text = message + "\r\n\r\nError log:\r\n" + replyText_ + "\r\n\r\nSocket log:\r\n" + sessionLog_;
    } else if (at != 0) {
        text = message + "\r\n\r\nError log:\r\n" + replyText_;
    } else {
        // A refused reply: the session log itself, then what the last reply said.
        text = message + "\r\n\r\nError log:\r\n" + replyText_;
    }
    text += "\r\n\r\nDestination: " + host_ + ":" + std::to_string(port_);
    bool cut = false;
    text = CutCharacters(text, kErrorTextLimit, cut);
    if (cut) text += "...";
    throw ETelvanSocketError(text);
}

void TTelvanClientSMTP::Connect() {
    TTelvanClientSocket::Connect();
    // The server speaks first: its greeting must be consumed here, or it would be taken for the
    // reply to the first command.
    if (!CheckReply({220})) RaiseSocketError(SessionLog());
}

// Only the leading digits of the whole reply decide: "250-first" followed by further lines counts
// as 250. A reply without leading digits, or with more than nine, is refused; a missing reply
// raises in ReadReply instead.
bool TTelvanClientSMTP::CheckReply(std::initializer_list<std::uint16_t> accepted) {
    const std::string reply = ReadReply();
    std::size_t digits = 0;
    while (digits < reply.size() && reply[digits] >= '0' && reply[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9) return false;
    const unsigned long code = std::stoul(reply.substr(0, digits));
    return std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

// Returns false only for an empty command; an incomplete send or an unaccepted reply raises. The
// line end is added when absent, and with maskInLog the session log, which error texts quote, gets
// a fixed line in place of the command.
bool TTelvanClientSMTP::SendCommand(std::string command, std::initializer_list<std::uint16_t> accepted,
                                    bool maskInLog) {
    if (command.empty()) return false;
    if (command.size() < 2 || command.compare(command.size() - 2, 2, "\r\n") != 0) command += "\r\n";
    bool accepted_ = false;
    if (SendText(command) == static_cast<int>(command.size())) {
        AppendSessionLog(maskInLog ? kMaskedLogLine : std::string_view(command));
        ClearReplyText();
        accepted_ = CheckReply(accepted);
    }
    if (!accepted_) RaiseSocketError(SessionLog());
    return true;
}

}  // namespace reporting

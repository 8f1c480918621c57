// The socket binding: each wrapper against the system's own calls on a
// loopback connection, and a function missing from the binding.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "reporting/delivery/client_socket.h"
#include "reporting/delivery/winsock.h"

namespace {

using namespace reporting;

struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

TEST(WinSockBinding, WrappersBehaveLikeTheSystemCallsOnLoopback) {
    ASSERT_TRUE(StartWinSock());
    Listener listener;
    EXPECT_EQ(WsHtons(0x1234), htons(0x1234));
    EXPECT_EQ(WsGetHostByName("127.0.0.1"), inet_addr("127.0.0.1"));
    EXPECT_EQ(WsGetHostByName("localhost"), inet_addr("127.0.0.1"));
    char mine[256] = {}, theirs[256] = {};
    ASSERT_EQ(WsGetHostName(mine, sizeof mine), 0);
    ::gethostname(theirs, sizeof theirs);
    EXPECT_STREQ(mine, theirs);

    TSocket s = WsSocket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, kInvalidSocket);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = WsHtons(listener.port);
    a.sin_addr.s_addr = WsGetHostByName("127.0.0.1");
    ASSERT_EQ(WsConnect(s, &a, sizeof a), 0);
    int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(WsSend(s, "hello", 5, 0), 5);
    char got[8] = {};
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 5);
    EXPECT_STREQ(got, "hello");
    ::send(peer, "abc", 3, 0);
    // The three bytes travel as one segment: once the socket is readable, all of them wait.
    pollfd readable{s, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 10'000), 1);
    std::uint32_t waiting = 0;
    EXPECT_EQ(WsIoctlSocket(s, kFionRead, &waiting), 0);
    EXPECT_EQ(waiting, 3u);
    EXPECT_EQ(WsRecv(s, got, 3, 0), 3);
    // Non-blocking on: an empty socket says "would block"; off again for the client.
    std::uint32_t on = 1;
    EXPECT_EQ(WsIoctlSocket(s, kFionBio, &on), 0);
    EXPECT_EQ(WsRecv(s, got, 1, 0), kSocketError);
    EXPECT_TRUE(IsWouldBlockError(WSAGetLastError()));
    ::close(peer);
    // A peer that closed: sending fails with an error instead of killing the process. Its end of the
    // stream arrives first; the first send after it draws the peer's reset, the next one fails.
    pollfd ended{s, POLLIN | POLLRDHUP, 0};
    ASSERT_EQ(::poll(&ended, 1, 10'000), 1);
    int rc = WsSend(s, "x", 1, 0);
    if (rc != kSocketError) {
        pollfd reset{s, 0, 0};  // POLLERR and POLLHUP are reported whatever is asked
        ASSERT_EQ(::poll(&reset, 1, 10'000), 1);
        rc = WsSend(s, "x", 1, 0);
    }
    EXPECT_EQ(rc, kSocketError);
    EXPECT_EQ(WsCloseSocket(s), 0);
    EXPECT_EQ(WsCloseSocket(s), kSocketError);
    EXPECT_EQ(WSAAsyncSelect(s, nullptr, 0, 0), 0);
}

TEST(WinSockBinding, MissingFunctionIsNamedAndNeverCalled) {
    RemoveWinSockFunction("socket");
    try {
        GetWinSockFunction("socket");
        ADD_FAILURE() << "no error";
    } catch (const ETelvanFuncNotFoundError& e) {
        EXPECT_STREQ(e.what(), "WinSock's function \"socket\" can not be found");
    }
    // The client reports it like any socket error.
    TTelvanClientSocket client("127.0.0.1", 9, true, 100);
    EXPECT_THROW(client.Connect(), ETelvanSocketError);
    RestoreWinSockFunctions();
    EXPECT_NO_THROW(GetWinSockFunction("socket"));
    EXPECT_THROW(GetWinSockFunction("WSAIoctl"), ETelvanFuncNotFoundError);
}

}  // namespace

// The socket binding of the mail client: the socket calls looked up by name in
// one table (so that a missing function is a clear error, never a call through
// an empty pointer), their POSIX implementations, the start and stop of the
// socket layer and the exception classes of the socket client.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/exceptions.h"

namespace reporting {

// Root of the socket client's errors; never raised itself.
class ETelvanWinSockError : public plat::Exception {
public:
    using plat::Exception::Exception;
};
// Socket, SMTP and mail-exchanger lookup failures.
class ETelvanSocketError : public ETelvanWinSockError {
public:
    using ETelvanWinSockError::ETelvanWinSockError;
};
// A socket function that the binding does not have.
class ETelvanFuncNotFoundError : public ETelvanSocketError {
public:
    using ETelvanSocketError::ETelvanSocketError;
};

using TSocket = int;
inline constexpr TSocket kInvalidSocket = -1;
inline constexpr int kSocketError = -1;

// ioctlsocket commands.
inline constexpr long kFionRead = 0x4004667F;  // bytes waiting
inline constexpr long kFionBio = 0x8004667E;   // non-blocking mode on (argument not 0) or off

// The address of the named socket function; ETelvanFuncNotFoundError
// "WinSock's function "<name>" can not be found" when the binding has none.
void* GetWinSockFunction(const std::string& name);

// Test hooks: take a function out of the binding or replace it (by one of the
// same signature), and put every one back.
void RemoveWinSockFunction(const std::string& name);
void ReplaceWinSockFunction(const std::string& name, void* function);
void RestoreWinSockFunctions();

// The wrappers: each looks its function up by name (the socket layer's own
// names: "closesocket", "connect", "htons", ...) and calls it. Errors are
// reported as -1 with the error code in WSAGetLastError (the system's errno).
// The C library's names are macros or clash with these, hence the "Ws" prefix.
int WsCloseSocket(TSocket s);
int WsConnect(TSocket s, const sockaddr_in* address, int length);
std::uint16_t WsHtons(std::uint16_t value);
int WsIoctlSocket(TSocket s, long command, std::uint32_t* argument);
int WsRecv(TSocket s, void* buffer, int length, int flags);
// Never raises SIGPIPE: a peer that closed gives -1 with EPIPE.
int WsSend(TSocket s, const void* buffer, int length, int flags);
TSocket WsSocket(int family, int type, int protocol);
// The first IPv4 address of a host name or dotted address, in network byte
// order; 0 when there is none.
std::uint32_t WsGetHostByName(const std::string& name);
int WsGetHostName(char* buffer, int length);
int WSAAsyncSelect(TSocket s, void* window, unsigned message, long events);
int WSAGetLastError();
int WSAStartup(std::uint16_t version, void* data);
int WSACleanup();

// True when the error code means "try again later" (a non-blocking call that
// would have blocked).
bool IsWouldBlockError(int code);
// The system's message of an error code.
std::string SystemErrorMessage(int code);

// Starts the socket layer once per process (a failed start is not tried again).
bool StartWinSock();
bool StopWinSock();
// The socket unit's start and stop, as the guarded sections "ESockets.Init" and
// "ESockets.Done".
void SocketsUnitStart();
void SocketsUnitStop();

}  // namespace reporting

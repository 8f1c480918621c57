// The socket binding on POSIX sockets. The table of functions by name keeps the
// lookup of the original binding: a function missing from it is reported by
// name before anything is called.
#include "reporting/delivery/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>

#include "tracing/util/guarded.h"

namespace reporting {

namespace {

// Offers Winsock-style calls on top of POSIX sockets, with failures shown as kSocketError,
// kInvalidSocket or a zero address. Each wrapper asks GetWinSockFunction for its entry by name,
// casts the pointer back to the real function type and calls it. The table belongs to the whole
// process, starts with the Impl functions, and can be changed entry by entry or restored at once.
// StartWinSock and StopWinSock share gStarted, which keeps a second start from calling WSAStartup
// again.
int ImplCloseSocket(TSocket s) { return ::close(s) == 0 ? 0 : kSocketError; }

int ImplConnect(TSocket s, const sockaddr_in* address, int length) {
    int rc;
    do {
        rc = ::connect(s, reinterpret_cast<const sockaddr*>(address), static_cast<socklen_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : kSocketError;
}

// Swaps the two bytes: 443 is 0x01BB and becomes 0xBB01. The cast cuts off what the left shift
// pushes above 16 bits.
std::uint16_t ImplHtons(std::uint16_t value) { return static_cast<std::uint16_t>((value >> 8) | (value << 8)); }

int ImplIoctlSocket(TSocket s, long command, std::uint32_t* argument) {
    if (command == kFionRead) {
        int waiting = 0;
        if (::ioctl(s, FIONREAD, &waiting) != 0) return kSocketError;
        *argument = static_cast<std::uint32_t>(waiting < 0 ? 0 : waiting);
        return 0;
    }
    if (command == kFionBio) {
        // The current flags are read first so that only O_NONBLOCK changes; setting it alone would
        // clear the other status flags.
        int flags = ::fcntl(s, F_GETFL);
        if (flags < 0) return kSocketError;
        flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(s, F_SETFL, flags) == 0 ? 0 : kSocketError;
    }
    // Gives WSAGetLastError a reason to return; without it errno would still hold an older
    // failure.
    errno = EINVAL;
    return kSocketError;
}

// A signal that interrupts the wait restarts the call, so callers do not see it as a failure. On a
// stream socket 0 means that the peer has closed its side, not an error.
int ImplRecv(TSocket s, void* buffer, int length, int flags) {
    ssize_t n;
    do {
        n = ::recv(s, buffer, static_cast<std::size_t>(length), flags);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? kSocketError : static_cast<int>(n);
}

int ImplSend(TSocket s, const void* buffer, int length, int flags) {
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which
        // ends the process by default. The count returned may be below length, and the rest is
        // then left to the caller.
        n = ::send(s, buffer, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? kSocketError : static_cast<int>(n);
}

TSocket ImplSocket(int family, int type, int protocol) {
    // The flag is set while the socket is created, so there is no moment in which a program
    // started by another thread could inherit it.
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? kInvalidSocket : fd;
}

// Returns the first IPv4 address in network byte order, as sin_addr holds it, or 0 when the name
// is empty or does not resolve.
std::uint32_t ImplGetHostByName(const std::string& name) {
    if (name.empty()) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return 0;
    std::uint32_t address = 0;
    for (addrinfo* p = list; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            // Leaves the loop instead of returning, so that the list is still freed.
            break;
        }
    }
    ::freeaddrinfo(list);
    return address;
}

int ImplGetHostName(char* buffer, int length) {
    if (length <= 0) return kSocketError;
    return ::gethostname(buffer, static_cast<std::size_t>(length)) == 0 ? 0 : kSocketError;
}

// No window notifications on this platform: the client always reads blocking.
int ImplAsyncSelect(TSocket, void*, unsigned, long) { return 0; }
// errno belongs to the thread and later calls may change it, so ask right after the failed call
// and in the same thread.
int ImplGetLastError() { return errno; }
int ImplStartup(std::uint16_t, void*) { return 0; }
int ImplCleanup() { return 0; }

// The cast to void* drops the signature. Each entry must match the type its wrapper casts back to,
// since a mismatch compiles and breaks only at the call.
std::map<std::string, void*> FullTable() {
    return {
        {"closesocket", reinterpret_cast<void*>(&ImplCloseSocket)},
        {"connect", reinterpret_cast<void*>(&ImplConnect)},
        {"htons", reinterpret_cast<void*>(&ImplHtons)},
        {"ioctlsocket", reinterpret_cast<void*>(&ImplIoctlSocket)},
        {"recv", reinterpret_cast<void*>(&ImplRecv)},
        {"send", reinterpret_cast<void*>(&ImplSend)},
        {"socket", reinterpret_cast<void*>(&ImplSocket)},
        {"gethostbyname", reinterpret_cast<void*>(&ImplGetHostByName)},
        {"gethostname", reinterpret_cast<void*>(&ImplGetHostName)},
        {"WSAAsyncSelect", reinterpret_cast<void*>(&ImplAsyncSelect)},
        {"WSAGetLastError", reinterpret_cast<void*>(&ImplGetLastError)},
        {"WSAStartup", reinterpret_cast<void*>(&ImplStartup)},
        {"WSACleanup", reinterpret_cast<void*>(&ImplCleanup)},
    };
}

// The binding of the process; the lock only guards the test hooks against a
// delivery running at the same time.
struct Binding {
    std::mutex lock;
    std::map<std::string, void*> table = FullTable();
};
// Built on first use, which the language makes thread-safe, so the table is ready even for a call
// made during static initialisation.
Binding& TheBinding() {
    static Binding binding;
    return binding;
}

std::atomic<bool> gStarted{false};

// The caller has to name the function type, as nothing in the argument shows it. An unbound name
// throws here, before any call is made.
template <typename F>
F Lookup(const char* name) {
    return reinterpret_cast<F>(GetWinSockFunction(name));
}

}  // namespace

// The lock is released on return, before the function runs, so a blocking recv in one thread does
// not hold up lookups in another. A null entry counts as missing, just like a removed one.
void* GetWinSockFunction(const std::string& name) {
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    auto it = b.table.find(name);
    if (it == b.table.end() || !it->second)
        throw ETelvanFuncNotFoundError("WinSock's function \"" + name + "\" can not be found");
    return it->second;
}

void RemoveWinSockFunction(const std::string& name) {
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    b.table.erase(name);
}

void ReplaceWinSockFunction(const std::string& name, void* function) {
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    // Also brings back a name that was removed. A null function makes the next lookup of that name
    // throw.
    b.table[name] = function;
}

void RestoreWinSockFunctions() {
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    // Builds the table anew, which undoes removals and replacements together.
    b.table = FullTable();
}

int WsCloseSocket(TSocket s) { return Lookup<int (*)(TSocket)>("closesocket")(s); }
int WsConnect(TSocket s, const sockaddr_in* address, int length) {
    return Lookup<int (*)(TSocket, const sockaddr_in*, int)>("connect")(s, address, length);
}
std::uint16_t WsHtons(std::uint16_t value) { return Lookup<std::uint16_t (*)(std::uint16_t)>("htons")(value); }
int WsIoctlSocket(TSocket s, long command, std::uint32_t* argument) {
    return Lookup<int (*)(TSocket, long, std::uint32_t*)>("ioctlsocket")(s, command, argument);
}
int WsRecv(TSocket s, void* buffer, int length, int flags) {
    return Lookup<int (*)(TSocket, void*, int, int)>("recv")(s, buffer, length, flags);
}
int WsSend(TSocket s, const void* buffer, int length, int flags) {
    return Lookup<int (*)(TSocket, const void*, int, int)>("send")(s, buffer, length, flags);
}
TSocket WsSocket(int family, int type, int protocol) {
    return Lookup<TSocket (*)(int, int, int)>("socket")(family, type, protocol);
}
std::uint32_t WsGetHostByName(const std::string& name) {
    return Lookup<std::uint32_t (*)(const std::string&)>("gethostbyname")(name);
}
int WsGetHostName(char* buffer, int length) { return Lookup<int (*)(char*, int)>("gethostname")(buffer, length); }
int WSAAsyncSelect(TSocket s, void* window, unsigned message, long events) {
    return Lookup<int (*)(TSocket, void*, unsigned, long)>("WSAAsyncSelect")(s, window, message, events);
}
int WSAGetLastError() { return Lookup<int (*)()>("WSAGetLastError")(); }
int WSAStartup(std::uint16_t version, void* data) {
    return Lookup<int (*)(std::uint16_t, void*)>("WSAStartup")(version, data);
}
int WSACleanup() { return Lookup<int (*)()>("WSACleanup")(); }

// The two codes are equal on Linux, but POSIX allows them to differ.
bool IsWouldBlockError(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

std::string SystemErrorMessage(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text (possibly a static one, not the buffer).
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text ? text : "";
}

bool StartWinSock() {
    if (gStarted) return true;
    gStarted = true;  // a failed start is not tried again
    unsigned char data[400] = {};
    // ImplStartup ignores both arguments and returns 0, so only a replaced or removed entry can
    // make this fail.
    return WSAStartup(0x0101, data) == 0;
}

bool StopWinSock() {
    // Called before the flag is cleared, so gStarted keeps its value if the lookup throws. A
    // nonzero result still clears it, and the next StartWinSock calls WSAStartup again.
    int rc = WSACleanup();
    gStarted = false;
    return rc == 0;
}

namespace {
// Drops the bool result so that the function has the plain form handed to RunGuardedSection.
void SocketsInit() { StartWinSock(); }
void SocketsDone() { StopWinSock(); }
}  // namespace

void SocketsUnitStart() { tracing::RunGuardedSection(&SocketsInit, "ESockets.Init"); }
void SocketsUnitStop() { tracing::RunGuardedSection(&SocketsDone, "ESockets.Done"); }

}  // namespace reporting

/*
 * Carries Winsock calls out on Linux sockets. A socket number stands for a Socket object in the
 * handle table, which owns a descriptor; a call looks it up, turns addresses, options and flags
 * into Linux's, makes the system call and turns errno into a Windows code left as the last error.
 * Until Startup has raised the shared count, the other calls are refused. Read events go through a
 * SocketSelection that the socket and its selected event share and that is used under the
 * dispatcher lock.
 */
#include "platform/win32/winsock/socket_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/winsock/winsock_numbers.h"

namespace w32::sock {
namespace {

constexpr int kError = -1;  // SOCKET_ERROR

// Owns the descriptor, which is closed when the last shared_ptr goes; a call still running in
// another thread keeps it open after Close has taken the number out of the table.
class Socket : public KernelObject {
  public:
    static constexpr HandleType kType = HandleType::Socket;
    explicit Socket(int fd) : KernelObject(kType), fd(fd) {}
    ~Socket() override { close(fd); }
    const int fd;
    // With the dispatcher lock held.
    std::shared_ptr<Event> event;
    // Set and cleared together with event, so a selection implies an event to poll. The event's
    // list holds the same object, which carries the descriptor's number but does not keep it open.
    std::shared_ptr<SocketSelection> selection;
};

// Startup calls not yet matched by a Cleanup; at 0 Find and Open refuse with WSANOTINITIALISED.
struct Startups {
    std::mutex lock;
    int count = 0;
};

Startups& Library() {
    static Startups startups;
    return startups;
}

struct ErrnoCode {
    int error;
    int wsa;
};

// Several errors may share a Windows code: EPERM joins EACCES, ENFILE joins EMFILE. EAGAIN and
// EWOULDBLOCK are one number on Linux, so a single row covers both.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, WSAEINTR},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {ENOTCONN, WSAENOTCONN},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int Fail(int wsa_error) {
    SetLastError(DWORD(wsa_error));
    return kError;
}

int FailWithErrno() {
    // Taken before anything else runs, as a later library call may overwrite errno. ECONNREFUSED,
    // for one, ends as 10061; an error without a row becomes WSAEINVAL.
    int error = errno;
    for (const ErrnoCode& code : kErrnoCodes) {
        if (code.error == error)
            return Fail(code.wsa);
    }
    return Fail(WSAEINVAL);
}

// The socket of a number, with the last error set when there is none.
std::shared_ptr<Socket> Find(UINT_PTR s) {
    {
        Startups& library = Library();
        std::lock_guard guard(library.lock);
        if (library.count == 0) {
            Fail(WSANOTINITIALISED);
            return nullptr;
        }
    }
    std::shared_ptr<Socket> socket = FindObject<Socket>(reinterpret_cast<HANDLE>(s));
    if (!socket)
        Fail(WSAENOTSOCK);
    return socket;
}

// An IPv4 address in Windows' 16-byte layout, which is Linux's as well.
std::optional<sockaddr_in> Address(const void* address, int length) {
    // The length is checked before the bytes are read; a longer address is accepted and its first
    // 16 bytes count. Copying them also makes the alignment of the caller's buffer irrelevant.
    if (!address || length < int(sizeof(sockaddr_in))) {
        Fail(WSAEFAULT);
        return std::nullopt;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    if (in.sin_family != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return std::nullopt;
    }
    return in;
}

bool GiveAddress(const sockaddr_in& in, void* address, int* length) {
    if (!address || !length || *length < int(sizeof in)) {
        Fail(WSAEFAULT);
        return false;
    }
    std::memcpy(address, &in, sizeof in);
    *length = sizeof in;
    return true;
}

// Windows' level and option numbers and Linux's; what the table lacks is refused.
struct Option {
    int windows_level;
    int windows_option;
    int linux_level;
    int linux_option;
};

constexpr Option kOptions[] = {
    {winsock::kSolSocket, winsock::kBroadcast, SOL_SOCKET, SO_BROADCAST},
    {winsock::kIpLevel, winsock::kMulticastInterface, IPPROTO_IP, IP_MULTICAST_IF},
    {winsock::kIpLevel, winsock::kMulticastTtl, IPPROTO_IP, IP_MULTICAST_TTL},
};

std::optional<int> Flags(int flags) {
    // Any bit besides kPeek is refused: 0x2 gives MSG_PEEK, 0 gives no flags, 0x3 fails with
    // WSAEOPNOTSUPP.
    if (flags & ~winsock::kPeek) {
        Fail(WSAEOPNOTSUPP);
        return std::nullopt;
    }
    return flags & winsock::kPeek ? MSG_PEEK : 0;
}

// With the dispatcher lock held.
void Unselect(Socket& socket) {
    // The list entry goes first, as both pointers are needed to find it. Without a selection this
    // changes nothing, so EventSelect and Close need not test for one.
    if (socket.event)
        std::erase(socket.event->selections, socket.selection);
    socket.event.reset();
    socket.selection.reset();
}

}  // namespace

int Startup(WORD version, WORD* served) {
    // The major version is the low byte: 0x0101 is 1.1 and is served as asked, 0x0003 is 3.0 and
    // is answered with 0x0202, 0x0001 is 1.0 and is refused. A refusal returns its code and
    // touches neither the last error nor the count.
    BYTE major = version & 0xFF;
    BYTE minor = version >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    *served = major > 2 || (major == 2 && minor > 2) ? WORD(0x0202) : version;
    Startups& library = Library();
    std::lock_guard guard(library.lock);
    ++library.count;
    return 0;
}

int Cleanup() {
    Startups& library = Library();
    std::lock_guard guard(library.lock);
    if (library.count == 0)
        return Fail(WSANOTINITIALISED);
    --library.count;
    return 0;
}

UINT_PTR Open(int family, int type, int protocol) {
    {
        Startups& library = Library();
        std::lock_guard guard(library.lock);
        if (library.count == 0) {
            Fail(WSANOTINITIALISED);
            return kInvalidSocket;
        }
    }
    // Windows' and Linux's numbers agree for these.
    if (family != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return kInvalidSocket;
    }
    if (type != SOCK_DGRAM && type != SOCK_STREAM) {
        Fail(WSAESOCKTNOSUPPORT);
        return kInvalidSocket;
    }
    // 0 leaves the protocol to the type; otherwise the two must match, so SOCK_STREAM with
    // IPPROTO_UDP is refused.
    if (protocol != 0 && protocol != (type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP)) {
        Fail(WSAEPROTONOSUPPORT);
        return kInvalidSocket;
    }
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailWithErrno();
        return kInvalidSocket;
    }
    return reinterpret_cast<UINT_PTR>(IssueHandle(std::make_shared<Socket>(fd)));
}

int Bind(UINT_PTR s, const void* address, int length) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    std::optional<sockaddr_in> in = Address(address, length);
    if (!in)
        return kError;
    if (::bind(socket->fd, reinterpret_cast<const sockaddr*>(&*in), sizeof *in) != 0)
        return FailWithErrno();
    return 0;
}

int LocalName(UINT_PTR s, void* address, int* length) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    sockaddr_in in{};
    socklen_t size = sizeof in;
    if (::getsockname(socket->fd, reinterpret_cast<sockaddr*>(&in), &size) != 0)
        return FailWithErrno();
    return GiveAddress(in, address, length) ? 0 : kError;
}

int SetOption(UINT_PTR s, int level, int option, const void* value, int length) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    if (level != winsock::kSolSocket && level != winsock::kIpLevel)
        return Fail(WSAEINVAL);
    const Option* found = std::find_if(std::begin(kOptions), std::end(kOptions), [&](auto& o) {
        return o.windows_level == level && o.windows_option == option;
    });
    if (found == std::end(kOptions))
        return Fail(WSAENOPROTOOPT);
    // Each served option takes a 32-bit value (a BOOL, a DWORD or an IPv4 address).
    if (!value || length < int(sizeof(int32_t)))
        return Fail(WSAEFAULT);
    if (::setsockopt(socket->fd, found->linux_level, found->linux_option, value, sizeof(int32_t)) !=
        0)
        return FailWithErrno();
    return 0;
}

int SendTo(UINT_PTR s, const void* data, int length, int flags, const void* to, int to_length) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    // Flags and address are both examined before either result is tested, so when both are bad the
    // address's error is the one left.
    std::optional<int> linux_flags = Flags(flags);
    std::optional<sockaddr_in> in = Address(to, to_length);
    if (!linux_flags || !in)
        return kError;
    if (length < 0 || (length > 0 && !data))
        return Fail(WSAEFAULT);
    // MSG_NOSIGNAL turns the SIGPIPE of a stream whose peer has gone into an ordinary error
    // return.
    ssize_t sent = ::sendto(socket->fd, data, size_t(length), *linux_flags | MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&*in), sizeof *in);
    return sent < 0 ? FailWithErrno() : int(sent);
}

int ReceiveFrom(UINT_PTR s, void* buffer, int length, int flags, void* from, int* from_length) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    std::optional<int> linux_flags = Flags(flags);
    if (!linux_flags)
        return kError;
    if (length < 0 || (length > 0 && !buffer) || (from && !from_length))
        return Fail(WSAEFAULT);
    {
        // A receive re-enables FD_READ.
        std::lock_guard guard(DispatcherLock());
        if (socket->selection)
            socket->selection->read_enabled = true;
    }
    sockaddr_in sender{};
    iovec part{buffer, size_t(length)};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // recvmsg is used because its msg_flags report MSG_TRUNC for a datagram longer than the
    // buffer; the byte count alone would look like a full read.
    ssize_t received = ::recvmsg(socket->fd, &message, *linux_flags);
    if (received < 0)
        return FailWithErrno();
    if (from && !GiveAddress(sender, from, from_length))
        return kError;
    if (message.msg_flags & MSG_TRUNC)
        return Fail(WSAEMSGSIZE);
    return int(received);
}

int Close(UINT_PTR s) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket || !RemoveObject<Socket>(reinterpret_cast<HANDLE>(s)))
        return kError;
    std::lock_guard guard(DispatcherLock());
    // The number is already out of the table, while the local pointer still holds the descriptor
    // open. Leaving the event's list now matters because Linux reuses descriptor numbers: an entry
    // left behind would watch whatever was opened next under that number.
    Unselect(*socket);
    return 0;
}

int EventSelect(UINT_PTR s, HANDLE event_handle, long network_events) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    std::shared_ptr<Event> event = FindObject<Event>(event_handle);
    if ((network_events && !event) || (network_events & ~winsock::kRead))
        return Fail(WSAEINVAL);
    // Done before the old selection is dropped, so a failure here leaves that one in force. The
    // socket stays non-blocking after a selection is ended with 0.
    int mode = fcntl(socket->fd, F_GETFL);
    if (mode < 0 || fcntl(socket->fd, F_SETFL, mode | O_NONBLOCK) != 0)
        return FailWithErrno();
    std::lock_guard guard(DispatcherLock());
    // A socket has at most one selection, so the old one goes even when the new one names the same
    // event.
    Unselect(*socket);
    if (network_events) {
        socket->event = event;
        socket->selection =
            std::make_shared<SocketSelection>(SocketSelection{socket->fd, network_events});
        event->selections.push_back(socket->selection);
        // Data may already be waiting, so the event is polled at once and not just at the next
        // wait.
        event->PollSelections();
    }
    return 0;
}

int EnumNetworkEvents(UINT_PTR s, HANDLE event_handle, long* recorded) {
    std::shared_ptr<Socket> socket = Find(s);
    if (!socket)
        return kError;
    std::shared_ptr<Event> event = event_handle ? FindObject<Event>(event_handle) : nullptr;
    if (event_handle && !event)
        return Fail(WSAEINVAL);
    // Held from the poll to the reset, so no other holder of the lock can record an event in
    // between that the reset would then hide.
    std::lock_guard guard(DispatcherLock());
    *recorded = 0;
    if (socket->selection) {
        socket->event->PollSelections();
        *recorded = socket->selection->recorded;
        socket->selection->recorded = 0;
    }
    if (event)
        event->Reset();
    return 0;
}

}  // namespace w32::sock

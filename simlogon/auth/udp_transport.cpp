/*
 * Sends and receives the datagrams of the logon over one UDP socket bound to the adapter's
 * address. Make starts Winsock, then calls Open and SetOptions, and hands out a transport only if
 * all three succeed. Send repeats the last two when a send fails and the address is still the
 * same, so both must work on a transport already in use; the port and the read event are kept
 * across such a reopening.
 */
#include "simlogon/auth/udp_transport.h"

#include "platform/win32/windows.h"
#include "simlogon/auth/auth_message.h"
#include "simlogon/auth/local_address_finder.h"

namespace {

constexpr WORD kSocketVersion = MAKEWORD(2, 0);
constexpr DWORD kMulticastTtl = 1;

// Takes the port in network order: Send converts its argument with htons, while localPort_ is
// stored as the socket reports it.
sockaddr_in Endpoint(uint32_t address, uint16_t networkPort) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = networkPort;
    endpoint.sin_addr.s_addr = address;
    return endpoint;
}

// The adapter's address as a fresh finder sees it.
DWORD FindLocalAddress(uint32_t* address) {
    return MakeLocalAddressFinder(ClassifyOs())->Find(address);
}

}  // namespace

std::unique_ptr<CUdpTransport> CUdpTransport::Make(uint32_t localAddress, int* error) {
    std::unique_ptr<CUdpTransport> transport(new CUdpTransport(localAddress));
    WSADATA data{};
    int result = WSAStartup(kSocketVersion, &data);
    if (result == 0) {
        // Set only after WSAStartup succeeded, so that the destructor calls WSACleanup just when
        // there is a start to balance. If a later step fails, destroying the transport undoes the
        // earlier ones.
        transport->started_ = true;
        result = transport->Open();
    }
    if (result == 0)
        result = transport->SetOptions();
    if (error)
        *error = result;
    return result == 0 ? std::move(transport) : nullptr;
}

CUdpTransport::~CUdpTransport() {
    CloseSocket();
    if (readEvent_)
        WSACloseEvent(readEvent_);
    if (started_)
        WSACleanup();
}

int CUdpTransport::Open() {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ == INVALID_SOCKET)
        return SOCKET_ERROR;
    // The address found replaces the wildcard in localAddress_, which gives Send a concrete
    // address to compare with later.
    if (localAddress_ == INADDR_ANY || localAddress_ == INADDR_BROADCAST) {
        if (const DWORD found = FindLocalAddress(&localAddress_)) {
            CloseSocket();
            return static_cast<int>(found);
        }
    }
    const sockaddr_in local = Endpoint(localAddress_, localPort_);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        CloseSocket();
        return SOCKET_ERROR;
    }
    // Port 0 lets the system choose one. The choice is read back and kept, so a reopened socket
    // binds to the same port and replies still reach it.
    if (localPort_ == 0) {
        sockaddr_in bound{};
        int length = sizeof(bound);
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            CloseSocket();
            return SOCKET_ERROR;
        }
        localPort_ = bound.sin_port;
    }
    // The event is created once and reused, so its handle stays valid for a waiting thread when
    // the socket is replaced.
    if (!readEvent_)
        readEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // WSAEventSelect also makes the socket non-blocking, so Receive returns SOCKET_ERROR instead
    // of waiting when no datagram is there.
    if (!readEvent_ || WSAEventSelect(socket_, readEvent_, FD_READ) != 0)
        return SOCKET_ERROR;
    return 0;
}

int CUdpTransport::SetOptions() {
    // These options belong to the socket, not the transport, and have to be set again after each
    // Open. Multicasts leave through the adapter with the local address, and a TTL of 1 keeps them
    // from being routed further.
    const in_addr multicastInterface = Endpoint(localAddress_, 0).sin_addr;
    const DWORD ttl = kMulticastTtl;
    const BOOL broadcast = TRUE;
    if (const int result = setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF,
                                      reinterpret_cast<const char*>(&multicastInterface),
                                      sizeof(multicastInterface)))
        return result;
    if (const int result = setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL,
                                      reinterpret_cast<const char*>(&ttl), sizeof(ttl)))
        return result;
    // Without SO_BROADCAST, Winsock refuses a send to a broadcast address.
    return setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast),
                      sizeof(broadcast));
}

void CUdpTransport::CloseSocket() {
    // Resetting the handle makes a second call harmless, as when the destructor follows a failed
    // Open.
    if (socket_ != INVALID_SOCKET && closesocket(socket_) == 0)
        socket_ = INVALID_SOCKET;
}

int CUdpTransport::Send(const uint8_t* bytes, int length, uint32_t destination, uint16_t port) {
    const sockaddr_in to = Endpoint(destination, htons(port));
    const auto sendOnce = [&] {
        return sendto(socket_, reinterpret_cast<const char*>(bytes), length, 0,
                      reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    const int sent = sendOnce();
    if (sent != SOCKET_ERROR)
        return sent;

    uint32_t now = 0;
    // The lookup decides what a failed send means. No address found is an ordinary failure and
    // keeps the socket; another lookup error or a different address throws CAddressChanged; the
    // same address leads to a new socket and one more try.
    const DWORD found = FindLocalAddress(&now);
    if (found == static_cast<DWORD>(ERROR_NOT_FOUND))
        return SOCKET_ERROR;
    if (found != 0 || now != localAddress_)
        throw CAddressChanged();
    CloseSocket();
    if (const int result = Open())
        return result;
    if (const int result = SetOptions())
        return result;
    return sendOnce();
}

int CUdpTransport::Receive(CAuthMessage& buffer) {
    buffer.ClearForReceive();
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int received = recvfrom(socket_, reinterpret_cast<char*>(buffer.Bytes()),
                                  static_cast<int>(buffer.Capacity()), 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
    // On an error or an empty datagram the buffer stays as ClearForReceive left it, and the caller
    // learns of it from the return value alone.
    if (received > 0)
        buffer.SetReceived(static_cast<uint32_t>(received), from.sin_addr.s_addr,
                           ntohs(from.sin_port));
    return received;
}

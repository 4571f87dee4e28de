/*
 * A plain IPv4 UDP socket that plays the far end of an exchange. The constructor binds it and
 * records the port it got; SendTo and Receive then share that one descriptor. Addresses stay in
 * network order throughout, while ports are in host order for callers and are swapped only in the
 * sockaddr.
 */
#include "tests/simlogon/udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

uint32_t Dotted(const std::string& text) {
    in_addr address{};
    inet_pton(AF_INET, text.c_str(), &address);
    return address.s_addr;
}

UdpPeer::UdpPeer(const std::string& address, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = Dotted(address);
    socklen_t length = sizeof(local);
    // getsockname writes the bound address back into local, so a requested port 0 becomes the real
    // one before port_ is set.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(local.sin_port);
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0)
        close(fd_);
}

bool UdpPeer::SendTo(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof(to)) == static_cast<ssize_t>(bytes.size());
}

std::optional<PeerDatagram> UdpPeer::Receive(int waitMs) const {
    pollfd ready{fd_, POLLIN, 0};
    // recvfrom alone would block without limit. A timeout (0) and an error (-1) both come back as
    // no datagram.
    if (poll(&ready, 1, waitMs) != 1)
        return std::nullopt;
    // Larger than the biggest IPv4 UDP payload, 65507 bytes, so nothing is cut short.
    std::vector<uint8_t> bytes(65536);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t got =
        recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0)
        return std::nullopt;
    bytes.resize(static_cast<size_t>(got));
    return PeerDatagram{bytes, from.sin_addr.s_addr, ntohs(from.sin_port)};
}

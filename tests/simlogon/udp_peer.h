// The agent's side of a UDP exchange in the tests: a Linux socket of its own, apart from the
// layer's Winsock (this header names no socket type).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PeerDatagram {
    std::vector<uint8_t> bytes;
    uint32_t sourceAddress;  // network order
    uint16_t sourcePort;     // host order
};

class UdpPeer {
  public:
    // Bound to the dotted address and a port the system chooses (port 0), or to the port given.
    explicit UdpPeer(const std::string& address, uint16_t port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool Open() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }  // host order
    bool SendTo(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port) const;
    // The next datagram within the wait, or none.
    std::optional<PeerDatagram> Receive(int waitMs) const;

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The address (network order) of dotted text.
uint32_t Dotted(const std::string& text);

// The one UDP socket of the SIM logon protocol, bound to the adapter's own IPv4 address so that
// solicitations leave through the adapter, with a read event the protocol thread waits on. Used
// under the engine lock; the read event is waited on outside it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/winsock/winsock2.h"

class CAuthMessage;

// Thrown by Send when a failed send finds that the local address has changed: it unwinds to the
// protocol thread, which closes the transport and starts over.
class CAddressChanged {};

class CUdpTransport {
  public:
    // Starts the socket library and opens the socket on the local address (0 or
    // 255.255.255.255: the adapter's, found now) with a port the system chooses, then sets the
    // options. None when that fails, and *error says why: the finder's result, -1 for a socket
    // call, or the failed option's result.
    static std::unique_ptr<CUdpTransport> Make(uint32_t localAddress, int* error = nullptr);
    // Closes the socket and the read event and ends the use of the socket library.
    ~CUdpTransport();
    CUdpTransport(const CUdpTransport&) = delete;
    CUdpTransport& operator=(const CUdpTransport&) = delete;

    // The bytes sent, or -1. When the send fails: -1 if the adapter has no address now; the
    // socket opened again on the same address and port and one more send if it has the same
    // one; CAddressChanged if it has another one or cannot be asked.
    int Send(const uint8_t* bytes, int length, uint32_t destination, uint16_t port);
    // Clears the buffer and reads one datagram into it, with its sender; the length, 0 or less
    // when nothing was read.
    int Receive(CAuthMessage& buffer);

    // Signalled (auto-reset) when a datagram can be read; the same event across a reopen.
    HANDLE ReadEvent() const { return readEvent_; }
    uint32_t LocalAddress() const { return localAddress_; }  // network order
    uint16_t LocalPort() const { return localPort_; }        // network order

  private:
    explicit CUdpTransport(uint32_t localAddress) : localAddress_(localAddress) {}
    int Open();
    int SetOptions();
    void CloseSocket();

    SOCKET socket_ = INVALID_SOCKET;
    uint32_t localAddress_;
    uint16_t localPort_ = 0;
    HANDLE readEvent_ = nullptr;
    bool started_ = false;
};

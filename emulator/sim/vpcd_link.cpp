#include "emulator/sim/vpcd_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace emulator::sim {
namespace {

// A stream socket may deliver fewer bytes than asked, so this loops until n have come. End of
// stream and a read error both give false; n of 0 succeeds without a read.
bool readAll(int fd, uint8_t* to, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, to, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* from, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, from, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// The reader writes a message's length and its bytes apart, and holds back what it writes while
// anything it wrote is unacknowledged (Nagle): its length until a control before it (which has
// no answer) is acknowledged, its bytes until the length is. Acknowledged at once, rather than
// after the delayed acknowledgement's 40 ms, each costs a round trip instead. Linux forgets the
// setting as the link goes on, so it is given again after every read.
void acknowledgeAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

}  // namespace

// The host must be a dotted IPv4 address; a name gives none at once, without waiting.
std::optional<VpcdLink> VpcdLink::connect(const std::string& host, uint16_t port, int waitMs) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The test comes last, so a waitMs of 0 still makes one attempt. Each attempt takes a new
    // socket, since POSIX leaves one unspecified after a failed connect.
    do {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::nullopt;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // Without this, the second of send's two small writes could be held back until the
            // first is acknowledged.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            return VpcdLink(fd);
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// The source is left with -1, so its destructor does not close the moved descriptor.
VpcdLink::VpcdLink(VpcdLink&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

VpcdLink::~VpcdLink() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool VpcdLink::send(std::span<const uint8_t> message) {
    if (message.size() > UINT16_MAX)
        return false;
    // One write: the length and the bytes leave in one segment.
    Bytes framed = {static_cast<uint8_t>(message.size() >> 8),
                    static_cast<uint8_t>(message.size())};
    framed.insert(framed.end(), message.begin(), message.end());
    return writeAll(fd_, framed.data(), framed.size());
}

bool VpcdLink::serve(SmartCard& card, const std::function<void()>& afterCommand) {
    Bytes message;
    for (;;) {
        uint8_t length[2];
        if (!readAll(fd_, length, 2))
            return true;  // the reader closed the link
        acknowledgeAtOnce(fd_);
        message.resize(static_cast<size_t>(length[0] << 8 | length[1]));
        if (!readAll(fd_, message.data(), message.size()))
            return false;
        acknowledgeAtOnce(fd_);  // a control has no answer to carry the acknowledgement
        std::optional<Bytes> reply;
        if (message.size() != 1) {
            reply = card.transmit(message);
        } else if (message[0] == vpcd::kGetAtr) {
            reply = card.answerToReset();
        } else if (message[0] == vpcd::kPowerOn || message[0] == vpcd::kReset) {
            card.reset();
        } else if (message[0] != vpcd::kPowerOff) {
            return false;
        }
        afterCommand();
        if (reply && !send(*reply))
            return false;
    }
}

}  // namespace emulator::sim

/*
 * Creates a TAP interface through /dev/net/tun and moves frames over its descriptor, each with its
 * virtio-net header in the same call. The header's size and the offloads are settled at creation,
 * before any frame passes. Carrier changes use that descriptor too, while the hardware address is
 * set by interface name through a short-lived socket.
 */
#include "lab/tap_interface.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lab {
namespace {

// The kernel accepts the TSO flags only together with TUN_F_CSUM.
constexpr unsigned long kOffloads = TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6;

}  // namespace

std::unique_ptr<TapInterface> TapInterface::create(const std::string& name, std::string& error) {
    // The name needs room for its terminating zero, which the zeroed request supplies after the
    // memcpy.
    if (name.empty() || name.size() >= IFNAMSIZ) {
        error = "bad interface name " + name;
        return nullptr;
    }
    const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open /dev/net/tun: ") + std::strerror(errno);
        return nullptr;
    }
    ifreq request{};
    request.ifr_flags = IFF_TAP | IFF_NO_PI | IFF_NAPI | IFF_VNET_HDR;
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    int headerBytes = sizeof(VnetHeader);
    // TUNSETIFF comes first because the other two act on the interface it attaches.
    if (::ioctl(fd, TUNSETIFF, &request) < 0 || ::ioctl(fd, TUNSETVNETHDRSZ, &headerBytes) < 0 ||
        ::ioctl(fd, TUNSETOFFLOAD, kOffloads) < 0) {
        // The message is built before close, which may change errno.
        error = "cannot create " + name + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // The kernel writes the name it actually gave back into the request.
    return std::unique_ptr<TapInterface>(new TapInterface(fd, request.ifr_name));
}

// The interface isn't persistent, so closing its descriptor removes it.
TapInterface::~TapInterface() {
    ::close(fd_);
}

bool TapInterface::setAddress(const std::array<uint8_t, 6>& address, std::string& error) {
    // The socket carries no traffic; it only gives the ioctl a handle in the caller's network
    // namespace.
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::memcpy(request.ifr_name, name_.c_str(), name_.size());
    request.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    std::memcpy(request.ifr_hwaddr.sa_data, address.data(), address.size());
    const bool set = s >= 0 && ::ioctl(s, SIOCSIFHWADDR, &request) == 0;
    if (!set)
        error = "cannot set the address of " + name_ + ": " + std::strerror(errno);
    if (s >= 0)
        ::close(s);
    return set;
}

void TapInterface::setCarrier(bool on) {
    int value = on ? 1 : 0;
    ::ioctl(fd_, TUNSETCARRIER, &value);
}

long TapInterface::read(VnetHeader& header, std::span<uint8_t> buffer) {
    iovec parts[] = {{&header, sizeof header}, {buffer.data(), buffer.size()}};
    const ssize_t n = ::readv(fd_, parts, 2);
    if (n >= static_cast<ssize_t>(sizeof header))
        return n - static_cast<ssize_t>(sizeof header);
    // An interrupted read, or one shorter than the header, counts as no frame.
    return n >= 0 || errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool TapInterface::write(const VnetHeader& header, std::span<const uint8_t> frame) {
    iovec parts[] = {{const_cast<VnetHeader*>(&header), sizeof header},
                     {const_cast<uint8_t*>(frame.data()), frame.size()}};
    // A partial write counts as a failure.
    return ::writev(fd_, parts, 2) == static_cast<ssize_t>(sizeof header + frame.size());
}

}  // namespace lab

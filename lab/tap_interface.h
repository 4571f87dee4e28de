// A Linux TAP interface: the kernel's side of one emulated adapter. Each read gives one
// Ethernet frame the kernel sent on the interface behind a virtio-net header, each write
// hands it one it receives behind one. The interface takes checksum and TCP segmentation
// offloads: what it reads may be a TCP segment of up to 64 KB with its checksum partial.
#pragma once

#include "lab/vnet_header.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace lab {

class TapInterface {
  public:
    // Creates the interface (root only); null with the reason in error.
    static std::unique_ptr<TapInterface> create(const std::string& name, std::string& error);
    ~TapInterface();
    TapInterface(const TapInterface&) = delete;
    TapInterface& operator=(const TapInterface&) = delete;

    const std::string& name() const { return name_; }
    // The name it was given since (in another network namespace).
    void renamed(std::string name) { name_ = std::move(name); }
    // The descriptor to poll for frames; it never blocks.
    int fd() const { return fd_; }

    // Only while the interface is down.
    bool setAddress(const std::array<uint8_t, 6>& address, std::string& error);
    void setCarrier(bool on);
    // One frame into the buffer and its header: the frame's length, 0 when none waits, -1
    // on an error.
    long read(VnetHeader& header, std::span<uint8_t> buffer);
    bool write(const VnetHeader& header, std::span<const uint8_t> frame);

  private:
    TapInterface(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    int fd_;
    std::string name_;
};

}  // namespace lab

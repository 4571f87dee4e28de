// The wired side of LabNet's access point as a TAP interface: frames the access point sends
// to the wire leave through the interface as Ethernet frames, and the kernel's frames on it
// go on the air.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emulator/radio/access_point.h"
#include "lab/lab_names.h"
#include "lab/net_namespace.h"
#include "lab/tap_interface.h"
#include "lab/tap_reader.h"
#include "lab/tap_writer.h"

namespace lab {

class WiredTap : public emulator::WiredPort {
  public:
    // The interface "kranwire" with the address in the lab's wire namespace; null with a
    // message. The access point's wired side is the interface until it is destroyed.
    // Frames the kernel sends on it make wakeFd readable; they go on the air with at most mtu
    // bytes behind the Ethernet header.
    static std::unique_ptr<WiredTap> create(emulator::AccessPoint& accessPoint,
                                            const LabNames& names, const std::string& address,
                                            int wakeFd, size_t mtu, std::string& error);
    ~WiredTap() override;

    void fromAir(const emulator::MacAddress& destination, const emulator::MacAddress& source,
                 std::span<const uint8_t> body) override;
    // The frames the kernel sent since the last call, valid until the next.
    std::span<const std::vector<uint8_t>> arrived() { return reader_->take(); }
    // Puts one of them on the air.
    void forward(std::span<const uint8_t> frame);
    // Has the frames from the air so far written to the interface.
    void flush() { writer_->flush(); }

    uint64_t framesIn() const { return framesIn_; }
    // Frames for the wire written to the interface, and those dropped or refused.
    uint64_t written() const { return writer_->written(); }
    uint64_t drops() const { return writer_->drops(); }

  private:
    explicit WiredTap(emulator::AccessPoint& accessPoint) : accessPoint_(accessPoint) {}

    emulator::AccessPoint& accessPoint_;
    // The reader and the writer go before their interface, the interface before its
    // namespace.
    std::unique_ptr<NetNamespace> netns_;
    std::unique_ptr<TapInterface> tap_;
    std::unique_ptr<TapWriter> writer_;
    std::unique_ptr<TapReader> reader_;
    std::vector<uint8_t> ethernet_, body_;
    uint64_t framesIn_ = 0;
};

}  // namespace lab

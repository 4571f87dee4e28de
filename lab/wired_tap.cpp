#include "lab/wired_tap.h"

#include <algorithm>

namespace lab {
namespace {

constexpr emulator::MacAddress kWireAddress = {0x02, 0x4C, 0x41, 0x42, 0xFF, 0x01};
// RFC 1042 encapsulation: an Ethernet II frame's EtherType behind these bytes in the body.
constexpr uint8_t kSnap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
constexpr size_t kEthernetHeader = 14;
// From 0x0600 (1536) up, the two bytes after the addresses are an EtherType; below it they are an
// 802.3 payload length.
constexpr uint16_t kLeastEtherType = 0x0600;

}  // namespace

std::unique_ptr<WiredTap> WiredTap::create(emulator::AccessPoint& accessPoint,
                                           const LabNames& names, const std::string& address,
                                           int wakeFd, size_t mtu, std::string& error) {
    std::unique_ptr<WiredTap> wire(new WiredTap(accessPoint));
    wire->netns_ = std::make_unique<NetNamespace>();
    if (!wire->netns_->create(names.wireNamespace(), error))
        return nullptr;
    wire->tap_ = TapInterface::create(LabNames::passingName(0), error);
    if (!wire->tap_ || !wire->tap_->setAddress(kWireAddress, error) ||
        !wire->netns_->adopt(wire->tap_->name(), LabNames::wireInterface(), address, error))
        return nullptr;
    wire->tap_->renamed(LabNames::wireInterface());
    wire->writer_ = std::make_unique<TapWriter>(*wire->tap_);
    wire->reader_ = std::make_unique<TapReader>(*wire->tap_, wakeFd, mtu);
    accessPoint.setWiredPort(wire.get());
    return wire;
}

WiredTap::~WiredTap() {
    // This runs before the members are destroyed, so the port is detached while the writer still
    // exists. The access point has to outlive this object.
    accessPoint_.setWiredPort(nullptr);
}

// A body in RFC 1042 form leaves as Ethernet II, any other as 802.3 with its length.
void WiredTap::fromAir(const emulator::MacAddress& destination, const emulator::MacAddress& source,
                       std::span<const uint8_t> body) {
    ethernet_.assign(destination.begin(), destination.end());
    ethernet_.insert(ethernet_.end(), source.begin(), source.end());
    const bool snap = body.size() >= sizeof kSnap + 2 && std::equal(kSnap, kSnap + 6, body.begin());
    if (snap) {
        // Only the prefix is dropped; the EtherType behind it stays, so a 28-byte body becomes a
        // 12 + 22 = 34-byte frame.
        ethernet_.insert(ethernet_.end(), body.begin() + sizeof kSnap, body.end());
    } else {
        ethernet_.push_back(static_cast<uint8_t>(body.size() >> 8));
        ethernet_.push_back(static_cast<uint8_t>(body.size()));
        ethernet_.insert(ethernet_.end(), body.begin(), body.end());
    }
    writer_->deliver(ethernet_);
}

void WiredTap::forward(std::span<const uint8_t> frame) {
    ++framesIn_;
    if (frame.size() < kEthernetHeader)
        return;
    emulator::MacAddress destination, source;
    std::copy_n(frame.begin(), 6, destination.begin());
    std::copy_n(frame.begin() + 6, 6, source.begin());
    const uint16_t type = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    const auto payload = frame.subspan(kEthernetHeader);
    if (type >= kLeastEtherType) {
        body_.assign(std::begin(kSnap), std::end(kSnap));
        body_.push_back(frame[12]);
        body_.push_back(frame[13]);
        body_.insert(body_.end(), payload.begin(), payload.end());
    } else {
        // The length cuts off padding: 38 in a 60-byte frame keeps 38 of the 46 payload bytes. The
        // minimum keeps a length beyond the payload from reading past it.
        body_.assign(payload.begin(), payload.begin() + std::min<size_t>(type, payload.size()));
    }
    accessPoint_.inject(destination, source, body_);
}

}  // namespace lab

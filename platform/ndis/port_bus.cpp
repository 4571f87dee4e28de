#include "platform/ndis/port_bus.h"

#include <algorithm>

namespace ndis {

PortBus::~PortBus() {
    for (Slot& s : slots_)
        s.device->bus_ = nullptr;
}

void PortBus::attach(uint32_t base, uint32_t count, uint32_t irq, PortDevice& device) {
    if (device.bus_ && device.bus_ != this)
        device.bus_->detach(device);
    device.bus_ = this;
    slots_.push_back({base, count, irq, &device});
    forget();
}

void PortBus::detach(PortDevice& device) {
    std::erase_if(slots_, [&](const Slot& s) { return s.device == &device; });
    if (device.bus_ == this)
        device.bus_ = nullptr;
    forget();
}

// The slots moved or went: no window is the last one, and every line is asked again.
void PortBus::forget() {
    last_ = &none_;
    askAllLines();
}

void PortBus::askAllLines() {
    for (Slot& s : slots_)
        s.stale = true;
}

PortBus::Slot* PortBus::decodeOther(uint32_t port) {
    // The device of the access before has its line looked at in the next refresh.
    last_->stale = true;
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [port](const Slot& s) { return port - s.base < s.count; });
    if (it == slots_.end()) {
        last_ = &none_;
        return nullptr;
    }
    last_ = &*it;
    return last_;
}

uint16_t PortBus::readOther(uint32_t port) {
    const Slot* s = decodeOther(port);
    return s ? s->device->readPort(port - s->base) : 0xFFFF;
}

void PortBus::writeOther(uint32_t port, uint16_t value) {
    if (const Slot* s = decodeOther(port))
        s->device->writePort(port - s->base, value);
}

void PortBus::readBufferOther(uint32_t port, uint16_t* words, size_t count) {
    if (const Slot* s = decodeOther(port))
        s->device->readPortBuffer(port - s->base, words, count);
    else
        std::fill_n(words, count, 0xFFFF);
}

void PortBus::writeBufferOther(uint32_t port, const uint16_t* words, size_t count) {
    if (const Slot* s = decodeOther(port))
        s->device->writePortBuffer(port - s->base, words, count);
}

bool PortBus::lineHigh(uint32_t irq) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [irq](const Slot& s) { return s.irq == irq && s.device->interruptLine(); });
}

void PortBus::refreshLines(std::vector<uint32_t>& high) {
    high.clear();
    for (Slot& s : slots_) {
        if (s.stale || s.high || s.device->lineStale_ || &s == last_) {
            s.high = s.device->interruptLine();
            s.stale = false;
        }
        if (s.high)
            high.push_back(s.irq);
    }
    for (Slot& s : slots_)
        s.device->lineStale_ = false;
}

}  // namespace ndis

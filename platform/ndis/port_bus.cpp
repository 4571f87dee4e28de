#include "platform/ndis/port_bus.h"

#include <algorithm>

namespace ndis {

void PortBus::attach(uint32_t base, uint32_t count, uint32_t irq, PortDevice& device) {
    slots_.push_back({base, count, irq, &device});
    last_ = nullptr;
    askAllLines();
}

void PortBus::detach(PortDevice& device) {
    std::erase_if(slots_, [&](const Slot& s) { return s.device == &device; });
    last_ = nullptr;
    askAllLines();
}

void PortBus::askAllLines() {
    for (Slot& s : slots_)
        s.stale = true;
}

PortBus::Slot* PortBus::decodeOther(uint32_t port) {
    // The device of the access before has its line looked at in the next refresh.
    if (last_)
        last_->stale = true;
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [port](const Slot& s) { return port - s.base < s.count; });
    last_ = it == slots_.end() ? nullptr : &*it;
    return last_;
}

void PortBus::readBuffer(uint32_t port, uint16_t* words, size_t count) {
    if (Slot* s = decode(port))
        s->device->readPortBuffer(port - s->base, words, count);
    else
        std::fill_n(words, count, 0xFFFF);
}

void PortBus::writeBuffer(uint32_t port, const uint16_t* words, size_t count) {
    if (Slot* s = decode(port))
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

/*
 * Routes each port access to the device whose window holds the port, handing it an offset relative
 * to the window's base. Lookups go through decode, which remembers the last slot hit; that pointer
 * aims into slots_, so attach and detach must clear it whenever they change the vector. The
 * interrupt line queries scan the slots directly.
 */
#include "platform/ndis/port_bus.h"

#include <algorithm>

namespace ndis {

void PortBus::attach(uint32_t base, uint32_t count, uint32_t irq, PortDevice& device) {
    slots_.push_back({base, count, irq, &device});
    last_ = nullptr;
}

void PortBus::detach(PortDevice& device) {
    std::erase_if(slots_, [&](const Slot& s) { return s.device == &device; });
    last_ = nullptr;
}

PortBus::Slot* PortBus::decode(uint32_t port) {
    // Unsigned subtraction tests both bounds at once. With base 0x300 and count 0x20, port 0x31F
    // gives 0x1F and is inside, while 0x2FF wraps to 0xFFFFFFFF and is not.
    auto inside = [port](const Slot& s) { return port - s.base < s.count; };
    if (last_ && inside(*last_))
        return last_;
    auto it = std::find_if(slots_.begin(), slots_.end(), inside);
    last_ = it == slots_.end() ? nullptr : &*it;
    return last_;
}

uint16_t PortBus::read(uint32_t port) {
    Slot* s = decode(port);
    return s ? s->device->readPort(port - s->base) : 0xFFFF;
}

void PortBus::write(uint32_t port, uint16_t value) {
    if (Slot* s = decode(port))
        s->device->writePort(port - s->base, value);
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

void PortBus::highLines(std::vector<uint32_t>& high) const {
    high.clear();
    for (const Slot& s : slots_) {
        if (s.device->interruptLine())
            high.push_back(s.irq);
    }
}

}  // namespace ndis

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
    const PortRegisters registers = device.registers();
    slots_.push_back({base, count, irq, &device, registers.reads, registers.writes,
                      std::min(count, registers.count)});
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

PortBus::Slot* PortBus::windowOf(uint32_t port) {
    if (port - last_->base < last_->count)
        return last_;
    // The device of the access before has its line looked at in the next refresh.
    last_->stale = true;
    walk_ = true;
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [port](const Slot& s) { return port - s.base < s.count; });
    last_ = it == slots_.end() ? &none_ : &*it;
    return it == slots_.end() ? nullptr : last_;
}

uint16_t PortBus::readOther(uint32_t offset) {
    const uint32_t port = last_->base + offset;
    const Slot* s = windowOf(port);
    if (!s)
        return 0xFFFF;
    offset = port - s->base;
    return offset < s->served ? s->reads[offset](*s->device) : s->device->readPort(offset);
}

void PortBus::writeOther(uint32_t offset, uint16_t value) {
    const uint32_t port = last_->base + offset;
    const Slot* s = windowOf(port);
    if (!s)
        return;
    offset = port - s->base;
    if (offset < s->served)
        s->writes[offset](*s->device, value);
    else
        s->device->writePort(offset, value);
}

void PortBus::readBufferOther(uint32_t port, uint16_t* words, size_t count) {
    if (const Slot* s = windowOf(port))
        s->device->readPortBuffer(port - s->base, words, count);
    else
        std::fill_n(words, count, 0xFFFF);
}

void PortBus::writeBufferOther(uint32_t port, const uint16_t* words, size_t count) {
    if (const Slot* s = windowOf(port))
        s->device->writePortBuffer(port - s->base, words, count);
}

bool PortBus::lineHigh(uint32_t irq) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [irq](const Slot& s) { return s.irq == irq && s.device->interruptLine(); });
}

void PortBus::walkLines(std::vector<uint32_t>& high) {
    bool othersHigh = false;
    for (Slot& s : slots_) {
        if (askAll_ || s.stale || s.high || s.device->lineStale_ || &s == last_) {
            s.high = s.device->interruptLine();
            s.stale = false;
            s.device->lineStale_ = false;
        }
        if (s.high) {
            othersHigh |= &s != last_;
            high.push_back(s.irq);
        }
    }
    askAll_ = false;
    // A high line is asked again at the next look; the last window's is asked anyway.
    walk_ = othersHigh;
}

}  // namespace ndis

// The host's I/O port bus: port windows mapped onto devices, each with an interrupt line.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ndis/ndis.h"
#include "platform/ndis/port_device.h"

namespace ndis {

class NDISAPI PortBus {
  public:
    // Maps ports [base, base + count) onto the device, whose line is wired to irq.
    void attach(uint32_t base, uint32_t count, uint32_t irq, PortDevice& device);
    void detach(PortDevice& device);

    // Unmapped ports read as a floating bus (all ones) and ignore writes. The window of the
    // last access is tried first: a driver talks to one card at a time.
    uint16_t read(uint32_t port) {
        const Slot* s = decode(port);
        return s ? s->device->readPort(port - s->base) : 0xFFFF;
    }
    void write(uint32_t port, uint16_t value) {
        if (const Slot* s = decode(port))
            s->device->writePort(port - s->base, value);
    }
    void readBuffer(uint32_t port, uint16_t* words, size_t count);
    void writeBuffer(uint32_t port, const uint16_t* words, size_t count);

    // Whether any device wired to irq holds its line high, asking the devices now.
    bool lineHigh(uint32_t irq) const;

    // The lines as the bus tracks them. A line changes only in an access to its device or
    // where the device notifies; a high line stays high until its handler has lowered it.
    // refreshLines() asks again only the devices accessed or notifying since the last look,
    // those whose line was high, and all of them after attach, detach or askAllLines(); it
    // lists the lines held high into high (its storage is reused; a line held by two devices
    // is listed twice).
    void refreshLines(std::vector<uint32_t>& high);
    void askAllLines();

  private:
    struct Slot {
        uint32_t base;
        uint32_t count;
        uint32_t irq;
        PortDevice* device;
        bool high = false;
        bool stale = true;
    };

    Slot* decode(uint32_t port) {
        if (last_ && port - last_->base < last_->count)
            return last_;
        return decodeOther(port);
    }
    Slot* decodeOther(uint32_t port);

    std::vector<Slot> slots_;
    Slot* last_ = nullptr;
};

}  // namespace ndis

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

    // Unmapped ports read as a floating bus (all ones) and ignore writes.
    uint16_t read(uint32_t port);
    void write(uint32_t port, uint16_t value);
    void readBuffer(uint32_t port, uint16_t* words, size_t count);
    void writeBuffer(uint32_t port, const uint16_t* words, size_t count);

    // Whether any device wired to irq holds its line high.
    bool lineHigh(uint32_t irq) const;
    // The lines some device holds high, one pass over the devices, into high (its storage is
    // reused); a line held by two devices is listed twice.
    void highLines(std::vector<uint32_t>& high) const;

  private:
    struct Slot {
        uint32_t base;
        uint32_t count;
        uint32_t irq;
        PortDevice* device;
    };
    Slot* decode(uint32_t port);

    std::vector<Slot> slots_;
    Slot* last_ = nullptr;
};

}  // namespace ndis

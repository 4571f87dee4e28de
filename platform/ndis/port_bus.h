// The host's I/O port bus: port windows mapped onto devices, each with an interrupt line.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ndis/ndis.h"
#include "platform/ndis/port_device.h"

namespace ndis {

class NDISAPI PortBus final : public PortAttachment {
  public:
    PortBus() = default;
    PortBus(const PortBus&) = delete;
    PortBus& operator=(const PortBus&) = delete;
    // The devices still attached are let go: none keeps a way back to the bus.
    ~PortBus();

    // Maps ports [base, base + count) onto the device, whose line is wired to irq. A device
    // lives on one bus: attached here, it leaves any other bus it was on.
    void attach(uint32_t base, uint32_t count, uint32_t irq, PortDevice& device);
    // Unmaps every window of the device; a device destroyed while attached is detached by its
    // destructor.
    void detach(PortDevice& device) override;

    // Unmapped ports read as a floating bus (all ones) and ignore writes. The window of the
    // last access is tried first, inline: a driver talks to one card at a time.
    uint16_t read(uint32_t port) {
        const uint32_t offset = port - last_->base;
        if (offset < last_->count) [[likely]]
            return last_->device->readPort(offset);
        return readOther(port);
    }
    void write(uint32_t port, uint16_t value) {
        const uint32_t offset = port - last_->base;
        if (offset < last_->count) [[likely]]
            last_->device->writePort(offset, value);
        else
            writeOther(port, value);
    }
    void readBuffer(uint32_t port, uint16_t* words, size_t count) {
        const uint32_t offset = port - last_->base;
        if (offset < last_->count) [[likely]]
            last_->device->readPortBuffer(offset, words, count);
        else
            readBufferOther(port, words, count);
    }
    void writeBuffer(uint32_t port, const uint16_t* words, size_t count) {
        const uint32_t offset = port - last_->base;
        if (offset < last_->count) [[likely]]
            last_->device->writePortBuffer(offset, words, count);
        else
            writeBufferOther(port, words, count);
    }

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

    // Accesses outside the last window: they decode the port among all windows.
    uint16_t readOther(uint32_t port);
    void writeOther(uint32_t port, uint16_t value);
    void readBufferOther(uint32_t port, uint16_t* words, size_t count);
    void writeBufferOther(uint32_t port, const uint16_t* words, size_t count);
    Slot* decodeOther(uint32_t port);
    void forget();

    std::vector<Slot> slots_;
    // Maps no port: the last window before any access decodes one.
    Slot none_{0, 0, 0, nullptr};
    Slot* last_ = &none_;
};

}  // namespace ndis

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
    // last access is tried first, inline, and its device's register handlers called straight:
    // a driver talks to one card at a time.
    uint16_t read(uint32_t port) {
        const Slot& s = *last_;
        const uint32_t offset = port - s.base;
        if (offset < s.served) [[likely]]
            return s.reads[offset](*s.device);
        return readOther(offset);
    }
    void write(uint32_t port, uint16_t value) {
        const Slot& s = *last_;
        const uint32_t offset = port - s.base;
        if (offset < s.served) [[likely]]
            s.writes[offset](*s.device, value);
        else
            writeOther(offset, value);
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
    // is listed twice). While no other window was accessed, no device notified and no line
    // but the last window's was high since the last look, a look asks that device alone,
    // inline.
    void refreshLines(std::vector<uint32_t>& high) {
        high.clear();
        if (walk_) {
            walkLines(high);
            return;
        }
        Slot& s = *last_;
        s.high = s.device && s.device->interruptLine();
        if (s.high) [[unlikely]]
            high.push_back(s.irq);
    }
    void askAllLines() {
        askAll_ = true;
        walk_ = true;
    }

  private:
    struct Slot {
        uint32_t base;
        uint32_t count;
        uint32_t irq;
        PortDevice* device;
        // The device's register handlers, for the first served offsets of the window.
        const PortRead* reads = nullptr;
        const PortWrite* writes = nullptr;
        uint32_t served = 0;
        bool high = false;
        bool stale = true;
    };

    void lineMarked() override { walk_ = true; }
    // Asks the devices a look must ask.
    void walkLines(std::vector<uint32_t>& high);

    // Accesses the fast path does not serve, at an offset from the last window's base:
    // through readPort and writePort inside that window, or decoding the port among all
    // windows.
    uint16_t readOther(uint32_t offset);
    void writeOther(uint32_t offset, uint16_t value);
    void readBufferOther(uint32_t port, uint16_t* words, size_t count);
    void writeBufferOther(uint32_t port, const uint16_t* words, size_t count);
    Slot* windowOf(uint32_t port);
    void forget();

    std::vector<Slot> slots_;
    // Maps no port: the last window before any access decodes one.
    Slot none_{0, 0, 0, nullptr};
    Slot* last_ = &none_;
    // The next look walks the slots: one besides the last window's may be stale, high or
    // marked.
    bool walk_ = false;
    // ... and asks every device.
    bool askAll_ = false;
};

}  // namespace ndis

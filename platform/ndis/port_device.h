// A device on the host's I/O port bus: a window of 16-bit ports and one interrupt line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ndis {

class PortDevice;

// What devices are attached to; told when one of them goes and when one marks its line.
class PortAttachment {
  public:
    virtual void detach(PortDevice& device) = 0;
    virtual void lineMarked() = 0;

  protected:
    ~PortAttachment() = default;
};

// A device's registers as the bus calls them: by offset from the window's start, a read and a
// write handler for each, given the device.
using PortRead = uint16_t (*)(PortDevice& device);
using PortWrite = void (*)(PortDevice& device, uint16_t value);
struct PortRegisters {
    const PortRead* reads = nullptr;
    const PortWrite* writes = nullptr;
    uint32_t count = 0;
};

class PortDevice {
  public:
    PortDevice() = default;
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;
    // A device destroyed while attached leaves its bus first.
    virtual ~PortDevice() {
        if (bus_)
            bus_->detach(*this);
    }

    // Offsets are byte offsets inside the device's window; every access is 16-bit.
    virtual uint16_t readPort(uint32_t offset) = 0;
    virtual void writePort(uint32_t offset, uint16_t value) = 0;

    // The device's register handlers, which the bus calls in place of readPort and writePort;
    // they must do what those do. Offsets past them, and every offset of a device that has
    // none, go through readPort and writePort.
    virtual PortRegisters registers() const { return {}; }

    // Repeated access to one port; devices may serve these faster than word by word. Never
    // inlined where a call may go either way, so that the bus's call saves no registers.
    [[gnu::noinline]] virtual void readPortBuffer(uint32_t offset, uint16_t* words, size_t count) {
        for (size_t i = 0; i < count; ++i)
            words[i] = readPort(offset);
    }
    [[gnu::noinline]] virtual void writePortBuffer(uint32_t offset, const uint16_t* words,
                                                   size_t count) {
        for (size_t i = 0; i < count; ++i)
            writePort(offset, words[i]);
    }

    // Level of the interrupt line. It changes only inside the device's port accesses and,
    // outside them, where the device calls notifyInterrupt().
    virtual bool interruptLine() const = 0;

    // The bus asks to hear when the line may have risen outside a port access
    // (a device event driven by its own clock); devices call it, never from inside
    // readPort or writePort.
    void setInterruptListener(std::function<void()> listener) { listener_ = std::move(listener); }

  protected:
    // Marks the line for the bus to look at again, then tells the listener.
    void notifyInterrupt() {
        lineStale_ = true;
        if (bus_)
            bus_->lineMarked();
        if (listener_)
            listener_();
    }

  private:
    friend class PortBus;
    std::function<void()> listener_;
    PortAttachment* bus_ = nullptr;  // the bus the device is attached to
    bool lineStale_ = false;         // until the bus looks at the line again
};

}  // namespace ndis

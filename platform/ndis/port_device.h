// A device on the host's I/O port bus: a window of 16-bit ports and one interrupt line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ndis {

class PortDevice;

// What devices are attached to; told when one of them goes.
class PortAttachment {
  public:
    virtual void detach(PortDevice& device) = 0;

  protected:
    ~PortAttachment() = default;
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

    // Repeated access to one port; devices may serve these faster than word by word.
    virtual void readPortBuffer(uint32_t offset, uint16_t* words, size_t count) {
        for (size_t i = 0; i < count; ++i)
            words[i] = readPort(offset);
    }
    virtual void writePortBuffer(uint32_t offset, const uint16_t* words, size_t count) {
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

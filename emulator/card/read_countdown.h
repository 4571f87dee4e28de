// Counts status-register reads until deferred events become visible. The events armed are kept
// as a set, so that a status read with none armed looks at one word.
#pragma once

#include <array>
#include <cstdint>

namespace emulator {

enum class DeferredEvent : uint8_t { Ready, Wake, Done, BufferFree };

class ReadCountdowns {
  public:
    // Arms the event for the reads-th read from now; true when it is due at once (reads 0 or 1).
    bool start(DeferredEvent event, uint32_t reads) {
        if (reads <= 1) {
            cancel(event);
            return true;
        }
        remaining_[index(event)] = reads;
        armed_ |= bit(event);
        return false;
    }

    void cancel(DeferredEvent event) { armed_ &= static_cast<uint8_t>(~bit(event)); }
    void cancelAll() { armed_ = 0; }

    // The event is still to come.
    bool armed(DeferredEvent event) const { return armed_ & bit(event); }
    bool anyArmed() const { return armed_ != 0; }

    // One status read; the set of events due on it, as bits of due().
    uint8_t tick() {
        uint8_t due = 0;
        for (size_t i = 0; i < remaining_.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(1u << i);
            if ((armed_ & b) && --remaining_[i] == 0)
                due |= b;
        }
        armed_ &= static_cast<uint8_t>(~due);
        return due;
    }
    static constexpr uint8_t bit(DeferredEvent event) {
        return static_cast<uint8_t>(1u << index(event));
    }

  private:
    static constexpr size_t index(DeferredEvent event) { return static_cast<size_t>(event); }

    std::array<uint32_t, 4> remaining_{};
    uint8_t armed_ = 0;
};

}  // namespace emulator

// Counts status-register reads until a deferred event becomes visible.
#pragma once

#include <cstdint>

namespace emulator {

class ReadCountdown {
  public:
    // Arms for the reads-th read from now; true when the event is due at once (reads 0 or 1).
    bool start(uint32_t reads) {
        remaining_ = reads > 1 ? reads : 0;
        return remaining_ == 0;
    }

    // One status read; true when the event becomes due on it.
    bool tick() { return remaining_ != 0 && --remaining_ == 0; }

    void cancel() { remaining_ = 0; }

    // The event is still to come.
    bool armed() const { return remaining_ != 0; }

  private:
    uint32_t remaining_ = 0;
};

}  // namespace emulator

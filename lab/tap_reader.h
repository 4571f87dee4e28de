// Reads the frames the kernel sends on a TAP interface on a thread of its own, so that the
// reads do not take the driver's thread; the driver's thread takes them in batches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lab/frame_batch.h"
#include "lab/tap_interface.h"

namespace lab {

// The eventfd readers make readable when frames arrive.
class FramesArrived {
  public:
    FramesArrived();
    ~FramesArrived();
    FramesArrived(const FramesArrived&) = delete;
    FramesArrived& operator=(const FramesArrived&) = delete;

    int fd() const { return fd_; }
    void clear();

  private:
    int fd_;
};

class TapReader {
  public:
    // Frames that arrive make wakeFd (an eventfd the taker polls) readable.
    TapReader(TapInterface& tap, int wakeFd);
    ~TapReader();
    TapReader(const TapReader&) = delete;
    TapReader& operator=(const TapReader&) = delete;

    // The frames read since the last take, oldest first, valid until the next take.
    std::span<const std::vector<uint8_t>> take();

  private:
    void run();
    // Waits for room in the queue: a full queue leaves frames waiting in the kernel.
    bool queue(std::span<const uint8_t> frame);

    TapInterface& tap_;
    const int wakeFd_;
    std::mutex mutex_;
    std::condition_variable room_;
    FrameBatch filling_, taken_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace lab

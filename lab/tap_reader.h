// Reads the frames the kernel sends on a TAP interface on a thread of its own, so that the
// reads do not take the driver's thread; the driver's thread takes them in batches. The
// kernel's large TCP segments are split into frames the adapter's MTU takes as they are read.
// A frame's storage goes to the taker with it, and storage comes back with the batch the
// taker is done with, so no frame is copied between the threads.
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
    // Frames that arrive make wakeFd (an eventfd the taker polls) readable; they carry at
    // most mtu bytes behind the Ethernet header.
    TapReader(TapInterface& tap, int wakeFd, size_t mtu);
    ~TapReader();
    TapReader(const TapReader&) = delete;
    TapReader& operator=(const TapReader&) = delete;

    // The frames read since the last take, oldest first, valid until the next take. The taker
    // may exchange a frame's storage for other storage, which the reader fills in turn.
    std::span<std::vector<uint8_t>> take();
    // What the kernel sent that could not be made into such frames (malformed, too large).
    uint64_t refused() const { return refused_.load(std::memory_order_relaxed); }

  private:
    void run();
    // Waits for room in the queue for all the frames, then moves them in, leaving the storage
    // the taker gave back in their place: a full queue leaves frames waiting in the kernel.
    bool queue(std::span<std::vector<uint8_t>> frames);

    TapInterface& tap_;
    const int wakeFd_;
    const size_t mtu_;
    std::mutex mutex_;
    std::condition_variable room_;
    FrameBatch filling_, taken_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> refused_{0};
    std::thread thread_;
};

}  // namespace lab

// Hands the frames an adapter indicates to its TAP interface from a thread of its own, so
// that the kernel's receive work on them runs beside the driver rather than in its way. The
// frames are handed over in bursts: the thread wakes when a burst is flushed, and merges a
// burst's consecutive segments of a TCP flow into one write.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "lab/frame_batch.h"
#include "lab/tap_interface.h"
#include "lab/tcp_coalescer.h"

namespace lab {

class TapWriter {
  public:
    explicit TapWriter(TapInterface& tap);
    // Writes what is queued, then stops.
    ~TapWriter();
    TapWriter(const TapWriter&) = delete;
    TapWriter& operator=(const TapWriter&) = delete;

    // Queues a copy of the frame; with the queue full the frame is dropped, as a full
    // receive ring drops it. It is written after the next flush.
    void deliver(std::span<const uint8_t> frame);
    // Has the frames queued so far written.
    void flush();
    void setCarrier(bool on) { tap_.setCarrier(on); }
    // Frames dropped or refused by the interface, and frames written to it.
    uint64_t drops() const { return drops_.load(std::memory_order_relaxed); }
    uint64_t written() const { return written_.load(std::memory_order_relaxed); }

  private:
    void run();

    TapInterface& tap_;
    std::mutex mutex_;
    std::condition_variable ready_;
    FrameBatch filling_, writing_;
    TcpCoalescer coalescer_;
    bool flushed_ = false;
    bool stopping_ = false;
    std::atomic<uint64_t> drops_{0};
    std::atomic<uint64_t> written_{0};
    std::thread thread_;
};

}  // namespace lab

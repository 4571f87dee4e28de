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

    // Queues a copy of the frame, its head then the rest; with the queue full the frame is
    // dropped, as a full receive ring drops it. It is written after the next flush, which a
    // long burst makes by itself. One thread delivers and flushes.
    void deliver(std::span<const uint8_t> head, std::span<const uint8_t> rest = {});
    // Hands the frames queued so far to the writing thread.
    void flush();
    void setCarrier(bool on) { tap_.setCarrier(on); }
    // Frames dropped or refused by the interface, and frames written to it.
    uint64_t drops() const { return drops_.load(std::memory_order_relaxed); }
    uint64_t written() const { return written_.load(std::memory_order_relaxed); }

  private:
    void prepareNext();
    void run();

    TapInterface& tap_;
    // The delivering thread's own, handed over by a flush.
    FrameBatch delivering_;
    // Apart from what either thread alone writes.
    alignas(64) std::mutex mutex_;
    std::condition_variable ready_;
    FrameBatch handed_;
    bool flushed_ = false;
    bool stopping_ = false;
    // The writing thread's own.
    alignas(64) FrameBatch writing_;
    TcpCoalescer coalescer_;
    std::atomic<uint64_t> written_{0};
    alignas(64) std::atomic<uint64_t> drops_{0};
    std::thread thread_;
};

}  // namespace lab

#include "lab/tap_writer.h"

namespace lab {

TapWriter::TapWriter(TapInterface& tap) : tap_(tap), thread_([this] { run(); }) {}

TapWriter::~TapWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
}

void TapWriter::deliver(std::span<const uint8_t> frame) {
    std::lock_guard lock(mutex_);
    if (filling_.count == kQueuedFramesMost) {
        drops_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    filling_.push(frame);
}

// Wakes the thread only when it is not already woken for what is queued.
void TapWriter::flush() {
    {
        std::lock_guard lock(mutex_);
        if (filling_.count == 0 || flushed_)
            return;
        flushed_ = true;
    }
    ready_.notify_one();
}

// What is queued at the stop is written too.
void TapWriter::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return flushed_ || stopping_; });
            if (filling_.count == 0 && stopping_)
                return;
            flushed_ = false;
            std::swap(filling_, writing_);
        }
        for (const TapWrite& write : coalescer_.coalesce(writing_.taken()))
            (tap_.write(write.header, write.frame) ? written_ : drops_)
                .fetch_add(write.frames, std::memory_order_relaxed);
        writing_.count = 0;
    }
}

}  // namespace lab

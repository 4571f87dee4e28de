#include "lab/tap_writer.h"

#include <algorithm>

#include "lab/cache_prefetch.h"

namespace lab {
namespace {

// Frames queued by the delivering thread that it hands over without waiting for a flush.
constexpr size_t kHandOverFrames = 256;

}  // namespace

TapWriter::TapWriter(TapInterface& tap) : tap_(tap), thread_([this] { run(); }) {}

TapWriter::~TapWriter() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
}

void TapWriter::deliver(std::span<const uint8_t> head, std::span<const uint8_t> rest) {
    if (delivering_.count == kQueuedFramesMost) {
        drops_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::vector<uint8_t>& frame = delivering_.add();
    frame.assign(head.begin(), head.end());
    frame.insert(frame.end(), rest.begin(), rest.end());
    if (delivering_.count == kHandOverFrames)
        flush();
    else
        prepareNext();
}

// The writing thread read the next frame's storage and its place in the batch.
void TapWriter::prepareNext() {
    if (delivering_.count == delivering_.frames.size())
        return;
    std::vector<uint8_t>& next = delivering_.frames[delivering_.count];
    PrefetchForWriting(&next, sizeof next);
    PrefetchForWriting(next.data(), next.capacity());
}

// What the writing thread has not yet taken is added to, each frame's storage exchanged for
// a free one; beyond the queue's room, frames are dropped. The thread is woken only when it is not
// already woken for what was handed over.
void TapWriter::flush() {
    if (delivering_.count == 0)
        return;
    bool wake;
    {
        std::lock_guard lock(mutex_);
        if (handed_.count == 0) {
            std::swap(delivering_, handed_);
        } else {
            const auto frames = delivering_.taken();
            const size_t room = std::min(frames.size(), kQueuedFramesMost - handed_.count);
            for (std::vector<uint8_t>& frame : frames.first(room))
                handed_.add().swap(frame);
            drops_.fetch_add(frames.size() - room, std::memory_order_relaxed);
        }
        wake = !flushed_;
        flushed_ = true;
    }
    delivering_.count = 0;
    if (wake)
        ready_.notify_one();
    prepareNext();
}

// What was handed over before the stop is written too.
void TapWriter::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return flushed_ || stopping_; });
            if (handed_.count == 0 && stopping_)
                return;
            flushed_ = false;
            std::swap(handed_, writing_);
        }
        for (const TapWrite& write : coalescer_.coalesce(writing_.taken()))
            (tap_.write(write.header, write.frame) ? written_ : drops_)
                .fetch_add(write.frames, std::memory_order_relaxed);
        writing_.count = 0;
    }
}

}  // namespace lab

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
    bool wake;
    {
        std::lock_guard lock(mutex_);
        if (filling_.count == kQueuedFramesMost) {
            drops_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        filling_.push(frame);
        wake = filling_.count == 1;
    }
    if (wake)
        ready_.notify_one();
}

void TapWriter::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return filling_.count != 0 || stopping_; });
            if (filling_.count == 0)
                return;
            std::swap(filling_, writing_);
        }
        for (const std::vector<uint8_t>& frame : writing_.taken())
            (tap_.write(frame) ? written_ : drops_).fetch_add(1, std::memory_order_relaxed);
        writing_.count = 0;
    }
}

}  // namespace lab

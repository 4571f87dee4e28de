// Frames queued between two threads; each keeps its storage between uses, so a steady
// stream allocates nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lab {

// The most frames a queue between two threads holds.
constexpr size_t kQueuedFramesMost = 4096;

struct FrameBatch {
    std::vector<std::vector<uint8_t>> frames;
    size_t count = 0;

    void push(std::span<const uint8_t> frame) {
        if (count == frames.size())
            frames.emplace_back();
        frames[count++].assign(frame.begin(), frame.end());
    }
    std::span<const std::vector<uint8_t>> taken() const { return std::span(frames).first(count); }
};

}  // namespace lab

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

    // The next frame's storage, for the caller to fill.
    std::vector<uint8_t>& add() {
        if (count == frames.size())
            frames.emplace_back();
        return frames[count++];
    }
    void push(std::span<const uint8_t> frame) { add().assign(frame.begin(), frame.end()); }
    std::span<const std::vector<uint8_t>> taken() const { return std::span(frames).first(count); }
    // The frames, for their storage to be exchanged.
    std::span<std::vector<uint8_t>> taken() { return std::span(frames).first(count); }
};

}  // namespace lab

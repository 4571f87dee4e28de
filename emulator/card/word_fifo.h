// One direction of the card's data FIFO.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emulator {

class WordFifo {
  public:
    bool empty() const { return head_ == words_.size(); }

    void push(uint16_t word) { words_.push_back(word); }
    void push(std::span<const uint16_t> words) {
        words_.insert(words_.end(), words.begin(), words.end());
    }

    // The oldest word; 0 when the FIFO is empty.
    uint16_t pop() { return empty() ? 0 : words_[head_++]; }

    // count oldest words; the ones the FIFO does not hold read 0.
    void pop(uint16_t* out, size_t count) {
        const size_t taken = std::min(count, words_.size() - head_);
        std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(head_), taken, out);
        std::fill(out + taken, out + count, uint16_t{0});
        head_ += taken;
    }

    void clear() {
        words_.clear();
        head_ = 0;
    }

  private:
    std::vector<uint16_t> words_;
    size_t head_ = 0;
};

}  // namespace emulator

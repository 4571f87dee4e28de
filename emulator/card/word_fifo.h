// One direction of the card's data FIFO.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace emulator {

// Storage whose resize() leaves new words unfilled, for words that are written before they are
// read.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using Words = std::vector<uint16_t, UnfilledAllocator<uint16_t>>;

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

    // Appends the words; an empty FIFO trades its storage for theirs instead of copying them,
    // and words is left holding storage to reuse.
    void take(Words& words) {
        if (empty()) {
            words_.swap(words);
            head_ = 0;
        } else {
            push(words);
        }
    }

    void clear() {
        words_.clear();
        head_ = 0;
    }

  private:
    Words words_;
    size_t head_ = 0;
};

}  // namespace emulator

// Records the card holds for the host in their FIFO form (a length word, then the words that
// follow it), oldest first, in a ring of fixed size. Slots keep their storage, so a steady stream
// of records allocates nothing once the slots have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/card/word_fifo.h"

namespace emulator {

struct WordRecord {
    uint16_t length = 0;
    std::vector<uint16_t> words;
};

class RecordRing {
  public:
    explicit RecordRing(size_t capacity) : slots_(capacity) {}

    // The slot of a new newest record, for the caller to fill; none when the ring is full, which
    // counts an overflow.
    WordRecord* add() {
        if (count_ == slots_.size()) {
            ++overflows_;
            return nullptr;
        }
        return &slots_[(head_ + count_++) % slots_.size()];
    }

    // Moves the oldest record into the FIFO; false when none waits.
    bool popInto(WordFifo& fifo) {
        if (count_ == 0)
            return false;
        const WordRecord& record = slots_[head_];
        fifo.push(record.length);
        fifo.push(std::span<const uint16_t>(record.words));
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return true;
    }

    size_t size() const { return count_; }
    size_t capacity() const { return slots_.size(); }
    uint64_t overflows() const { return overflows_; }

    void clear() {
        head_ = 0;
        count_ = 0;
    }

  private:
    std::vector<WordRecord> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t overflows_ = 0;
};

}  // namespace emulator

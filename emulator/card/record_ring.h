// Records the card holds for the host in their FIFO form (a length word, then the words that
// follow it), oldest first, in a ring. Slots keep their storage and a record moves into the FIFO
// by trading storage with it, so a steady stream of records allocates nothing once the slots have
// grown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/card/word_fifo.h"

namespace emulator {

struct WordRecord {
    Words words;  // the length word first

    void assign(uint16_t length, std::span<const uint16_t> rest) {
        words.assign(1, length);
        words.insert(words.end(), rest.begin(), rest.end());
    }
};

class RecordRing {
  public:
    // What add() does when every slot holds a record.
    enum class WhenFull { Drop, Grow };

    explicit RecordRing(size_t capacity, WhenFull full = WhenFull::Drop)
        : slots_(capacity), full_(full) {}

    // The slot of a new newest record, for the caller to fill; none when the ring is full and
    // drops, which counts an overflow.
    WordRecord* add() {
        if (count_ == slots_.size()) {
            if (full_ == WhenFull::Drop) {
                ++overflows_;
                return nullptr;
            }
            std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_),
                        slots_.end());
            head_ = 0;
            slots_.resize(std::max<size_t>(4, slots_.size() * 2));
        }
        return &slots_[(head_ + count_++) % slots_.size()];
    }

    // The oldest record; the ring is not empty.
    const WordRecord& oldest() const { return slots_[head_]; }

    // Moves the oldest record into the FIFO; false when none waits.
    bool popInto(WordFifo& fifo) {
        if (count_ == 0)
            return false;
        fifo.take(slots_[head_].words);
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
    WhenFull full_;
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t overflows_ = 0;
};

}  // namespace emulator

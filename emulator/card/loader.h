// The card's built-in loader: it serves the host while the processor is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace emulator {

struct LoaderPoke {
    uint16_t address = 0;
    uint16_t value = 0;

    bool operator==(const LoaderPoke&) const = default;
};

struct LoaderBlock {
    uint16_t offset = 0;      // first word of card memory
    uint16_t lengthWord = 0;  // the block's length in bytes, less 2
    uint32_t words = 0;       // words received so far

    bool operator==(const LoaderBlock&) const = default;
};

class Loader {
  public:
    static constexpr size_t kMemoryWords = 65536;

    Loader();

    void latchCommand(uint16_t word) { command_ = word; }
    // A data-register write: the next word of the open block, else latched. True when it
    // completes the block.
    bool writeData(uint16_t word);

    // Stores the latched data word at the latched address of the loader's registers.
    void poke();
    // Opens a block of (latched data + 2) / 2 words at the latched word offset.
    void beginBlock();
    // The processor was released: an open block takes no more words.
    void endBlock() { blockWordsLeft_ = 0; }
    // Reset pulse: latches, registers, the open block and the loaded marks are cleared.
    void reset();

    bool bootsFromRam() const;
    // The words loaded since the last reset from word 0 up to the first gap, as bytes, low half
    // first.
    std::vector<uint8_t> loadedImage() const;

    const std::vector<LoaderPoke>& pokes() const { return pokes_; }
    const std::vector<LoaderBlock>& blocks() const { return blocks_; }
    std::span<const uint16_t> memory() const { return memory_; }

  private:
    uint16_t command_ = 0;
    uint16_t data_ = 0;
    std::map<uint16_t, uint16_t> registers_;
    uint32_t blockWordsLeft_ = 0;
    uint16_t nextWord_ = 0;
    std::vector<uint16_t> memory_;
    std::vector<bool> loaded_;
    std::vector<LoaderPoke> pokes_;
    std::vector<LoaderBlock> blocks_;
};

}  // namespace emulator

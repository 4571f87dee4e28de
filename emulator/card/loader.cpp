/*
 * Keeps two latches, command and data, which poke turns into a register write and beginBlock into
 * an open block that later data words fill.
 */
#include "emulator/card/loader.h"

#include "emulator/card/registers.h"

namespace emulator {

Loader::Loader() : memory_(kMemoryWords), loaded_(kMemoryWords) {}

bool Loader::writeData(uint16_t word) {
    if (blockWordsLeft_ == 0) {
        data_ = word;
        return false;
    }
    memory_[nextWord_] = word;
    loaded_[nextWord_] = true;
    // Wraps from 65535 to 0, so the index stays inside memory_.
    ++nextWord_;
    ++blocks_.back().words;
    return --blockWordsLeft_ == 0;
}

void Loader::poke() {
    registers_[command_] = data_;
    pokes_.push_back({command_, data_});
}

void Loader::beginBlock() {
    // A data word of 6 means 8 bytes, so 4 words; 0 still opens one word.
    blockWordsLeft_ = (static_cast<uint32_t>(data_) + 2) / 2;
    nextWord_ = command_;
    blocks_.push_back({command_, data_, 0});
}

void Loader::reset() {
    command_ = 0;
    data_ = 0;
    registers_.clear();
    endBlock();
    // Memory contents, pokes and block history survive; only the marks tell loadedImage what is
    // new.
    loaded_.assign(kMemoryWords, false);
}

bool Loader::bootsFromRam() const {
    const auto it = registers_.find(kBootSelectAddress);
    return it != registers_.end() && it->second == kBootFromRam;
}

std::vector<uint8_t> Loader::loadedImage() const {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < kMemoryWords && loaded_[i]; ++i) {
        bytes.push_back(static_cast<uint8_t>(memory_[i]));
        bytes.push_back(static_cast<uint8_t>(memory_[i] >> 8));
    }
    return bytes;
}

}  // namespace emulator

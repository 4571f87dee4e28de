// Drives the emulated card through its registers the way a host driver does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/card/card.h"

namespace emulator::test {

// Bytes as data-register words, low half first; an odd last byte gets the padding byte.
inline std::vector<uint16_t> toWords(std::span<const uint8_t> bytes, uint8_t padding = 0) {
    std::vector<uint16_t> words((bytes.size() + 1) / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 2] |= bytes[i] << (i % 2 * 8);
    if (bytes.size() % 2)
        words.back() |= padding << 8;
    return words;
}

inline void resetPulse(Card& card) {
    card.writePort(kRegControl, 0x8040);
    card.writePort(kRegControl, 0x8000);
}

inline void poke(Card& card, uint16_t address, uint16_t value) {
    card.writePort(kRegCommand, address);
    card.writePort(kRegData, value);
    card.writePort(kRegControl, 0x8500);
    card.writePort(kRegControl, 0x8000);
}

// Announces a block of lengthBytes at wordOffset; its words follow through the data register.
inline void beginBlock(Card& card, uint16_t wordOffset, size_t lengthBytes) {
    card.writePort(kRegStatus, kEvBlockDone);
    card.writePort(kRegData, static_cast<uint16_t>(lengthBytes - 2));
    card.writePort(kRegCommand, wordOffset);
    card.writePort(kRegControl, 0x8600);
}

inline void sendBlock(Card& card, uint16_t wordOffset, std::span<const uint16_t> words) {
    beginBlock(card, wordOffset, words.size() * 2);
    card.writePortBuffer(kRegData, words.data(), words.size());
}

// Releases the processor as the start sequence does.
inline void release(Card& card) {
    card.writePort(kRegControl, (card.readPort(kRegControl) | 0x0020) & 0x7FE0);
}

// Reset, boot poke, the image in blocks of at most blockBytes, then release.
inline void download(Card& card, std::span<const uint8_t> image, size_t blockBytes = 32768) {
    resetPulse(card);
    poke(card, kBootSelectAddress, kBootFromRam);
    const std::vector<uint16_t> words = toWords(image);
    const size_t blockWords = blockBytes / 2;
    for (size_t at = 0; at < words.size(); at += blockWords) {
        const size_t count = std::min(blockWords, words.size() - at);
        sendBlock(card, static_cast<uint16_t>(at), std::span(words).subspan(at, count));
    }
    card.writePort(kRegControl, 0x8020);
    card.writePort(kRegControl, 0x0020);
}

struct Answer {
    uint16_t status = 0;
    std::vector<uint16_t> words;
};

// Writes the parameters, acknowledges, issues the command and reads count FIFO words.
inline Answer command(Card& card, uint16_t word, std::vector<uint16_t> parameters = {},
                      size_t count = 1) {
    for (const uint16_t parameter : parameters)
        card.writePort(kRegData, parameter);
    card.writePort(kRegStatus, kEvDone | kEvError);
    card.writePort(kRegCommand, word);
    Answer answer{card.readPort(kRegStatus), std::vector<uint16_t>(count)};
    card.readPortBuffer(kRegData, answer.words.data(), count);
    return answer;
}

}  // namespace emulator::test

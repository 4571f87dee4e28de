// Drives the emulated card through its registers the way a host driver does.
#pragma once

#include <gtest/gtest.h>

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

// Writes the parameters, acknowledges, issues the command, polls the status register for its
// completion (at most 100 reads) and reads count FIFO words.
inline Answer command(Card& card, uint16_t word, std::vector<uint16_t> parameters = {},
                      size_t count = 1) {
    for (const uint16_t parameter : parameters)
        card.writePort(kRegData, parameter);
    card.writePort(kRegStatus, kEvDone | kEvError);
    card.writePort(kRegCommand, word);
    Answer answer{card.readPort(kRegStatus), std::vector<uint16_t>(count)};
    for (int read = 1; read < 100 && !(answer.status & kEvDone); ++read)
        answer.status = card.readPort(kRegStatus);
    card.readPortBuffer(kRegData, answer.words.data(), count);
    return answer;
}

inline void writeBytes(Card& card, std::span<const uint8_t> bytes) {
    const std::vector<uint16_t> words = toWords(bytes);
    card.writePortBuffer(kRegData, words.data(), words.size());
}

// A command with a data phase: when the card accepts it, its bytes follow as words. The answer's
// word is the error word of a refusal.
inline Answer sendData(Card& card, uint16_t word, std::span<const uint8_t> bytes) {
    const Answer answer = command(card, word);
    if ((answer.status & (kEvDone | kEvError)) == kEvDone)
        writeBytes(card, bytes);
    return answer;
}

// The header of a management command, a long get or a long set: tag, then a 16-bit word
// (subcommand or attribute id), then the rest.
inline std::vector<uint8_t> header(uint32_t tag, uint16_t word, std::vector<uint8_t> rest = {}) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(tag),       static_cast<uint8_t>(tag >> 8),
                                  static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24),
                                  static_cast<uint8_t>(word),      static_cast<uint8_t>(word >> 8)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

struct ResponseRead {
    uint16_t status = 0;
    uint16_t length = 0;          // the length word; the error word when the read was refused
    std::vector<uint16_t> words;  // the (length + 1) / 2 words that follow the length word
};

// A command that reads a length word and the words it announces: a response, frame or event.
inline ResponseRead readRecord(Card& card, uint16_t word) {
    const Answer answer = command(card, word);
    ResponseRead read{answer.status, answer.words.front(), {}};
    if (!(answer.status & kEvError)) {
        read.words.resize((read.length + 1u) / 2);
        card.readPortBuffer(kRegData, read.words.data(), read.words.size());
    }
    return read;
}

inline ResponseRead readResponse(Card& card, ResponseKind kind) {
    return readRecord(card, kCmdReadResponse + (static_cast<uint16_t>(kind) << 8));
}

// A card whose ROM firmware runs and is awake; counts the interrupt notifications it gives.
class RunningCardTest : public ::testing::Test {
  protected:
    RunningCardTest() {
        release(card);
        card.setInterruptListener([this] { ++notifications; });
    }

    Card card;
    int notifications = 0;
};

}  // namespace emulator::test

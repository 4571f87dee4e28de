// The responses the firmware has for the host, one first-in first-out queue per kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/card/record_ring.h"
#include "emulator/card/word_fifo.h"

namespace emulator {

enum class ResponseKind : uint8_t { TransmitStatus = 0, LongGet = 2, LongSet = 3, Management = 4 };

// A response as the host reads it: the length word, then the words that follow it.
struct Response {
    ResponseKind kind = ResponseKind::Management;
    uint16_t length = 0;
    std::vector<uint16_t> words;

    // The well-formed response: tag (low word first), result word, reply bytes.
    static Response of(ResponseKind kind, uint32_t tag, uint16_t result,
                       std::span<const uint8_t> reply);

    bool operator==(const Response&) const = default;
};

// Each kind's responses wait in a ring that grows as needed and keeps its storage.
class ResponseQueue {
  public:
    void push(const Response& response);
    // The well-formed response, written in place.
    void push(ResponseKind kind, uint32_t tag, uint16_t result, std::span<const uint8_t> reply);
    // Moves the oldest waiting response of the kind into the FIFO (its length word, then its
    // words), and, with taken, appends it there too; false when none waits.
    bool takeInto(ResponseKind kind, WordFifo& fifo, std::vector<Response>* taken = nullptr);
    size_t waiting(ResponseKind kind) const;
    // The status bits of the kinds that have a response waiting.
    uint16_t statusBits() const { return bits_; }
    void clear();

  private:
    static uint16_t bitOf(ResponseKind kind);
    WordRecord& add(ResponseKind kind);

    std::array<RecordRing, 5> queues_{
        RecordRing(0, RecordRing::WhenFull::Grow), RecordRing(0, RecordRing::WhenFull::Grow),
        RecordRing(0, RecordRing::WhenFull::Grow), RecordRing(0, RecordRing::WhenFull::Grow),
        RecordRing(0, RecordRing::WhenFull::Grow)};
    uint16_t bits_ = 0;
};

}  // namespace emulator

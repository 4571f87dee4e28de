// The responses the firmware has for the host, one first-in first-out queue per kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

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

class ResponseQueue {
  public:
    void push(Response response);
    // The oldest waiting response of the kind.
    std::optional<Response> take(ResponseKind kind);
    size_t waiting(ResponseKind kind) const;
    // The status bits of the kinds that have a response waiting.
    uint16_t statusBits() const { return bits_; }
    void clear();

  private:
    static uint16_t bitOf(ResponseKind kind);

    std::array<std::deque<Response>, 5> queues_;
    uint16_t bits_ = 0;
};

}  // namespace emulator

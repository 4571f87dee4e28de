#include "emulator/card/response_queue.h"

#include "emulator/card/byte_words.h"
#include "emulator/card/registers.h"

namespace emulator {
namespace {

constexpr struct {
    ResponseKind kind;
    uint16_t bit;
} kStatusBits[] = {
    {ResponseKind::TransmitStatus, kEvResponse0},
    {ResponseKind::LongGet, kEvResponse2},
    {ResponseKind::LongSet, kEvResponse3},
    {ResponseKind::Management, kEvResponse4},
};

constexpr size_t kHeadBytes = 6;  // tag and result word

size_t indexOf(ResponseKind kind) {
    return static_cast<size_t>(kind);
}

}  // namespace

Response Response::of(ResponseKind kind, uint32_t tag, uint16_t result,
                      std::span<const uint8_t> reply) {
    Response response{kind,
                      static_cast<uint16_t>(kHeadBytes + reply.size()),
                      {static_cast<uint16_t>(tag), static_cast<uint16_t>(tag >> 16), result}};
    for (const uint16_t word : bytesToWords(reply))
        response.words.push_back(word);
    return response;
}

void ResponseQueue::push(Response response) {
    queues_[indexOf(response.kind)].push_back(std::move(response));
}

std::optional<Response> ResponseQueue::take(ResponseKind kind) {
    auto& queue = queues_[indexOf(kind)];
    if (queue.empty())
        return std::nullopt;
    Response response = std::move(queue.front());
    queue.pop_front();
    return response;
}

size_t ResponseQueue::waiting(ResponseKind kind) const {
    return queues_[indexOf(kind)].size();
}

uint16_t ResponseQueue::statusBits() const {
    uint16_t bits = 0;
    for (const auto& entry : kStatusBits) {
        if (waiting(entry.kind) != 0)
            bits |= entry.bit;
    }
    return bits;
}

void ResponseQueue::clear() {
    for (auto& queue : queues_)
        queue.clear();
}

}  // namespace emulator

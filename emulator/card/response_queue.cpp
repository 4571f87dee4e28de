/*
 * Packs firmware responses into the words the host reads and holds them in one queue per kind,
 * along with the status bits that announce them. push() appends and sets the kind's bit, take()
 * hands out the oldest and drops the bit with the last one, and clear() empties both, so a kind's
 * bit is set exactly while its queue holds something.
 */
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
    // The length counts bytes, not words: 3 reply bytes give 6 + 3 = 9.
    Response response{kind, static_cast<uint16_t>(kHeadBytes + reply.size()), {}};
    headAndBytesToWords({static_cast<uint16_t>(tag), static_cast<uint16_t>(tag >> 16), result},
                        reply, response.words);
    return response;
}

uint16_t ResponseQueue::bitOf(ResponseKind kind) {
    for (const auto& entry : kStatusBits)
        if (entry.kind == kind)
            return entry.bit;
    return 0;
}

void ResponseQueue::push(Response response) {
    bits_ |= bitOf(response.kind);
    queues_[indexOf(response.kind)].push_back(std::move(response));
}

std::optional<Response> ResponseQueue::take(ResponseKind kind) {
    auto& queue = queues_[indexOf(kind)];
    if (queue.empty())
        return std::nullopt;
    Response response = std::move(queue.front());
    queue.pop_front();
    // The bit may go only with the last response, or those still queued would no longer be
    // announced.
    if (queue.empty())
        bits_ &= static_cast<uint16_t>(~bitOf(kind));
    return response;
}

size_t ResponseQueue::waiting(ResponseKind kind) const {
    return queues_[indexOf(kind)].size();
}

void ResponseQueue::clear() {
    for (auto& queue : queues_)
        queue.clear();
    bits_ = 0;
}

}  // namespace emulator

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

WordRecord& ResponseQueue::add(ResponseKind kind) {
    bits_ |= bitOf(kind);
    return *queues_[indexOf(kind)].add();
}

void ResponseQueue::push(const Response& response) {
    add(response.kind).assign(response.length, response.words);
}

void ResponseQueue::push(ResponseKind kind, uint32_t tag, uint16_t result,
                         std::span<const uint8_t> reply) {
    headAndBytesToWords({static_cast<uint16_t>(kHeadBytes + reply.size()),
                         static_cast<uint16_t>(tag), static_cast<uint16_t>(tag >> 16), result},
                        reply, add(kind).words);
}

bool ResponseQueue::takeInto(ResponseKind kind, WordFifo& fifo, std::vector<Response>* taken) {
    RecordRing& queue = queues_[indexOf(kind)];
    if (queue.size() == 0)
        return false;
    if (taken) {
        const Words& words = queue.oldest().words;
        taken->push_back({kind, words.front(), {words.begin() + 1, words.end()}});
    }
    queue.popInto(fifo);
    if (queue.size() == 0)
        bits_ &= static_cast<uint16_t>(~bitOf(kind));
    return true;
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

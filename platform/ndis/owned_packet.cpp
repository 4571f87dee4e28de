/*
 * Copies a frame into one owned block and lays a chain of buffer descriptors over it, then gathers
 * the bytes back by walking that chain.
 */
#include "platform/ndis/owned_packet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace ndis {

OwnedPacket::OwnedPacket(std::span<const uint8_t> bytes, const std::vector<UINT>& bufferSizes,
                         UINT firstPageOffset)
    : storage_(std::make_unique_for_overwrite<uint8_t[]>(NDIS_PAGE_SIZE + firstPageOffset +
                                                         bytes.size())),
      buffers_(bufferSizes.size()) {
    // Checked before anything is copied, since the descriptors built below would otherwise run
    // past the copied bytes or leave some out.
    if (std::accumulate(bufferSizes.begin(), bufferSizes.end(), size_t{0}) != bytes.size()) {
        std::fprintf(stderr, "ndis: buffer sizes do not add up to the packet's %zu bytes\n",
                     bytes.size());
        std::abort();
    }
    auto start = reinterpret_cast<uintptr_t>(storage_.get());
    // Skips to the next page boundary: a start 4000 bytes into a page skips 96, while an aligned
    // start skips 0 because of the outer modulo. The skip stays below one page, which the extra
    // page allocated above covers.
    uint8_t* at = storage_.get() + (NDIS_PAGE_SIZE - start % NDIS_PAGE_SIZE) % NDIS_PAGE_SIZE +
                  firstPageOffset;
    // An empty span may carry a null pointer, which memcpy must not be given.
    if (!bytes.empty())
        std::memcpy(at, bytes.data(), bytes.size());
    for (size_t i = 0; i < buffers_.size(); ++i) {
        // Linking by address works because buffers_ already has its final size.
        buffers_[i] = {i + 1 < buffers_.size() ? &buffers_[i + 1] : nullptr, at, bufferSizes[i]};
        at += bufferSizes[i];
    }
    packet_.Private.Head = buffers_.empty() ? nullptr : &buffers_.front();
    packet_.Private.Tail = buffers_.empty() ? nullptr : &buffers_.back();
}

std::vector<uint8_t> OwnedPacket::bytes() const {
    std::vector<uint8_t> out;
    for (const NDIS_BUFFER* b = packet_.Private.Head; b; b = b->Next) {
        auto* data = static_cast<const uint8_t*>(b->VirtualAddress);
        out.insert(out.end(), data, data + b->Length);
    }
    return out;
}

}  // namespace ndis

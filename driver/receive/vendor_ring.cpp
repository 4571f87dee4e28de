/*
 * Recognizes frames by the first six bytes of their body and queues them in a byte ring as
 * length-prefixed records, which start at VendorRingRead and span VendorRingFill bytes.
 */
#include "driver/receive/vendor_ring.h"

#include <cstring>

#include "driver/management/kranman_channel.h"

namespace {
constexpr uint8_t kVendorSnap[6] = {0xAA, 0xAA, 0x03, 0x00, 0x5B, 0xD2};
}  // namespace

bool IsVendorFrame(const uint8_t* body) {
    return std::memcmp(body, kVendorSnap, 6) == 0;
}

void StoreVendorFrame(Adapter* a, const uint8_t* frame, uint32_t length) {
    // Two length bytes plus the frame, rounded up to even: 5 bytes take 8, and the pad byte keeps
    // whatever the ring held.
    const uint32_t size = (length + 2 + 1) & ~1u;
    if (kVendorRingBytes - a->VendorRingFill < size) {
        a->VendorRingOverflows += 1;
        return;
    }
    uint32_t at = (a->VendorRingRead + a->VendorRingFill) % kVendorRingBytes;
    auto put = [&](uint8_t byte) {
        a->VendorRing[at] = byte;
        at = (at + 1) % kVendorRingBytes;
    };
    put(static_cast<uint8_t>(length));
    put(static_cast<uint8_t>(length >> 8));
    for (uint32_t i = 0; i < length; ++i)
        put(frame[i]);
    a->VendorRingFill += size;
    NotifyKranman(a, VENDOR_FRAME_EVENT);
}

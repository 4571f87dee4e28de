// The network's side of the SIM method's keys: the triplets from the subscriber's Ki, and the
// values keyed with their Kc list (MAC_RAND, the expected MAC_SRES, the shared key), each an
// HMAC-MD5 as RFC 2104 publishes it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "emulator/agent/subscribers.h"

namespace emulator::agent {

using Digest = std::array<uint8_t, 16>;
using ByteSpan = std::span<const uint8_t>;

Digest HmacMd5(ByteSpan key, std::initializer_list<ByteSpan> message);

// One challenge's RANDs and the subscriber's answers to them, concatenated in order.
struct Triplets {
    std::vector<uint8_t> rands;  // 16 bytes each
    std::vector<uint8_t> sres;   // 4 bytes each
    std::vector<uint8_t> kcs;    // 8 bytes each
};

// count fresh random RANDs and what the subscriber's SIM answers to each.
Triplets MakeTriplets(const Subscriber& subscriber, unsigned count);

// Digits two a byte, the first in the high half; an odd count ends in F.
std::vector<uint8_t> PackedImsi(std::string_view digits);

Digest MacRand(const Triplets& triplets, ByteSpan nonce, uint32_t keyLifetime);
Digest MacSres(const Triplets& triplets, ByteSpan packedImsi, ByteSpan nonce);
Digest SharedKey(const Triplets& triplets, ByteSpan packedImsi, ByteSpan nonce);

}  // namespace emulator::agent

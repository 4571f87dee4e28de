// The values computed from the SIM's results of one authentication, each an HMAC-MD5 keyed with
// the Kc list, and the packed IMSI they cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "simlogon/auth/hmac_md5.h"

constexpr size_t kNonceBytes = 16;
constexpr size_t kRandBytes = 16;
constexpr size_t kKcBytes = 8;
constexpr size_t kSresBytes = 4;
constexpr size_t kMostTriplets = 20;

// What the SIM gave for the RANDs of one challenge, concatenated in RAND order.
struct SimResults {
    ByteView rands;
    ByteView kcs;
    ByteView sres;
};

// Two digits a byte, the first in the high half; an odd count ends in 0xF. Packing stops at the
// first character that is not a hexadecimal digit.
std::vector<uint8_t> PackImsi(std::string_view digits);

// Over the RAND list, NONCE_MT and the key lifetime (4 bytes, big-endian).
std::optional<Md5Digest> ExpectedMacRand(const SimResults& sim, ByteView nonce,
                                         uint32_t keyLifetime);
// Over the SRES list, the packed IMSI and NONCE_MT.
std::optional<Md5Digest> MacSres(const SimResults& sim, ByteView packedImsi, ByteView nonce);
// Over the RAND list, the packed IMSI and NONCE_MT.
std::optional<Md5Digest> AssociationKey(const SimResults& sim, ByteView packedImsi, ByteView nonce);

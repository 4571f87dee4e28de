/*
 * Produces the network's half of a SIM logon from a subscriber's Ki: random challenges with their
 * answers, and the digests built on them. MakeTriplets comes first; MacRand, MacSres and SharedKey
 * then use its joined Kc list as the HMAC key over different messages. No state is kept between
 * calls.
 */
#include "emulator/agent/agent_keys.h"

#include <openssl/hmac.h>
#include <sys/random.h>

#include <cstdlib>
#include <cstring>

#include "emulator/sim/gsm_algorithm.h"

namespace emulator::agent {

Digest HmacMd5(ByteSpan key, std::initializer_list<ByteSpan> message) {
    std::vector<uint8_t> joined;
    for (const auto& part : message)
        joined.insert(joined.end(), part.begin(), part.end());
    Digest digest{};
    unsigned length = 0;
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), joined.data(), joined.size(),
              digest.data(), &length) ||
        length != digest.size())
        std::abort();  // only a broken library fails here
    return digest;
}

// The three lists grow in step, so entry i of each belongs to the same RAND. A count of 3 gives
// 48, 12 and 24 bytes; 0 gives empty lists.
Triplets MakeTriplets(const Subscriber& subscriber, unsigned count) {
    Triplets triplets;
    for (unsigned i = 0; i < count; ++i) {
        std::array<uint8_t, 16> rand{};
        if (getrandom(rand.data(), rand.size(), 0) != static_cast<ssize_t>(rand.size()))
            std::abort();
        const auto triplet = sim::runGsmAlgorithm(subscriber.algorithm, subscriber.ki, rand);
        triplets.rands.insert(triplets.rands.end(), rand.begin(), rand.end());
        triplets.sres.insert(triplets.sres.end(), triplet.sres.begin(), triplet.sres.end());
        triplets.kcs.insert(triplets.kcs.end(), triplet.kc.begin(), triplet.kc.end());
    }
    return triplets;
}

std::vector<uint8_t> PackedImsi(std::string_view digits) {
    std::vector<uint8_t> packed((digits.size() + 1) / 2, 0xFF);
    for (size_t i = 0; i < digits.size(); ++i) {
        const uint8_t digit = static_cast<uint8_t>(digits[i] - '0');
        uint8_t& byte = packed[i / 2];
        // A high digit also sets the low half to F, which the next digit replaces: "12345" packs
        // to 12 34 5F.
        byte = i % 2 == 0 ? static_cast<uint8_t>(digit << 4 | 0x0F)
                          : static_cast<uint8_t>((byte & 0xF0) | digit);
    }
    return packed;
}

Digest MacRand(const Triplets& triplets, ByteSpan nonce, uint32_t keyLifetime) {
    // High byte first, as EapChallengeRequest sends it, so the digest covers the same bytes the
    // client receives.
    const uint8_t lifetime[4] = {
        static_cast<uint8_t>(keyLifetime >> 24), static_cast<uint8_t>(keyLifetime >> 16),
        static_cast<uint8_t>(keyLifetime >> 8), static_cast<uint8_t>(keyLifetime)};
    return HmacMd5(triplets.kcs, {triplets.rands, nonce, lifetime});
}

Digest MacSres(const Triplets& triplets, ByteSpan packedImsi, ByteSpan nonce) {
    return HmacMd5(triplets.kcs, {triplets.sres, packedImsi, nonce});
}

Digest SharedKey(const Triplets& triplets, ByteSpan packedImsi, ByteSpan nonce) {
    return HmacMd5(triplets.kcs, {triplets.rands, packedImsi, nonce});
}

}  // namespace emulator::agent

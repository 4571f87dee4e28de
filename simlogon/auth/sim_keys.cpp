#include "simlogon/auth/sim_keys.h"

#include <array>

#include "interface/hex_digit.h"
#include "simlogon/auth/byte_order.h"

std::vector<uint8_t> PackImsi(std::string_view digits) {
    std::vector<uint8_t> packed;
    bool high = true;
    for (char c : digits) {
        const int value = HexDigit(c);
        if (value < 0)
            break;
        if (high)
            packed.push_back(static_cast<uint8_t>(value << 4 | 0x0F));
        else
            packed.back() = static_cast<uint8_t>((packed.back() & 0xF0) | value);
        high = !high;
    }
    return packed;
}

std::optional<Md5Digest> ExpectedMacRand(const SimResults& sim, ByteView nonce,
                                         uint32_t keyLifetime) {
    std::array<uint8_t, 4> lifetime;
    // A lifetime of 3600 becomes 00 00 0E 10 whatever the machine's own byte order.
    PutBe32(lifetime.data(), keyLifetime);
    return HmacMd5(sim.kcs, {sim.rands, nonce, lifetime});
}

std::optional<Md5Digest> MacSres(const SimResults& sim, ByteView packedImsi, ByteView nonce) {
    return HmacMd5(sim.kcs, {sim.sres, packedImsi, nonce});
}

std::optional<Md5Digest> AssociationKey(const SimResults& sim, ByteView packedImsi,
                                        ByteView nonce) {
    return HmacMd5(sim.kcs, {sim.rands, packedImsi, nonce});
}

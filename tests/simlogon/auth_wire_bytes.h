// Datagrams as an agent sends them, written byte by byte for the tests of the parser, the
// acceptance of replies and the fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "tests/simlogon/hex.h"

namespace wire {

inline void Be16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
inline void Be32(Bytes& out, uint32_t value) {
    Be16(out, static_cast<uint16_t>(value >> 16));
    Be16(out, static_cast<uint16_t>(value));
}
inline void Le32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// An address in network order as the bytes of the dotted text.
inline uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t address;
    std::memcpy(&address, bytes, sizeof(address));
    return address;
}
inline void Raw32(Bytes& out, uint32_t networkOrder) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&networkOrder);
    out.insert(out.end(), bytes, bytes + 4);
}

inline Bytes Reply(uint8_t code, uint16_t lifetime, uint32_t client, uint32_t agent,
                   uint32_t timeWord, uint32_t fraction) {
    Bytes out{4, code};
    Be16(out, lifetime);
    Raw32(out, client);
    Raw32(out, agent);
    Le32(out, timeWord);
    Le32(out, fraction);
    return out;
}

inline Bytes Advertisement(std::initializer_list<uint32_t> values, uint16_t lifetimeLimit) {
    Bytes out{2, 0};
    Be16(out, static_cast<uint16_t>(values.size()));
    Be16(out, 0x1234);
    Be16(out, lifetimeLimit);
    for (uint32_t value : values)
        Be32(out, value);
    return out;
}

inline Bytes Extension(uint16_t type, const Bytes& body) {
    Bytes out;
    Be16(out, type);
    Be16(out, static_cast<uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An EAP packet whose length field is the given one (its real length unless told otherwise).
inline Bytes Eap(uint8_t code, uint8_t identifier, const Bytes& rest, int lengthField = -1) {
    Bytes out{code, identifier};
    Be16(out, static_cast<uint16_t>(lengthField >= 0 ? lengthField : rest.size() + 4));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

inline Bytes StartRequest(uint8_t identifier, const Bytes& versions) {
    Bytes rest{18, 1, static_cast<uint8_t>(versions.size())};
    rest.insert(rest.end(), versions.begin(), versions.end());
    return Eap(1, identifier, rest);
}

inline Bytes ChallengeRequest(uint8_t identifier, uint8_t version, uint32_t keyLifetime,
                              const Bytes& macRand, const Bytes& rands) {
    Bytes rest{18, 2, version, 0};
    Be32(rest, keyLifetime);
    rest.insert(rest.end(), macRand.begin(), macRand.end());
    rest.insert(rest.end(), rands.begin(), rands.end());
    return Eap(1, identifier, rest);
}

}  // namespace wire

// The card's address as the finders read it (CommG.CardAddress), and a lookup's outcome.
#pragma once

#include <cstring>
#include <string>

#include "outside/devlink/kran_comm.h"
#include "simlogon/auth/local_address_finder.h"
#include "tests/simlogon/hex.h"

inline const Bytes kCard = Hex("02a0f8123456");

inline void SetCard(const Bytes& address) {
    std::memcpy(CommG.CardAddress, address.data(), sizeof(CommG.CardAddress));
}

struct Lookup {
    DWORD result;
    std::string address;
};

inline Lookup Find(CLocalAddressFinder& finder) {
    uint32_t address = 0xDDDDDDDD;
    const DWORD result = finder.Find(&address);
    return {result, HexOf(std::span(reinterpret_cast<const uint8_t*>(&address), 4))};
}

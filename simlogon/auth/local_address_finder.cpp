/*
 * Tells an absent card by its six zero bytes and picks the address finder; an unknown family also
 * gets the IP helper one.
 */
#include "simlogon/auth/local_address_finder.h"

#include <algorithm>

bool IsNoCard(const uint8_t* cardAddress) {
    return std::all_of(cardAddress, cardAddress + 6, [](uint8_t b) { return b == 0; });
}

std::unique_ptr<CLocalAddressFinder> MakeLocalAddressFinder(OsFamily family) {
    if (family == OS_FAMILY_WINDOWS_95)
        return std::make_unique<CRegistryAddressFinder>();
    return std::make_unique<CIpHelperAddressFinder>();
}

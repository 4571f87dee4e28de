/*
 * Picks the SIM method version to use: unsupported offers are skipped and the highest of the rest
 * wins, so an offer of 0, 1 and 5 gives 1.
 */
#include "simlogon/auth/sim_versions.h"

#include <algorithm>

namespace {

constexpr uint8_t kSupportedVersions[] = {kClientSimVersion};

}  // namespace

bool SimVersionSupported(uint8_t version) {
    return std::ranges::find(kSupportedVersions, version) != std::end(kSupportedVersions);
}

uint8_t ChooseSimVersion(ByteView offered) {
    uint8_t chosen = 0;
    for (uint8_t version : offered) {
        if (SimVersionSupported(version))
            chosen = std::max(chosen, version);
    }
    return chosen;
}

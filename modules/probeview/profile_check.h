// The check of every stored connection profile (settings area 2) against the validation
// tables, the address rules and the name and name-server rules of the Windows family.
#pragma once

#include <optional>
#include <string>

#include "modules/probeview/windows_family.h"

namespace probeview {

struct ProfileFault {
    std::string profile;  // the profile's subkey name
    int code;
};

// The first fault of the first profile at fault, in enumeration order; none when every
// profile passes or none is stored.
std::optional<ProfileFault> CheckProfiles(Family family);

// The code of the first fault of one profile (subkey name), 0 when it passes.
int CheckProfile(const std::string& profile, Family family);

}  // namespace probeview

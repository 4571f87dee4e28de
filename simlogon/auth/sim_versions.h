// The versions of the SIM method that the client speaks.
#pragma once

#include <cstdint>

#include "simlogon/auth/byte_view.h"

// The client's one version, which an EAPSIM_BAD_VERSION response names.
constexpr uint8_t kClientSimVersion = 1;

bool SimVersionSupported(uint8_t version);
// The highest offered version that the client speaks; 0 when there is none.
uint8_t ChooseSimVersion(ByteView offered);

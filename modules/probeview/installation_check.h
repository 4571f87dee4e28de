// The installation check of the drivers and services for the running Windows family: reads
// the machine-wide registry and tests for files; writes nothing.
#pragma once

#include "modules/probeview/windows_family.h"

namespace probeview {

// 1 for a correct installation, else the failing step's code (below 0x1000).
int CheckInstallation(Family family);

}  // namespace probeview

// The Windows family the checks run for, from GetVersionExA.
#pragma once

#include <cstdint>

namespace probeview {

enum class Family { Windows9x = 0, WindowsNT4 = 2, Windows2000 = 3 };

// Platform NT with major version 5: Windows 2000 (and XP); NT with any other major version:
// NT 4; anything else, also a failed call: Windows 9x.
Family CurrentFamily();

// The family's marker in the diagnostics error code.
uint32_t FamilyMarker(Family family);

}  // namespace probeview

// The diagnostics module's compiled-in resources.
#pragma once

#include "platform/win32/windows.h"

namespace probeview {

extern const ModuleResources kResources;

}  // namespace probeview

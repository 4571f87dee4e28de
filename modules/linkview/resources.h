// The status module's resources (resources.cpp).
#pragma once

#include "outside/uiparts/graph_control.h"
#include "platform/win32/windows.h"

namespace linkview {

extern const ModuleResources kResources;

}  // namespace linkview

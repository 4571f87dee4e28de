// The window system's own icons, which LoadIconA gives for a NULL instance and the IDI_
// numbers: our own drawings (draw_system_icons.cpp), written into the build as PNG images.
#pragma once

#include <span>

#include "platform/win32/resources/resources.h"

namespace w32 {

// Each icon under the number of its IDI_ name (resource_calls.h).
std::span<const ImageResource> SystemIcons();

}  // namespace w32

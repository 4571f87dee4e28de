// The settings module's resources (resources.cpp).
#pragma once

#include "platform/win32/windows.h"

namespace tuneview {

extern const ModuleResources kResources;

}  // namespace tuneview

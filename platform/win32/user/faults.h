// Fault switches of the user family, for tests of the callers' failure paths.
#pragma once

#include "platform/win32/user/user.h"

namespace w32 {

inline constexpr unsigned kFailAlways = ~0u;

// The next count posts to window (nullptr: to any window or thread) fail, as posts into a
// full queue do; kFailAlways until the switch is set again; 0 ends it.
W32API void FailPostMessages(HWND window, unsigned count);

}  // namespace w32

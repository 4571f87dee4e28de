// The classic colour scheme and the brushes of its colours.
#pragma once

#include "platform/win32/gdi/gdi.h"

namespace w32::gdi {

// A brush handle may also be a system colour index plus one, as window classes give them.
bool BrushColor(HBRUSH brush, COLORREF& color);

}  // namespace w32::gdi

// The images behind icons and bitmaps: PNG resources decoded into cairo surfaces.
#pragma once

#include <cairo.h>

#include <span>

#include "platform/win32/gdi/gdi.h"

namespace w32::gdi {

// A new image surface from PNG bytes, or nullptr when they are not a PNG image.
cairo_surface_t* DecodePng(std::span<const unsigned char> png);
// The image of an icon of a module's pictures (kept by this family), or nullptr.
cairo_surface_t* IconSurface(HICON icon);

}  // namespace w32::gdi
